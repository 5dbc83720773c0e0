// Items of an archive copied by the one copy of the locations to the local
// disk and to a session of each protocol of the table: a member, a folder of
// members and a name with spaces and UTF-8 arrive byte for byte, from a zip
// and from a gzip tar alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ProtocolTable.h"
#include "engine/LocalLocation.h"
#include "engine/LocationCopy.h"
#include "engine/ProtocolLocation.h"
#include "tools/ArchiveLocation.h"
#include "tools/ChildProcess.h"

namespace {

namespace fs = std::filesystem;

// A linear congruential generator: the same count and seed give the same bytes on each call, so
// what arrives can be compared without a stored fixture. The unsigned arithmetic wraps modulo 2^32
// by definition. Seed 7 becomes 3429651764 on the first step, and its bits 16 to 23 make the first
// byte 0x6c.
std::string Bytes(std::size_t count, unsigned seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after very few steps (bit 0 just alternates), so
        // the byte comes from higher up.
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

// The dot ends the last hex escape. A hex digit directly after \x9f would be read as part of that
// escape.
const std::string kUtf8Name = "with space \xc3\xbc\xc3\x9f.txt";

// What the archive holds, by path.
const std::map<std::string, std::string>& Members() {
    // Built once, on the first call, and kept until the program ends, so references into it stay
    // valid. The archive is made from this map and the arrived bytes are checked against it.
    static const std::map<std::string, std::string> members = {
        {"top.bin", Bytes(300 * 1024, 7)},
        {"dir/inner.txt", "inner\r\n"},
        {"dir/deeper/deep.bin", Bytes(70 * 1024, 9)},
        {kUtf8Name, "utf-8 name\n"},
    };
    return members;
}

// A folder that lives as long as the object. Where it cannot be made the path stays empty, and the
// destructor then removes nothing.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/ostrel-archive-copy-XXXXXX";
        fPath = ::mkdtemp(pattern) ? pattern : "";
    }
    ~TempFolder() {
        // With an error code a failed removal is swallowed rather than thrown out of the
        // destructor.
        std::error_code ignored;
        if (!fPath.empty()) fs::remove_all(fPath, ignored);
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fPath;
};

// Keys are paths relative to the root, and a folder has the text "<folder>" in place of bytes, the
// same form the tests expect of a server's tree.
std::map<std::string, std::string> DiskTree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // A root that cannot be opened sets this and gives an empty tree, which the callers' checks
    // then show as missing items.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        std::ifstream in(entry.path(), std::ios::binary);
        tree[relative] = entry.is_directory() ? std::string("<folder>")
                                              : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return tree;
}

// The archive of Members(), made by the archive program in `folder`.
std::string MakeArchive(const std::string& folder, const std::string& kind) {
    const std::string source = folder + "/src";
    for (const auto& [path, bytes] : Members()) {
        // Opening a file for writing does not make its parents. For "top.bin" the parent is the
        // source folder itself; "dir/deeper/deep.bin" needs two levels below it.
        fs::create_directories(fs::path(source + "/" + path).parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the archive program reads it.
        std::ofstream(source + "/" + path, std::ios::binary) << bytes;
    }
    // The archive lies beside the source folder, not in it, so that packing "." cannot take in the
    // archive itself.
    const std::string archive = folder + "/a." + kind;
    // Given ".", tar would store names as "./top.bin"; naming the items keeps them equal to the
    // keys of Members(). zip drops that prefix by itself. A new top-level member has to be added
    // to the tar list too.
    std::vector<std::string> argv = kind == "zip" ? std::vector<std::string>{"zip", "-q", "-r", archive, "."}
                                                  : std::vector<std::string>{"tar", "-czf", archive, "top.bin", "dir", kUtf8Name};
    CChildProcess child;
    if (!child.Start(argv, SToolEnvironment::FromProcess(), source, {})) return {};
    return child.Wait() == 0 ? archive : std::string();
}

// Where a copy goes. Run lends a location for the length of one call, so the work must not keep
// the reference; Tree, MakeFolder and WriteFile prepare and inspect the same folder without going
// through that location.
class Place {
public:
    virtual ~Place() = default;
    virtual void Run(const std::function<void(CLocation&)>& work) = 0;
    virtual std::map<std::string, std::string> Tree() = 0;
    virtual bool MakeFolder(const std::string& relative) = 0;
    virtual bool WriteFile(const std::string& relative, const std::string& bytes) = 0;
};

class LocalPlace final : public Place {
public:
    void Run(const std::function<void(CLocation&)>& work) override {
        CLocalLocation location(fFolder.Path());
        work(location);
    }
    std::map<std::string, std::string> Tree() override { return DiskTree(fFolder.Path()); }
    // create_directories answers true just when it made something, so asking for a folder that is
    // there already counts as failure here.
    bool MakeFolder(const std::string& relative) override { return fs::create_directories(fFolder.Path() + "/" + relative); }
    bool WriteFile(const std::string& relative, const std::string& bytes) override {
        std::ofstream out(fFolder.Path() + "/" + relative, std::ios::binary);
        out << bytes;
        return out.good();
    }

private:
    TempFolder fFolder;
};

class ProtocolPlace final : public Place {
public:
    explicit ProtocolPlace(const rules::SProtocolRow& row) : fSession(row) {}
    // Has to succeed before the other methods are used. The steps stop at the first that fails:
    // the session's set-up, its opening, then entering its folder.
    bool Open() { return fSession.ok() && fSession.Open() && fSession.Enter(); }
    void Run(const std::function<void(CLocation&)>& work) override {
        // The location is made and used inside the harness's Run, and is gone before that returns.
        fSession.h().Run([&] {
            CProtocolLocation location(fSession.client());
            work(location);
        });
    }
    std::map<std::string, std::string> Tree() override { return fSession.folder().tree(""); }
    bool MakeFolder(const std::string& relative) override { return fSession.folder().makeFolder(relative); }
    bool WriteFile(const std::string& relative, const std::string& bytes) override {
        return fSession.folder().writeFile(relative, bytes);
    }

private:
    rules::ProtocolSession fSession;
};

// These names become test parameters, and SetUp looks the row up again by name. "local" stands for
// the disk, so no protocol row can use it.
std::vector<std::string> PlaceNames() {
    std::vector<std::string> names{"local"};
    for (const rules::SProtocolRow& row : rules::Protocols()) names.push_back(row.name);
    return names;
}

using Param = std::tuple<std::string, std::string>;  // the place, the archive kind

// googletest makes a new fixture for each test and parameter, so a test starts with its own
// archive and its own place.
class ArchiveCopy : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        const std::string& name = std::get<0>(GetParam());
        archive_ = MakeArchive(work_.Path(), std::get<1>(GetParam()));
        ASSERT_FALSE(archive_.empty());
        if (name == "local") {
            place_ = std::make_unique<LocalPlace>();
            return;
        }
        for (const rules::SProtocolRow& row : rules::Protocols()) {
            if (row.name != name) continue;
            RULES_REQUIRE_SERVER(row);
            auto place = std::make_unique<ProtocolPlace>(row);
            ASSERT_TRUE(place->Open()) << row.name;
            place_ = std::move(place);
        }
        // A name that matches no row leaves the place null and is caught here, before a test body
        // uses it.
        ASSERT_TRUE(place_);
    }

    // Must split the kinds as MakeArchive does: "zip" is one, anything else is the gzip tar.
    EZipType Kind() const { return std::get<1>(GetParam()) == "zip" ? kZipZip : kZipTgz; }

    TempFolder work_;
    std::string archive_;
    std::unique_ptr<Place> place_;
};

