// The favourites and bookmarks files of earlier versions: lists read from
// binary and XML fixtures, entries of a wrong shape and damaged or hostile
// files told and left out without harm, and the copy of the older bookmarks
// with their favourites into a real store in a private folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "CoreApp.h"

#include "addressbook/TempHome.h"
#include "addressbook/window/OlderBookmarks.h"
#include "addressbook/window/OlderFavorites.h"
#include "core/Codecs.h"
#include "platform/PropertyListBytes.h"
#include "seams/FakeSettings.h"

namespace {

namespace fs = std::filesystem;

// Text that is not valid UTF-8 would turn into an empty string here instead of failing, so keep
// the fixtures valid.
plat::Value Text(const std::string& text) { return plat::Value(plat::UString::FromUTF8(text).value_or(plat::UString())); }

// Builds one dictionary level; calls are nested to make a whole file. A key given twice keeps its
// last value.
plat::Value Entry(std::vector<std::pair<std::string, plat::Value>> keys) {
    plat::Dictionary entry;
    for (auto& [key, value] : keys) entry[key] = value;
    return plat::Value(entry);
}

// Binary property lists contain zero bytes, so the string is built from the data's range and not
// from a C string.
std::string Bytes(const plat::Value& value) {
    const plat::Data data = plat::BinaryPropertyList(value);
    return std::string(data.begin(), data.end());
}

// Holds the same list 7 as the binary fixture in the first test, so that both forms can be held to
// one expected result.
constexpr const char* kXmlList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\"><dict><key>7</key><array>\n"
    "<dict><key>Type</key><string>D</string><key>Path</key><string>/pub</string><key>Name</key><string>pub</string></dict>\n"
    "<dict><key>Type</key><string>F</string><key>Path</key><string>/pub/a.txt</string><key>Name</key><string>a</string></dict>\n"
    "</array></dict></plist>\n";

// The fixture's own temporary folder stands in for the support folder, so the files a test writes
// there are the ones it reads back.
class OlderFavorites : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    std::string Folder() const { return home_.Root(); }
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the reader opens the file. Opening it truncates, which lets one case overwrite
        // the file of the case before.
        std::ofstream(Folder() + "/" + name, std::ios::binary) << bytes;
    }
    TempHome home_;
};

// Joins title and represented, which is the type letter followed by the path, as in "pub=D/pub".
// One comparison then checks names, types, paths and order.
std::vector<std::string> Titles(const std::vector<SFavorItem>& items) {
    std::vector<std::string> titles;
    for (const SFavorItem& item : items) titles.push_back(item.title + "=" + item.represented);
    return titles;
}

TEST_F(OlderFavorites, ListsAreReadFromEitherFormAndBadEntriesAreToldAndLeftOut) {
    const plat::Value good = Entry({{"7", plat::Value(plat::Array{
        Entry({{"Type", Text("D")}, {"Path", Text("/pub")}, {"Name", Text("pub")}}),
        Entry({{"Type", Text("F")}, {"Path", Text("/pub/a.txt")}, {"Name", Text("a")}})})}});
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> items;  // list 7, every type
        // Counts what OlderFavorItems reports about entries, not what reading the file reports.
        int problems;
    };
    const std::vector<std::string> both = {"pub=D/pub", "a=F/pub/a.txt"};
    const std::vector<Case> cases = {
        {"binary", Bytes(good), both, 0},
        {"XML", kXmlList, both, 0},
        {"no Path", Bytes(Entry({{"7", plat::Value(plat::Array{
             Entry({{"Type", Text("D")}, {"Name", Text("lost")}}),
             Entry({{"Type", Text("D")}, {"Path", Text("/kept")}, {"Name", Text("kept")}})})}})),
         {"kept=D/kept"}, 1},
        // No name: not shown, as a menu would have nothing to show; not a fault.
        {"no Name", Bytes(Entry({{"7", plat::Value(plat::Array{Entry({{"Type", Text("D")}, {"Path", Text("/x")}})})}})),
         {}, 0},
        {"Path a number", Bytes(Entry({{"7", plat::Value(plat::Array{
             Entry({{"Type", Text("D")}, {"Path", plat::Value(5)}, {"Name", Text("n")}}),
             plat::Value(Text("not a dictionary"))})}})),
         {}, 2},
        {"list a text", Bytes(Entry({{"7", Text("/pub")}})), {}, 1},
    };
    for (const Case& c : cases) {
        Write(favorites::kOlderFavoritesFile, c.bytes);
        const favorites::SOlderFavorites file = favorites::GetABFavorsFrom("", Folder());
        // Reading and checking are two stages. These files are all well-formed property lists, so
        // GetABFavorsFrom has nothing to report; wrong entries come to light when OlderFavorItems
        // goes through list 7.
        EXPECT_TRUE(file.problems.empty()) << c.what;
        std::vector<std::string> problems;
        EXPECT_EQ(Titles(favorites::OlderFavorItems(file.lists, 7, false, &problems)), c.items) << c.what;
        EXPECT_EQ(int(problems.size()), c.problems) << c.what;
        // No fixture has a list 0 or 8, so both give an empty result. Null may be passed for the
        // problems when the caller does not want them.
        EXPECT_TRUE(favorites::OlderFavorItems(file.lists, 0, false, nullptr).empty()) << c.what;
        EXPECT_TRUE(favorites::OlderFavorItems(file.lists, 8, false, nullptr).empty()) << c.what;
    }
    Write(favorites::kOlderFavoritesFile, kXmlList);
    // With true, folders alone are returned: the D entry stays and the F entry is dropped.
    const auto folders = favorites::OlderFavorItems(favorites::GetABFavorsFrom("", Folder()).lists, 7, true, nullptr);
    EXPECT_EQ(Titles(folders), std::vector<std::string>{"pub=D/pub"});
}

