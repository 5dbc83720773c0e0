// The archive listing parser over what zipinfo and GNU tar print for a tree
// made here, and over fixed lines of the other forms (BSD tar, zipinfo lines
// of other archives, headers and summaries).
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>

#include "tests/tools/ZipFixture.h"
#include "tools/ZipListingParser.h"
#include "tools/ZipNames.h"

namespace {

using ziptest::TempFolder;

// The time every item of the tree gets: 2009-01-12 10:30 local time.
constexpr FTIME_T kTreeTime{2009, 1, 12, 10, 30, 0};

// struct tm counts years from 1900 and months from 0, so January 2009 becomes 109 and 0. With
// tm_isdst at -1 mktime works out itself whether summer time applies on that date.
std::time_t LocalTime(const FTIME_T& t) {
    struct tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;
    return mktime(&local);
}

// Sets access and modification time alike. AT_SYMLINK_NOFOLLOW makes the call change a link
// itself; without it the link's target would be set and the link would keep the time it was made.
void SetTime(const std::string& path, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// dir/file.txt (6 bytes), dir/sub/deep.txt (2), café.txt (3), .hidden (1), link -> dir/file.txt.
void MakeTree(const TempFolder& folder) {
    const std::string top = folder / "tree";
    ziptest::WriteFile(top + "/dir/file.txt", "hello\n");
    ziptest::WriteFile(top + "/dir/sub/deep.txt", "d\n");
    // The content is four bytes long, the size the top-level test expects. The name holds a
    // two-byte UTF-8 character, which GNU tar may print as octal escapes depending on the locale.
    ziptest::WriteFile(top + "/caf\xC3\xA9.txt", "cafe");
    ziptest::WriteFile(top + "/.hidden", "h");
    ASSERT_EQ(symlink("dir/file.txt", (top + "/link").c_str()), 0);
    // The times are set once the whole tree exists, because making an item in a folder changes
    // that folder's own modification time.
    const std::time_t when = LocalTime(kTreeTime);
    for (const char* item : {"dir/file.txt", "dir/sub/deep.txt", "dir/sub", "dir", "caf\xC3\xA9.txt", ".hidden", "link"})
        SetTime(top + "/" + item, when);
}

// Just the items at the top are named; zip -r and tar go into "dir" themselves. The leading dot
// and the link are there to check the hidden and link attributes.
const std::vector<std::string> kTreeItems = {"dir", "caf\xC3\xA9.txt", ".hidden", "link"};

// Feeds the text to the parser in pieces of `piece` bytes, as the listing job reads it.
CFileInfoList Parse(CZipListingParser& parser, const std::string& text, std::size_t piece = 4096) {
    // The parent entry is added before any text is parsed, so it is at index 0 and is present even
    // when the output is empty.
    CFileInfoList listing;
    parser.AddParentEntry(listing, plat::FSSpec{1, "/archives/a.zip"});
    std::vector<char> buffer(CZipListingParser::kBufferBytes);
    std::size_t carried = 0;
    for (std::size_t at = 0; at < text.size();) {
        // One byte of the buffer is kept free. If the parser ever handed back kBufferBytes - 1
        // bytes, room would be 0 and this loop would stop advancing, so it has to give up a line
        // that fills the buffer.
        const std::size_t room = CZipListingParser::kBufferBytes - 1 - carried;
        const std::size_t take = std::min({piece, room, text.size() - at});
        std::memcpy(buffer.data() + carried, text.data() + at, take);
        at += take;
        // The parser returns how many bytes of an unfinished line it left at the front of the
        // buffer, and the next piece is copied in behind them. With pieces of 7 bytes a text of 20
        // arrives as 7, 7 and 6.
        carried = parser.ParseListingFrom(buffer.data(), carried + take, listing);
    }
    // Called even when nothing is carried; it gets the rest of an output that does not end in a
    // line break.
    parser.Finish(buffer.data(), carried, listing);
    return listing;
}

// The name is the key an entry is found by, kept as the program printed it. The shown text is its
// decoded form, and the two differ when tar prints escapes.
struct SExpected {
    std::string name;
    std::string shown;
    std::uint32_t attributes;
    std::uint64_t size;
};

FileInfoClass* Entry(const CFileInfoList& listing, const std::string& name) {
    return listing.FileExist(name.c_str());
}

void ExpectEntries(const CFileInfoList& listing, const std::vector<SExpected>& expected, const FTIME_T& time) {
    // Comparing the counts first catches surplus entries, which the loop over the expected ones
    // would miss. The parent entry is not in either count.
    ASSERT_EQ(ziptest::Names(listing).size(), expected.size()) << ::testing::PrintToString(ziptest::Names(listing));
    for (const SExpected& want : expected) {
        const FileInfoClass* entry = Entry(listing, want.name);
        ASSERT_NE(entry, nullptr) << want.name;
        EXPECT_EQ(entry->displayName.ToUTF8(), want.shown) << want.name;
        EXPECT_EQ(entry->attributes, want.attributes) << want.name;
        EXPECT_EQ(entry->size, want.size) << want.name;
        // One time serves for all entries of a listing. It goes through the same conversion to UTC
        // as the parser's result, so the test does not depend on the machine's time zone.
        EXPECT_EQ(entry->modTime, CMacFS::FTimeToUTC(time)) << want.name;
    }
}

struct SMadeArchive {
    EZipType type;
    std::vector<std::string> make;  // run in the tree's folder
    std::vector<std::string> list;  // the listing command; the archive goes last
};

// The archive is called a.zip for every kind, because the parser learns the kind from its type
// argument and not from a name. The "../" puts it beside the tree, not inside it, and zip's -y
// stores the link as a link instead of the file it points to.
const SMadeArchive kMadeArchives[] = {
    {kZipZip, {"zip", "-qry", "../a.zip"}, {"zipinfo", "-s"}},
    {kZipTar, {"tar", "-cf", "../a.zip"}, {"tar", "-tvf"}},
    {kZipTgz, {"tar", "-czf", "../a.zip"}, {"tar", "-tzvf"}},
    {kZipTbz, {"tar", "--bzip2", "-cf", "../a.zip"}, {"tar", "--bzip2", "-tvf"}},
};

// Returns a value, so it cannot use ASSERT; a program that fails gives an empty text, which the
// callers check before parsing.
std::string ProgramListing(const TempFolder& folder, const SMadeArchive& made) {
    std::vector<std::string> make = made.make;
    make.insert(make.end(), kTreeItems.begin(), kTreeItems.end());
    EXPECT_TRUE(ziptest::Run(make, folder / "tree")) << make[0];
    std::vector<std::string> list = made.list;
    list.push_back(folder / "a.zip");
    return ziptest::Run(list).value_or("");
}

constexpr std::uint32_t kInArchive = kFileAttrInArchive;

}  // namespace

TEST(ZipListingParser, ProgramListingsGiveTheTopLevel) {
    for (const SMadeArchive& made : kMadeArchives) {
        SCOPED_TRACE(made.list[0] + " " + made.list[1]);
        TempFolder folder;
        MakeTree(folder);
        const std::string text = ProgramListing(folder, made);
        ASSERT_FALSE(text.empty());
        CZipListingParser parser(made.type, std::nullopt);
        const CFileInfoList listing = Parse(parser, text);
        // The size of "dir" is 8: 6 bytes in file.txt and 2 in sub/deep.txt. The link has 12 in a
        // zip, the length of its target "dir/file.txt", and 0 in tar's output.
        ExpectEntries(listing,
                      {{"dir", "dir", kFileAttrFolder | kInArchive, 8},
                       {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt", kInArchive, 4},
                       {".hidden", ".hidden", kFileAttrHidden | kInArchive, 1},
                       {"link", "link", kFileAttrLink | kInArchive, made.type == kZipZip ? 12u : 0u}},
                      kTreeTime);
        // The way out of the top leads out of the archive, to its own item.
        FileInfoClass* parent = nullptr;
        // Get takes the index by reference, so it needs a variable. Index 0 is the parent entry.
        int index = 0;
        const_cast<CFileInfoList&>(listing).Get(parent, index);
        EXPECT_STREQ(parent->name.c_str(), "..");
        EXPECT_EQ(parent->attributes, kFileAttrFolder);
        ASSERT_TRUE(parent->spec);
        EXPECT_EQ(parent->spec->path, "/archives/a.zip");
    }
}

TEST(ZipListingParser, ProgramListingsGiveInnerLevels) {
    for (const SMadeArchive& made : kMadeArchives) {
        SCOPED_TRACE(made.list[0] + " " + made.list[1]);
        TempFolder folder;
        MakeTree(folder);
        const std::string text = ProgramListing(folder, made);
        ASSERT_FALSE(text.empty());

        CZipListingParser dirParser(made.type, std::string("dir/"));
        const CFileInfoList dir = Parse(dirParser, text);
        ExpectEntries(dir, {{"file.txt", "file.txt", kInArchive, 6}, {"sub", "sub", kFileAttrFolder | kInArchive, 2}},
                      kTreeTime);
        // The level's own line gives the parent entry its time; inside, it leads one level up.
        FileInfoClass* parent = nullptr;
        int index = 0;
        const_cast<CFileInfoList&>(dir).Get(parent, index);
        EXPECT_EQ(parent->attributes, kFileAttrFolder | kInArchive);
        // The entry carries a file spec just at the top, where it leads out to the archive's own
        // item. Inside the archive there is no such item, and the missing spec marks the
        // difference.
        EXPECT_FALSE(parent->spec);
        EXPECT_EQ(parent->modTime, CMacFS::FTimeToUTC(kTreeTime));

        CZipListingParser subParser(made.type, std::string("dir/sub/"));
        // Pieces of 7 bytes cut the lines in the middle of permissions, dates and names, so the
        // result depends on unfinished lines being carried over correctly.
        ExpectEntries(Parse(subParser, text, 7), {{"deep.txt", "deep.txt", kInArchive, 2}}, kTreeTime);
    }
}

TEST(ZipListingParser, TarOwnerAndGroupComeFromTheirColumn) {
    TempFolder folder;
    MakeTree(folder);
    // Index 1 is the plain tar entry of the table, so a change in the table's order would change
    // what this test reads.
    const std::string text = ProgramListing(folder, kMadeArchives[1]);
    CZipListingParser parser(kZipTar, std::nullopt);
    const CFileInfoList listing = Parse(parser, text);
    const FileInfoClass* file = Entry(listing, "caf\xC3\xA9.txt");
    ASSERT_NE(file, nullptr);
    // The files were made by this process, so the expected names are looked up from its own ids.
    // The user and group running the test need entries in the system's databases, as the lookups
    // give null otherwise.
    EXPECT_STREQ(file->user.c_str(), getpwuid(getuid())->pw_name);
    EXPECT_STREQ(file->group.c_str(), getgrgid(getgid())->gr_name);
    // A new file gets mode 0666 less the umask, so this expects the common umask 022: 0666 without
    // 022 is 0644.
    EXPECT_STREQ(file->permissions.c_str(), "-rw-r--r--");
}

TEST(ZipListingParser, FixedLinesOfOtherForms) {
    struct SCase {
        const char* what;
        EZipType type;
        std::optional<std::string> folder;
        std::string text;
        std::vector<SExpected> expected;
        FTIME_T time;
        const char* owner;
        const char* group;
    };
    // In the zipinfo case with two files in "dir" the folder's size is 1234 + 100 = 1334. The size
    // printed as -1 is read as an unsigned 32-bit number, which gives 4294967295. Lines with a
    // device number, a month 13 or a missing name give no entry and do not stop the parsing.
    const SCase cases[] = {
        {"BSD tar at the top: the group column stands for owner and group",
         kZipTar, std::nullopt,
         "drwxr-xr-x  0 user   staff       0 Jan 12  2009 dir/\n"
         "-rw-r--r--  0 user   staff    1234 Jan 12  2009 dir/file.txt\n",
         {{"dir", "dir", kFileAttrFolder | kInArchive, 1234}}, {2009, 1, 12, 0, 0, 0}, "staff", "staff"},
        {"BSD tar inside a folder", kZipTgz, std::string("dir/"),
         "drwxr-xr-x  0 user   staff       0 Jan 12  2009 dir/\n"
         "-rw-r--r--  0 user   staff    1234 Jan 12  2009 dir/file.txt\n",
         {{"file.txt", "file.txt", kInArchive, 1234}}, {2009, 1, 12, 0, 0, 0}, "staff", "staff"},
        {"BSD tar's time of day is this year's", kZipTar, std::nullopt,
         "-rw-r--r--  0 user   staff      10 Mar  3 10:30 recent.txt\n",
         {{"recent.txt", "recent.txt", kInArchive, 10}}, {2009, 3, 3, 10, 30, 0}, "staff", "staff"},
        {"BSD tar link", kZipTar, std::nullopt,
         "lrwxr-xr-x  0 user   staff       0 Jan 12  2009 link -> dir/file.txt\n",
         {{"link", "link", kFileAttrLink | kInArchive, 0}}, {2009, 1, 12, 0, 0, 0}, "staff", "staff"},
        {"zipinfo: a file below the top gives its folder once", kZipZip, std::nullopt,
         "Archive:  a.zip\n"
         "Zip file size: 1234 bytes, number of entries: 2\n"
         "-rw-r--r--  2.3 unx     1234 tx defN 09-Jan-12 10:30 dir/file.txt\n"
         "-rw-r--r--  2.3 unx      100 tx defN 09-Jan-12 10:30 dir/other.txt\n"
         "2 files, 1334 bytes uncompressed, 700 bytes compressed:  47.5%\n",
         {{"dir", "dir", kFileAttrFolder | kInArchive, 1334}}, {2009, 1, 12, 10, 30, 0}, "", ""},
        {"zipinfo inside the folder", kZipZip, std::string("dir/"),
         "-rw-r--r--  2.3 unx     1234 tx defN 09-Jan-12 10:30 dir/file.txt\n",
         {{"file.txt", "file.txt", kInArchive, 1234}}, {2009, 1, 12, 10, 30, 0}, "", ""},
        {"zipinfo of a FAT member and a name with blanks", kZipZip, std::nullopt,
         "-rw-a--     2.0 fat       12 t- defX 98-Dec-31 23:59 My File.txt\n",
         {{"My File.txt", "My File.txt", kInArchive, 12}}, {98, 12, 31, 23, 59, 0}, "", ""},
        {"old zipinfo's negative size past 2 GiB", kZipZip, std::nullopt,
         "-rw-r--r--  2.3 unx -1 bx stor 09-Jan-12 10:30 big.iso\n",
         {{"big.iso", "big.iso", kInArchive, 4294967295u}}, {2009, 1, 12, 10, 30, 0}, "", ""},
        {"GNU tar's escapes: shown decoded, kept as printed", kZipTar, std::nullopt,
         "-rw-r--r-- me/us 5 2009-01-12 10:30 caf\\303\\251\n"
         "-rw-r--r-- me/us 5 2009-01-12 10:30 back\\\\slash\n",
         {{"caf\\303\\251", "caf\xC3\xA9", kInArchive, 5}, {"back\\\\slash", "back\\slash", kInArchive, 5}},
         {2009, 1, 12, 10, 30, 0}, "me", "us"},
        {"GNU tar with seconds and a hard link", kZipTar, std::nullopt,
         "hrw-r--r-- me/us 0 2009-01-12 10:30:00 copy link to original\n",
         {{"copy", "copy", kInArchive, 0}}, {2009, 1, 12, 10, 30, 0}, "me", "us"},
        {"members that climb out make no second parent", kZipTar, std::nullopt,
         "-rw-r--r-- me/us 5 2009-01-12 10:30 ../up.txt\n"
         "-rw-r--r-- me/us 5 2009-01-12 10:30 fine.txt\n",
         {{"fine.txt", "fine.txt", kInArchive, 5}}, {2009, 1, 12, 10, 30, 0}, "me", "us"},
        {"lines that do not fit add nothing", kZipTar, std::nullopt,
         "tar: Removing leading `/' from member names\n"
         "crw-r--r-- root/root 1,3 2009-01-12 10:30 null\n"
         "-rw-r--r-- me/us 5 2009-13-12\n"
         "-rw-r--r-- me/us 5 2009-01-12 10:30 \n"
         "\n",
         {}, {}, "", ""},
        {"an empty output", kZipZip, std::nullopt, "", {}, {}, "", ""},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        CZipListingParser parser(test.type, test.folder);
        // Fixes the present at 1 June 2009, because a line with a time of day carries no year.
        // "Mar 3 10:30" lies before that date and so belongs to 2009, whatever day the test runs
        // on.
        parser.SetNow(LocalTime({2009, 6, 1, 12, 0, 0}));
        // Pieces of 9 bytes are shorter than the lines, so each fixed form is also read across
        // cuts.
        const CFileInfoList listing = Parse(parser, test.text, 9);
        ExpectEntries(listing, test.expected, test.time);
        ASSERT_GE(listing.GetCount(), 1) << "the parent entry";
        for (const SExpected& want : test.expected) {
            const FileInfoClass* entry = Entry(listing, want.name);
            EXPECT_STREQ(entry->user.c_str(), test.owner);
            EXPECT_STREQ(entry->group.c_str(), test.group);
        }
    }
}

TEST(ZipListingParser, TimeOfDayInTheFutureIsLastYears) {
    CZipListingParser parser(kZipTar, std::nullopt);
    // Seen from 1 February 2009, 24 December of the same year would lie ahead, so the parser has
    // to take the year before, 2008.
    parser.SetNow(LocalTime({2009, 2, 1, 12, 0, 0}));
    const CFileInfoList listing = Parse(parser, "-rw-r--r--  0 u  g  1 Dec 24 18:00 gift\n");
    const FileInfoClass* entry = Entry(listing, "gift");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->modTime, CMacFS::FTimeToUTC({2008, 12, 24, 18, 0, 0}));
}

TEST(ZipListingParser, ALineLongerThanTheBufferIsSkippedAndTheNextOneRead) {
    // At twice the buffer's size the line can never be held whole, whatever the size of the
    // pieces. The parser has to drop it, and also the rest that arrives later, which must not be
    // taken for a line of its own; after.txt then shows that reading picks up again at the next
    // line break.
    const std::string longName(CZipListingParser::kBufferBytes * 2, 'x');
    const std::string text = "-rw-r--r-- me/us 5 2009-01-12 10:30 " + longName + "\n" +
                             "-rw-r--r-- me/us 5 2009-01-12 10:30 after.txt\n";
    CZipListingParser parser(kZipTar, std::nullopt);
    const CFileInfoList listing = Parse(parser, text, 1000);
    EXPECT_EQ(ziptest::Names(listing), std::vector<std::string>{"after.txt"});
}

TEST(ZipListingParser, NamesThatAreNotUTF8AreShownInLatin1) {
    CZipListingParser parser(kZipTar, std::nullopt);
    // Octal 351 is the byte E9, which followed by "t" is not valid UTF-8 but is é in Latin-1. The
    // shown name therefore holds C3 A9, the UTF-8 form of that letter, while the entry is still
    // found under the escapes as printed.
    const CFileInfoList listing = Parse(parser, "-rw-r--r-- me/us 5 2009-01-12 10:30 \\351t\\351\n");
    const FileInfoClass* entry = Entry(listing, "\\351t\\351");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->displayName.ToUTF8(), "\xC3\xA9t\xC3\xA9");
    // ConvertName gives no result for such a name, so the Latin-1 reading is confined to what is
    // shown.
    EXPECT_FALSE(zipnames::ConvertName("\\351t\\351"));
}