TEST_P(ArchiveCopy, AMemberAFolderAndAUtf8NameArriveByteForByte) {
    struct SCase {
        std::string item;
        std::vector<std::string> paths;  // of Members(), below the place's folder
    };
    const std::vector<SCase> cases = {
        {"top.bin", {"top.bin"}},
        {"dir", {"dir/inner.txt", "dir/deeper/deep.bin"}},
        {kUtf8Name, {kUtf8Name}},
    };
    // Grows over the cases, as they all copy into the same place. The three cases end with six
    // entries: four files and the folders "dir" and "dir/deeper".
    std::map<std::string, std::string> expected;
    for (const SCase& row : cases) {
        CArchiveLocation archive(archive_, Kind(), SToolEnvironment::FromProcess(),
                                 std::make_shared<CZipListingParser>(Kind(), std::nullopt));
        FileInfoClass entry;
        ASSERT_TRUE(archive.Stat(row.item.c_str(), entry)) << row.item << " " << archive.Warnings();
        CFileInfoList items;
        items.Add(new FileInfoClass(entry));
        locationcopy::SCopied copied;
        place_->Run([&](CLocation& destination) {
            XString before;
            // A failed ASSERT in here leaves just the lambda; the test goes on with the checks
            // after Run.
            ASSERT_TRUE(destination.Here(before));
            copied = locationcopy::CopyItems(archive, items, destination);
            XString after;
            ASSERT_TRUE(destination.Here(after));
            // Copying a folder may move the location into subfolders, so it has to be back where
            // it began.
            EXPECT_EQ(after.str(), before.str());
        });
        EXPECT_TRUE(copied.Whole()) << row.item << " error " << copied.error << " " << archive.Warnings();
        for (const std::string& path : row.paths) {
            expected[path] = Members().at(path);
            // Adds the folders above a file: "dir/deeper/deep.bin" gives "dir/deeper", then "dir",
            // then the empty path ends the loop.
            for (fs::path up = fs::path(path).parent_path(); !up.empty(); up = up.parent_path()) expected[up.string()] = "<folder>";
        }
    }
    const std::map<std::string, std::string> arrived = place_->Tree();
    // Equal sizes, together with each expected path being found below, mean that nothing extra
    // arrived.
    EXPECT_EQ(arrived.size(), expected.size());
    for (const auto& [path, bytes] : expected) {
        ASSERT_EQ(arrived.count(path), 1u) << path;
        // Compared inside EXPECT_TRUE so that a mismatch prints a size and not 300 KiB of binary.
        EXPECT_TRUE(arrived.at(path) == bytes) << path << ": " << arrived.at(path).size() << " bytes";
    }
}