TEST_F(OlderFavorites, ADamagedOrForeignFileIsToldAndLeftAsItIs) {
    const std::string xml = kXmlList;
    struct Case { const char* what; std::string bytes; };
    // The first 20 bytes of a binary list lack the 32-byte trailer at its end, without which its
    // objects cannot be located. The array is a valid property list, but the top level has to be a
    // dictionary.
    const std::vector<Case> cases = {
        {"cut short", xml.substr(0, xml.size() / 2)},
        {"cut binary", Bytes(Entry({{"7", Text("x")}})).substr(0, 20)},
        {"not a list", "hello, this is text\n"},
        {"an array at the top", Bytes(plat::Value(plat::Array{Text("a")}))},
        {"empty", ""},
    };
    const std::string path = Folder() + "/" + favorites::kOlderFavoritesFile;
    for (const Case& c : cases) {
        Write(favorites::kOlderFavoritesFile, c.bytes);
        const favorites::SOlderFavorites file = favorites::GetABFavorsFrom("", Folder());
        EXPECT_TRUE(file.lists.empty()) << c.what;
        ASSERT_EQ(file.problems.size(), 1u) << c.what;
        // The message has to contain the full path, so that the user can tell which file is meant.
        EXPECT_NE(file.problems[0].find(path), std::string::npos) << c.what << ": " << file.problems[0];
        // Compares the file byte for byte after the read: a damaged file must not be repaired,
        // rewritten or emptied, as it may be the user's last copy.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes) << c.what << ": the file was changed";
    }
    // The file must go first: create_directory below throws when a regular file already has that
    // name.
    fs::remove(path);
    EXPECT_TRUE(favorites::GetABFavorsFrom("", Folder()).problems.empty()) << "a missing file is no fault";
    fs::create_directory(path);
    EXPECT_EQ(favorites::GetABFavorsFrom("", Folder()).problems.size(), 1u) << "a folder in the file's place";
}

TEST_F(OlderFavorites, NamesTakeThePlistExtensionAndStartInTheSupportFolder) {
    struct Case { std::string name; std::string expected; };
    // The extension is added from two characters on: "a" stays as it is and "ab" becomes
    // "ab.plist". A name that already ends in it does not get it twice.
    for (const Case& c : {Case{"", ""}, Case{"a", "a"}, Case{"ab", "ab.plist"}, Case{"list.plist", "list.plist"},
                          Case{"/tmp/x", "/tmp/x.plist"}})
        EXPECT_EQ(favorites::CorrectFilePath(c.name), c.expected) << c.name;
    const std::string elsewhere = Folder() + "/elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere + "/mine.plist") << kXmlList;
    // An absolute name is used as it stands, so the support folder need not exist. The relative
    // name below is looked for in the support folder itself, where there is no mine.plist, and
    // gives no lists.
    EXPECT_EQ(favorites::GetABFavorsFrom(elsewhere + "/mine", "/nonexistent").lists.size(), 1u);
    EXPECT_TRUE(favorites::GetABFavorsFrom("mine", Folder()).lists.empty());
}

// Runs the copy against a real store. Members are destroyed in reverse order, so db_ goes before
// home_, whose folder holds the store; keep home_ declared first.
class OlderBookmarks : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        db_ = std::make_unique<CAddressBookDB>(SAddressBookServices{});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a store that
        // did not open.
        ASSERT_TRUE(db_->OpenStore());
        db_->PrepareDB();
        // The older files are put beside the store's own file, and the tests pass this folder to
        // the conversion explicitly.
        folder_ = fs::path(db_->Store().Path()).parent_path().string();
    }
    void Write(const std::string& name, const plat::Value& value) {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << Bytes(value);
    }
    std::vector<ABObjectID> MyServers() const {
        // The group's entry is dereferenced unchecked, so this may be called only after PrepareDB.
        return db_->Store().ServersOf(*db_->GetEntryFromTable(kGroupMyServers));
    }
    TempHome home_;
    seams::FakeSettings settings_;
    std::unique_ptr<CAddressBookDB> db_;
    std::string folder_;
};

TEST_F(OlderBookmarks, BookmarksBecomeServersWithTheirFavourites) {
    // The older password: a marker and the Base64 of the scrambled bytes with a closing byte.
    const std::string scrambled = *CABase64::Decode(ScramblePass("secret")->substr(1));
    // The scrambled form is made with the current ScramblePass, less its first character, then
    // given a zero byte and encoded again. Getting "secret" back further down shows that the
    // closing byte is not taken for part of the password.
    const std::string olderPass = "#" + CABase64::Encode(scrambled + std::string(1, '\0'));
    // Work has a usable value for each setting checked below, plus an unknown key that must cause
    // no problem. Home has a user of the wrong type, which costs it that value but not the
    // bookmark. Broken is no dictionary and is left out.
    Write(olderbookmarks::kBookmarksFile, Entry({
        {"Work", Entry({{"Addr", Text("ftp.example")}, {"User", Text("joe")}, {"Local", Text("Computer")},
                        {"Remote", Text("/pub")}, {"Passive", plat::Value(true)}, {"SFTP", plat::Value(1)},
                        {"Pass", Text(olderPass)}, {"Favorites", plat::Value(7)}, {"Colour", Text("ignored")}})},
        {"Home", Entry({{"Addr", Text("home.example")}, {"Local", Text("/srv/home")}, {"User", plat::Value(3)}})},
        {"Broken", Text("not settings")},
    }));
    // Key "7" is what Work's Favorites number points to. The L entry checks that types other than
    // D are copied too.
    Write(favorites::kOlderFavoritesFile, Entry({{"7", plat::Value(plat::Array{
        Entry({{"Type", Text("D")}, {"Path", Text("/pub/docs")}, {"Name", Text("docs")}}),
        Entry({{"Type", Text("L")}, {"Path", Text("/pub/latest")}, {"Name", Text("latest")}})})}}));

    // Nothing is recorded in the settings yet, so the copy is due even for a store that was there
    // before.
    ASSERT_TRUE(olderbookmarks::ShouldConvert(settings_, true));
    const olderbookmarks::SConversion done = olderbookmarks::ConvertFrom650(*db_, settings_, folder_);
    EXPECT_TRUE(done.saved);
    EXPECT_EQ(done.servers, 2);
    EXPECT_EQ(done.paths, 2);
    EXPECT_EQ(done.problems.size(), 2u) << "the broken bookmark and Home's user";
    // AsBool gives an optional, so its presence is asserted before the next line dereferences it.
    ASSERT_TRUE(settings_.value(olderbookmarks::kConvertedKey).AsBool());
    EXPECT_TRUE(*settings_.value(olderbookmarks::kConvertedKey).AsBool());
    EXPECT_FALSE(olderbookmarks::ShouldConvert(settings_, true));
    EXPECT_TRUE(olderbookmarks::ShouldConvert(settings_, false)) << "a store made anew converts again";

    // Collected by name, so the checks do not depend on the order in which the store lists the
    // servers.
    std::map<std::string, SServerAttributes> servers;
    for (const ABObjectID& id : MyServers()) {
        const SServerAttributes s = *db_->Store().ReadServer(id);
        servers[s.name.value_or("")] = s;
        if (s.name == "Work") {
            std::vector<std::string> paths;
            for (const ABObjectID& p : db_->GetPathsOf(id)) {
                const SPathAttributes path = *db_->Store().ReadPath(p);
                paths.push_back(path.name.value_or("") + "=" + path.type.value_or("") + path.path.value_or(""));
            }
            // Sorted because the order of GetPathsOf is not part of what is tested.
            std::sort(paths.begin(), paths.end());
            EXPECT_EQ(paths, (std::vector<std::string>{"docs=D/pub/docs", "latest=L/pub/latest"}));
        }
    }
    // These assertions must come before the lookups: operator[] would quietly add an empty record
    // for a missing name. They also catch a missing Work, for which the path check in the loop
    // would never have run.
    ASSERT_EQ(servers.count("Work"), 1u);
    ASSERT_EQ(servers.count("Home"), 1u);
    const SServerAttributes& work = servers["Work"];
    EXPECT_EQ(work.address, "ftp.example");
    EXPECT_EQ(work.user, "joe");
    // "Computer" in Local is not a path and becomes an empty local folder, whereas Home's
    // "/srv/home" is kept.
    EXPECT_EQ(work.lfolder, "");
    EXPECT_EQ(work.rfolder, "/pub");
    EXPECT_TRUE(work.passive);
    EXPECT_EQ(work.protocol, 1);
    EXPECT_EQ(work.PlainPassword(), "secret");
    EXPECT_EQ(servers["Home"].lfolder, "/srv/home");
    // Kept in a variable because begin and end must come from the same vector; two calls of
    // MyServers would return two.
    const std::vector<ABObjectID> all = MyServers();
    const auto home = std::find_if(all.begin(), all.end(),
                                   [&](const ABObjectID& id) { return db_->Store().ReadServer(id)->name == "Home"; });
    ASSERT_NE(home, all.end());
    EXPECT_TRUE(db_->GetPathsOf(*home).empty()) << "no Favorites key, no paths";
}