// A folder of the archive's name there already takes the members, on every location.
TEST_P(ArchiveCopy, AFolderThereAlreadyTakesWhatArrives) {
    // Makes "dir" as well, so the copy meets an existing folder on two levels.
    ASSERT_TRUE(place_->MakeFolder("dir/deeper"));
    CArchiveLocation archive(archive_, Kind(), SToolEnvironment::FromProcess(),
                             std::make_shared<CZipListingParser>(Kind(), std::nullopt));
    FileInfoClass entry;
    ASSERT_TRUE(archive.Stat("dir", entry)) << archive.Warnings();
    CFileInfoList items;
    items.Add(new FileInfoClass(entry));
    locationcopy::SCopied copied;
    place_->Run([&](CLocation& destination) { copied = locationcopy::CopyItems(archive, items, destination); });
    EXPECT_TRUE(copied.Whole()) << "error " << copied.error;
    const std::map<std::string, std::string> arrived = place_->Tree();
    for (const char* path : {"dir/inner.txt", "dir/deeper/deep.bin"}) {
        ASSERT_EQ(arrived.count(path), 1u) << path;
        EXPECT_TRUE(arrived.at(path) == Members().at(path)) << path;
    }
}

// A file the destination holds already goes as the existing-item rule answers, on every location:
// replaced, left with its own bytes beside the others that arrive, or the copy ends there.
TEST_P(ArchiveCopy, AFileThereAlreadyGoesAsTheRuleAnswers) {
    // innerArrives false means the other file is not checked, not that it must be absent.
    struct SCase {
        locationcopy::EExisting answer;
        bool replaced;
        bool innerArrives;  // the other file of the folder
    };
    const SCase cases[] = {
        {locationcopy::EExisting::kReplace, true, true},
        {locationcopy::EExisting::kSkip, false, true},
        {locationcopy::EExisting::kStop, false, false},
    };
    const std::string kOld = "the destination's own bytes\n";
    // Made once, outside the loop: the rows share one place, and the local MakeFolder answers
    // false for a folder already there.
    ASSERT_TRUE(place_->MakeFolder("dir/deeper"));
    for (const SCase& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.answer));
        // Written again for each row, since the replacing row leaves the archive's bytes under
        // this name.
        ASSERT_TRUE(place_->WriteFile("dir/deeper/deep.bin", kOld));
        CArchiveLocation archive(archive_, Kind(), SToolEnvironment::FromProcess(),
                                 std::make_shared<CZipListingParser>(Kind(), std::nullopt));
        FileInfoClass entry;
        ASSERT_TRUE(archive.Stat("dir", entry)) << archive.Warnings();
        CFileInfoList items;
        items.Add(new FileInfoClass(entry));
        std::vector<std::string> asked;
        const locationcopy::ExistingRule rule = [&](const FileInfoClass& source, const FileInfoClass& there, bool) {
            // What an earlier row copied is replaced again.
            if (source.name.str() != "deep.bin") return locationcopy::EExisting::kReplace;
            asked.push_back(source.name.str());
            // The old file has 28 bytes and the archive's 71680, so the size tells that the rule
            // was shown the destination's entry and not the source's.
            EXPECT_EQ(there.size, kOld.size());
            return row.answer;
        };
        locationcopy::SCopied copied;
        place_->Run([&](CLocation& destination) {
            XString before;
            ASSERT_TRUE(destination.Here(before));
            copied = locationcopy::CopyItems(archive, items, destination, rule);
            XString after;
            ASSERT_TRUE(destination.Here(after));
            EXPECT_EQ(after.str(), before.str());
        });
        EXPECT_EQ(asked, std::vector<std::string>{"deep.bin"});
        // An answered stop ends the copy without counting as a failure, so this holds for all
        // three answers.
        EXPECT_EQ(copied.failedAt, nullptr) << "error " << copied.error;
        EXPECT_EQ(copied.answeredSkips, row.answer == locationcopy::EExisting::kSkip ? 1u : 0u);
        EXPECT_EQ(copied.answeredStop, row.answer == locationcopy::EExisting::kStop);
        const std::map<std::string, std::string> arrived = place_->Tree();
        ASSERT_EQ(arrived.count("dir/deeper/deep.bin"), 1u);
        EXPECT_TRUE(arrived.at("dir/deeper/deep.bin") == (row.replaced ? Members().at("dir/deeper/deep.bin") : kOld));
        // The walk reaches "deeper" before or after "inner.txt" as the listing orders them: only a
        // copy that went on holds it for sure.
        if (row.innerArrives) {
            ASSERT_EQ(arrived.count("dir/inner.txt"), 1u);
            EXPECT_EQ(arrived.at("dir/inner.txt"), Members().at("dir/inner.txt"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ArchiveCopy,
                         ::testing::Combine(::testing::ValuesIn(PlaceNames()), ::testing::Values("zip", "tgz")),
                         [](const ::testing::TestParamInfo<Param>& info) {
                             // googletest takes letters, digits and underscores in these names, so
                             // a protocol row's name has to keep to them. A result is "local_zip".
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param);
                         });

}  // namespace