TEST_F(OlderBookmarks, ABookmarksFileInThePreferencesFolderIsReadWhenTheSupportFolderHasNone) {
    const std::string preferences = folder_ + "/preferences";
    std::filesystem::create_directories(preferences);
    // Written directly, as Write puts its files in the support folder, which has to stay without
    // one for the first conversion.
    std::ofstream(preferences + "/" + olderbookmarks::kBookmarksFile, std::ios::binary)
        << Bytes(Entry({{"Old", Entry({{"Addr", Text("old.example")}})}}));
    // Compared with a count taken beforehand, so the test holds whatever servers a prepared store
    // starts with.
    const std::size_t before = MyServers().size();
    const olderbookmarks::SConversion done = olderbookmarks::ConvertFrom650(*db_, settings_, folder_, preferences);
    EXPECT_EQ(done.servers, 1);
    EXPECT_EQ(MyServers().size(), before + 1);
    // The support folder's file wins when both are there.
    Write(olderbookmarks::kBookmarksFile, Entry({{"New", Entry({{"Addr", Text("new.example")}})}}));
    // ConvertFrom650 does not ask ShouldConvert itself: a second call copies again, so the caller
    // has to check first. The count of 1 shows that Old was not read a second time along with New.
    const olderbookmarks::SConversion again = olderbookmarks::ConvertFrom650(*db_, settings_, folder_, preferences);
    EXPECT_EQ(again.servers, 1);
    ASSERT_TRUE(db_->Store().FindServerNamed("New"));
}

TEST_F(OlderBookmarks, WithoutOlderFilesNothingIsAddedAndTheCopyCountsAsDone) {
    const std::size_t before = MyServers().size();
    const olderbookmarks::SConversion done = olderbookmarks::ConvertFrom650(*db_, settings_, folder_);
    EXPECT_TRUE(done.problems.empty());
    EXPECT_EQ(done.servers, 0);
    EXPECT_EQ(MyServers().size(), before);
    // The copy is recorded even when there was nothing to copy, so ShouldConvert will not ask for
    // it again for this store.
    EXPECT_TRUE(*settings_.value(olderbookmarks::kConvertedKey).AsBool());
}

}  // namespace
