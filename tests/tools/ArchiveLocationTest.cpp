// An archive as a location: its folders walked from one listing, its members
// streamed out of the programs, and a copy that is not whole (a damaged
// archive, a destination that cannot take the bytes) failing with its reason
// and leaving nothing under the member's name; then the copy out of an
// archive as a pane asks for it, through the archive object.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/SmallDisk.h"
#include "support/TestServers.h"
#include "engine/FolderWalk.h"
#include "engine/FtpErrors.h"
#include "engine/LocalLocation.h"
#include "engine/LocationCopy.h"
#include "tests/tools/ZipFixture.h"
#include "platform/StringTable.h"
#include "tools/ArchiveLocation.h"
#include "tools/ZipNames.h"

namespace {

using ziptest::TempFolder;

std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::unique_ptr<CArchiveLocation> LocationOf(const std::string& archive, EZipType type) {
    return std::make_unique<CArchiveLocation>(archive, type, SToolEnvironment::FromProcess(),
                                              std::make_shared<CZipListingParser>(type, std::nullopt));
}

// A destination whose writes fail as a full disk does, once `room` bytes went in.
class CFullDisk final : public CLocation {
public:
    CFullDisk(const std::string& folder, std::size_t room) : fDisk(folder), fRoom(room) {}
    SFeatures Features() const override { return fDisk.Features(); }
    bool Here(XString& folder) override { return fDisk.Here(folder); }
    bool Enter(const XString& folder) override { return fDisk.Enter(folder); }
    bool Up() override { return fDisk.Up(); }
    XString Known() const override { return fDisk.Known(); }
    std::string PathOf(const XString& name) const override { return fDisk.PathOf(name); }
    bool List(CFileInfoList& list, const SListing& how) override { return fDisk.List(list, how); }
    bool Stat(const XString& name, FileInfoClass& entry) override { return fDisk.Stat(name, entry); }
    bool MakeFolder(const XString& name) override { return fDisk.MakeFolder(name); }
    bool RemoveFolder(const XString& name) override { return fDisk.RemoveFolder(name); }
    bool Delete(const XString& name) override { return fDisk.Delete(name); }
    bool Rename(const XString& from, const XString& to, bool isFolder) override { return fDisk.Rename(from, to, isFolder); }
    bool SetTime(const XString& name, std::int64_t seconds) override { return fDisk.SetTime(name, seconds); }
    bool SetMode(const XString& name, unsigned mode) override { return fDisk.SetMode(name, mode); }
    bool OpenRead(const XString& name, std::uint64_t offset, std::uint64_t* start) override {
        return fDisk.OpenRead(name, offset, start);
    }
    int ReadBlock(char* buffer, int capacity) override { return fDisk.ReadBlock(buffer, capacity); }
    bool EndRead(bool whole) override { return fDisk.EndRead(whole); }
    bool OpenWrite(const XString& name, std::uint64_t offset, std::uint64_t* start) override {
        return fDisk.OpenWrite(name, offset, start);
    }
    bool OpenWriteOf(const XString& name, std::uint64_t size, std::uint64_t* start) override {
        return fDisk.OpenWriteOf(name, size, start);
    }
    int WriteBlock(const char* data, int length) override {
        if (static_cast<std::size_t>(length) > fRoom) {
            fDisk.SetError(FtpDiskFullErr);
            return -1;
        }
        fRoom -= static_cast<std::size_t>(length);
        return fDisk.WriteBlock(data, length);
    }
    bool EndWrite(bool whole) override { return fDisk.EndWrite(whole); }
    ZOvaError Error() const override { return fDisk.Error(); }
    void SetError(ZOvaError error) override { fDisk.SetError(error); }
    bool Stopped() override { return fDisk.Stopped(); }
    std::vector<std::string>& WalkPath() override { return fDisk.WalkPath(); }
    void Warn(const char* line) override { fDisk.Warn(line); }
    void ShowItem(const FileInfoClass& entry) override { fDisk.ShowItem(entry); }

private:
    CLocalLocation fDisk;
    std::size_t fRoom;
};

// Every item a walk meets, by its path below the top ("folder/" for a folder), with a file's size.
class CRecorder final : public CFolderWalk::CVisitor {
public:
    std::map<std::string, std::uint64_t> met;
    CFolderWalk::EStep File(FileInfoClass& entry, int) override {
        met[Prefix() + entry.name.str()] = entry.size;
        return CFolderWalk::EStep::kDone;
    }
    CFolderWalk::EStep Folder(FileInfoClass& entry, int) override {
        fInside.push_back(entry.name.str());
        met[Prefix()] = 0;
        return CFolderWalk::EStep::kEnter;
    }
    CFolderWalk::EStep Left(FileInfoClass&, int, bool walked, bool) override {
        fInside.pop_back();
        return walked ? CFolderWalk::EStep::kDone : CFolderWalk::EStep::kFailed;
    }

private:
    std::string Prefix() const {
        std::string prefix;
        for (const std::string& name : fInside) prefix += name + "/";
        return prefix;
    }
    std::vector<std::string> fInside;
};

}  // namespace

// Another location of the archive takes a kept index in place of the listing program only while
// the file is the one that was read and as it was then (size, modification time): a copy of it
// elsewhere, a touch and another file put in its place are read again.
TEST(ArchiveLocation, AKeptIndexIsTakenOnlyWhileTheArchiveIsAsItWas) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        // Done to the archive (or its copy "b.zip") after its index was read.
        std::function<void(const std::string& folder)> change;
        const char* read;  // the archive the second location is of
        bool taken;
    } cases[] = {
        {"as it was", [](const std::string&) {}, "a.zip", true},
        {"a copy elsewhere", [](const std::string& f) { fs::copy_file(f + "/a.zip", f + "/b.zip"); }, "b.zip", false},
        {"touched", [](const std::string& f) {
             fs::last_write_time(f + "/a.zip", fs::last_write_time(f + "/a.zip") + std::chrono::seconds(2));
         }, "a.zip", false},
        {"another file in its place, of the same size and time", [](const std::string& f) {
             const auto time = fs::last_write_time(f + "/a.zip");
             fs::copy_file(f + "/a.zip", f + "/new.zip");
             fs::last_write_time(f + "/new.zip", time);
             fs::rename(f + "/new.zip", f + "/a.zip");
         }, "a.zip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ziptest::WriteFile(folder / "src/top.txt", "top");
        ziptest::WriteFile(folder / "src/dir/inner.txt", "inner");
        ASSERT_TRUE(ziptest::Run({"zip", "-q", "-r", "../a.zip", "top.txt", "dir"}, folder / "src"));
        auto first = LocationOf(folder / "a.zip", kZipZip);
        EXPECT_EQ(first->Index(), nullptr);
        ASSERT_TRUE(first->Load());
        const std::shared_ptr<const SArchiveIndex> kept = first->Index();
        ASSERT_NE(kept, nullptr);
        c.change(folder.Path());
        auto second = LocationOf(folder / c.read, kZipZip);
        EXPECT_EQ(second->Adopt(kept), c.taken);
        EXPECT_EQ(second->Index() == kept, c.taken);
        // Either way the levels are the archive's.
        const CFileInfoList* inside = second->LevelEntries("dir/");
        ASSERT_NE(inside, nullptr);
        ASSERT_EQ(inside->GetCount(), 1);
        EXPECT_EQ(inside->At(0)->name.str(), "inner.txt");
    }
}

// tar prints a backslash as an escape: the location's entries carry the real names, and every
// folder is walked from the one listing, the walk ending where it began.
TEST(ArchiveLocation, EveryKindIsWalkedWithRealNamesAndEndsWhereItBegan) {
    const struct {
        const char* name;
        EZipType type;
        std::vector<std::string> argv;
    } kinds[] = {
        {"a.zip", kZipZip, {"zip", "-q", "-r", "../a.zip", "top.txt", "dir"}},
        {"a.tar", kZipTar, {"tar", "-cf", "../a.tar", "top.txt", "dir"}},
        {"a.tgz", kZipTgz, {"tar", "-czf", "../a.tgz", "top.txt", "dir"}},
        {"a.tbz", kZipTbz, {"tar", "--bzip2", "-cf", "../a.tbz", "top.txt", "dir"}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::WriteFile(folder / "src/top.txt", "top");
        ziptest::WriteFile(folder / "src/dir/back\\slash ü.txt", "tabbed");
        ziptest::WriteFile(folder / "src/dir/deeper/deep.bin", Pattern(5000, 3));
        ASSERT_TRUE(ziptest::Run(kind.argv, folder / "src"));
        auto archive = LocationOf(folder / kind.name, kind.type);
        XString before;
        ASSERT_TRUE(archive->Here(before));
        CRecorder recorder;
        CFolderWalk walk(*archive, recorder);
        EXPECT_TRUE(walk.WalkHere()) << archive->Warnings();
        EXPECT_TRUE(walk.Count().Whole());
        const std::map<std::string, std::uint64_t> expected = {
            {"top.txt", 3}, {"dir/", 0}, {"dir/back\\slash ü.txt", 6}, {"dir/deeper/", 0}, {"dir/deeper/deep.bin", 5000}};
        EXPECT_EQ(recorder.met, expected);
        XString after;
        ASSERT_TRUE(archive->Here(after));
        EXPECT_EQ(after.str(), before.str());
    }
}

// A damaged member or archive fails with the program's reason, never as a whole copy, and
// nothing stays under the member's name.
TEST(ArchiveLocation, ADamagedArchiveFailsWithItsReasonAndDeliversNothing) {
    const std::string bytes = Pattern(40000, 5);
    const struct {
        const char* what;
        const char* name;
        EZipType type;
        std::vector<std::string> argv;
        bool truncate;  // else a byte inside the stored member is flipped
    } cases[] = {
        {"a zip member with a flipped byte", "a.zip", kZipZip, {"zip", "-q", "-0", "../a.zip", "m.bin"}, false},
        {"a gzip tar cut short", "a.tgz", kZipTgz, {"tar", "-czf", "../a.tgz", "m.bin"}, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        TempFolder folder;
        ziptest::WriteFile(folder / "src/m.bin", bytes);
        ASSERT_TRUE(ziptest::Run(row.argv, folder / "src"));
        const std::string path = folder / row.name;
        // Listed first, damaged afterwards: the listing still shows the member and its size.
        auto archive = LocationOf(path, row.type);
        FileInfoClass entry;
        ASSERT_TRUE(archive->Stat("m.bin", entry)) << archive->Warnings();
        EXPECT_EQ(entry.size, bytes.size());
        std::string damaged = *ziptest::ReadFile(path);
        if (row.truncate) {
            damaged.resize(damaged.size() / 2);
        } else {
            const std::size_t at = damaged.find(bytes.substr(100, 64));
            ASSERT_NE(at, std::string::npos);
            damaged[at] = static_cast<char>(damaged[at] ^ 0x55);
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;

        ziptest::WriteFile(folder / "out/.keep", "");
        CLocalLocation destination(folder / "out");
        CFileInfoList items;
        items.Add(new FileInfoClass(entry));
        const locationcopy::SCopied copied = locationcopy::CopyItems(*archive, items, destination);
        EXPECT_FALSE(copied.Whole());
        EXPECT_EQ(copied.failedAt, archive.get());
        EXPECT_EQ(copied.error, FtpZipFailed);
        EXPECT_FALSE(archive->Warnings().empty()) << "the program's words say why";
        EXPECT_FALSE(ziptest::Exists(folder / "out/m.bin"));
    }
}

// The destination runs out of room half-way: the copy fails with the destination's error, and
// neither the member cut short nor the folder's member that came before stays under its name.
TEST(ArchiveLocation, ADestinationThatRunsOutOfRoomFailsAndKeepsNothingUnderTheName) {
    TempFolder folder;
    ziptest::WriteFile(folder / "src/big.bin", Pattern(200000, 11));
    ziptest::WriteFile(folder / "src/dir/first.txt", "first");
    ziptest::WriteFile(folder / "src/dir/second.bin", Pattern(200000, 12));
    ASSERT_TRUE(ziptest::Run({"zip", "-q", "-r", "../a.zip", "big.bin", "dir"}, folder / "src"));
    for (const char* item : {"big.bin", "dir"}) {
        SCOPED_TRACE(item);
        auto archive = LocationOf(folder / "a.zip", kZipZip);
        FileInfoClass entry;
        ASSERT_TRUE(archive->Stat(item, entry)) << archive->Warnings();
        const std::string out = folder / (std::string("out-") + item);
        ziptest::WriteFile(out + "/.keep", "");
        CFullDisk destination(out, 100000);
        CFileInfoList items;
        items.Add(new FileInfoClass(entry));
        const locationcopy::SCopied copied = locationcopy::CopyItems(*archive, items, destination);
        EXPECT_FALSE(copied.Whole());
        EXPECT_EQ(copied.failedAt, &destination);
        EXPECT_EQ(copied.error, FtpDiskFullErr);
        EXPECT_FALSE(ziptest::Exists(out + "/big.bin"));
        EXPECT_FALSE(ziptest::Exists(out + "/dir/second.bin"));
    }
}

// ---- A copy out as the archive pane asks for it

namespace {

const std::string kUtf8Name = "new name \xc3\xa4\xc3\xb6.txt";

// An archive of top.bin, dir/ (inner.txt, deeper/deep.bin) and a UTF-8 name, opened and listed at its top.
struct SCopyOutBench {
    SCopyOutBench(const char* name, EZipType type) : archive(folder / name) {
        ziptest::WriteFile(folder / "src/top.bin", Pattern(300000, 21));
        ziptest::WriteFile(folder / "src/dir/inner.txt", "inner\n");
        ziptest::WriteFile(folder / "src/dir/deeper/deep.bin", Pattern(90000, 22));
        ziptest::WriteFile(folder / ("src/" + kUtf8Name), "utf-8\n");
        const std::vector<std::string> items = {"top.bin", "dir", kUtf8Name};
        std::vector<std::string> argv = type == kZipZip ? std::vector<std::string>{"zip", "-q", "-r", archive}
                                                        : std::vector<std::string>{"tar", "-czf", archive};
        argv.insert(argv.end(), items.begin(), items.end());
        made = ziptest::Run(argv, folder / "src").has_value();
        under.Open(archive);
        listed = under.List();
    }
    // Copies the listed names into `out` and waits for the job's end.
    bool CopyOut(const std::vector<std::string>& names, const std::string& out) {
        const std::string list = ziptest::WriteList(folder, "members", names);
        under.zip.CopyOutFile(list, &out, kZipActionExtractToFolder);
        return under.pane.WaitForEnd();
    }

    TempFolder folder;
    std::string archive;
    ziptest::ZipUnderTest under;
    bool made = false;
    bool listed = false;
};

}  // namespace

// Members, a folder of members and a UTF-8 name arrive byte for byte; an item there already is
// asked about once and replaced only as answered.
TEST(ArchiveCopyOut, MembersArriveWholeAndExistingItemsAreAskedAbout) {
    for (const auto& [name, type] : {std::pair{"a.zip", kZipZip}, std::pair{"a.tgz", kZipTgz}}) {
        SCOPED_TRACE(name);
        SCopyOutBench bench(name, type);
        ASSERT_TRUE(bench.made && bench.listed);
        const std::string out = bench.folder / "out";
        ziptest::WriteFile(out + "/top.bin", "old top");
        bench.under.pane.warnExisting = true;
        bench.under.pane.answer = [](const ziptest::SAsked&) { return ziptest::SAnswer{kAnswerYes, {}}; };
        ASSERT_TRUE(bench.CopyOut({"top.bin", "dir/", kUtf8Name}, out));
        EXPECT_FALSE(bench.under.zip.Failed());
        ASSERT_EQ(bench.under.pane.questions.size(), 1u);
        EXPECT_EQ(bench.under.pane.questions[0].code, FtpFileExistErr);
        for (const char* path : {"top.bin", "dir/inner.txt", "dir/deeper/deep.bin"})
            EXPECT_TRUE(ziptest::ReadFile(out + "/" + path) == ziptest::ReadFile(bench.folder / ("src/" + std::string(path))))
                << path;
        EXPECT_EQ(ziptest::ReadFile(out + "/" + kUtf8Name), "utf-8\n");
        std::size_t items = 0;
        for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(out)) ++items;
        EXPECT_EQ(items, 3u) << "the job's own folder went";
    }
}

// A member damaged after the listing, and a disk too small for a member: the job reports why and
// delivers nothing, not even the members that came whole before.
TEST(ArchiveCopyOut, ADamagedMemberOrAFullDiskReportsWhyAndDeliversNothing) {
    for (const bool fullDisk : {false, true}) {
        SCOPED_TRACE(fullDisk ? "a full disk" : "a damaged member");
        if (fullDisk && ::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
        TempFolder folder;
        ziptest::WriteFile(folder / "src/first.txt", "first\n");
        ziptest::WriteFile(folder / "src/big.bin", Pattern(600 * 1024, 31));
        ASSERT_TRUE(ziptest::Run({"zip", "-q", "-0", folder / "a.zip", "first.txt", "big.bin"}, folder / "src"));
        ziptest::ZipUnderTest under;
        under.Open(folder / "a.zip");
        ASSERT_TRUE(under.List());
        if (!fullDisk) {
            std::string bytes = *ziptest::ReadFile(folder / "a.zip");
            const std::size_t at = bytes.find(Pattern(600 * 1024, 31).substr(5000, 64));
            ASSERT_NE(at, std::string::npos);
            bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
            std::ofstream(folder / "a.zip", std::ios::binary | std::ios::trunc) << bytes;
        }
        const std::string out = folder / "out";
        std::unique_ptr<testsupport::SmallDisk> disk;
        if (fullDisk) {
            disk = std::make_unique<testsupport::SmallDisk>(out);
            ASSERT_TRUE(disk->Mounted());
        } else {
            std::filesystem::create_directories(out);
        }
        under.pane.answer = [&](const ziptest::SAsked&) { return ziptest::SAnswer{kAnswerYes, {}}; };
        const std::string list = ziptest::WriteList(folder, "members", {"first.txt", "big.bin"});
        under.zip.CopyOutFile(list, &out, kZipActionExtractToFolder);
        ASSERT_TRUE(under.pane.WaitForEnd());
        EXPECT_TRUE(under.zip.Failed());
        // The failure comes with the job's result, worded for the user.
        for (const ziptest::SAsked& asked : under.pane.questions) EXPECT_NE(asked.code, FtpZipFailed);
        const CommandResult& result = *under.zip.LastResult();
        EXPECT_EQ(result.error, FtpZipFailed);
        const std::string bare = plat::LocalizedString("FtpZipFailed").ToUTF8();
        EXPECT_GT(result.errorText.size(), bare.size() - 4) << "the reason is given";
        if (fullDisk) {
            EXPECT_NE(result.errorText.find(plat::LocalizedString("FtpDiskFullErr").ToUTF8()), std::string::npos)
                << result.errorText;
        }
        EXPECT_TRUE(std::filesystem::is_empty(out)) << "neither the member cut short nor the whole one arrives";
    }
}

// A member that wants a password is the program's to extract: the password is asked once and the
// member arrives.
TEST(ArchiveCopyOut, AnEncryptedMemberIsExtractedByTheProgramAfterItsPassword) {
    TempFolder folder;
    ziptest::WriteFile(folder / "src/one.txt", "secret\n");
    ASSERT_TRUE(ziptest::Run({"zip", "-q", "-P", "pw", folder / "locked.zip", "one.txt"}, folder / "src"));
    ziptest::ZipUnderTest under;
    under.Open(folder / "locked.zip");
    ASSERT_TRUE(under.List());
    std::vector<int> asked;
    under.pane.answer = [&](const ziptest::SAsked& question) {
        asked.push_back(question.code);
        return ziptest::SAnswer{kAnswerYes, std::string("pw") + '\0'};
    };
    const std::string out = folder / "out";
    std::filesystem::create_directories(out);
    const std::string list = ziptest::WriteList(folder, "members", {"one.txt"});
    under.zip.CopyOutFile(list, &out, kZipActionExtractToFolder);
    ASSERT_TRUE(under.pane.WaitForEnd());
    EXPECT_FALSE(under.zip.Failed());
    EXPECT_EQ(asked, std::vector<int>{FtpZipPass});
    EXPECT_EQ(ziptest::ReadFile(out + "/one.txt"), "secret\n");
}

// A tar appended to holds a member twice, the later copy the one that counts: the copy out gives
// that one, as the program's extraction would.
TEST(ArchiveCopyOut, AMemberAppendedAgainArrivesAsItsLastCopy) {
    TempFolder folder;
    ziptest::WriteFile(folder / "src/m.txt", "the first copy\n");
    ASSERT_TRUE(ziptest::Run({"tar", "-cf", folder / "a.tar", "m.txt"}, folder / "src"));
    ziptest::WriteFile(folder / "src/m.txt", "the second, longer copy\n");
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", folder / "a.tar", "m.txt"}, folder / "src"));
    ziptest::ZipUnderTest under;
    under.Open(folder / "a.tar");
    ASSERT_TRUE(under.List());
    const std::string out = folder / "out";
    std::filesystem::create_directories(out);
    const std::string list = ziptest::WriteList(folder, "members", {"m.txt"});
    under.zip.CopyOutFile(list, &out, kZipActionExtractToFolder);
    ASSERT_TRUE(under.pane.WaitForEnd());
    EXPECT_FALSE(under.zip.Failed());
    EXPECT_TRUE(under.pane.questions.empty());
    EXPECT_EQ(ziptest::ReadFile(out + "/m.txt"), "the second, longer copy\n");
}

// ---- The whole archive unpacked, as the Unpack command asks for it

namespace {

struct SWholeKind {
    const char* name;
    EZipType type;
    std::vector<std::string> make;  // run in the source folder, the archive's path last
};
const SWholeKind kWholeKinds[] = {
    {"a.zip", kZipZip, {"zip", "-q", "-r", "-y"}},
    {"a.tar", kZipTar, {"tar", "-cf"}},
    {"a.tgz", kZipTgz, {"tar", "-czf"}},
    {"a.tbz", kZipTbz, {"tar", "--bzip2", "-cf"}},
};

// Makes `archive` of `items` (of `source`) as `kind` makes it: zip names the archive first.
bool MakeWhole(const SWholeKind& kind, const std::string& source, const std::string& archive,
               const std::vector<std::string>& items) {
    std::vector<std::string> argv = kind.make;
    argv.push_back(archive);
    argv.insert(argv.end(), items.begin(), items.end());
    return ziptest::Run(argv, source).has_value();
}

// The items `folder` holds directly, by name.
std::set<std::string> ItemsOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.insert(item.path().filename());
    return names;
}

// Unpacks the whole archive into `out` as the Unpack command does (the archive never listed
// before) and waits for the job's end.
bool UnpackWhole(ziptest::ZipUnderTest& under, const std::string& archive, const std::string& out) {
    under.Open(archive);
    under.zip.UnpackFile(nullptr, &out, kZipActionExtractToFolder);
    return under.pane.WaitForEnd();
}

}  // namespace

// Every kind unpacks whole through the copy into one new folder named after the archive: files
// byte for byte, a hidden one, a UTF-8 name, an empty folder and an executable's mode, and
// nothing of the job's own beside it.
TEST(ArchiveUnpack, TheWholeArchiveArrivesInOneFolderNamedAfterIt) {
    for (const SWholeKind& kind : kWholeKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::WriteFile(folder / "src/top.bin", Pattern(300000, 41));
        ziptest::WriteFile(folder / "src/.hidden", "hidden\n");
        ziptest::WriteFile(folder / "src/dir/run.sh", "#!/bin/sh\n");
        ::chmod((folder / "src/dir/run.sh").c_str(), 0755);
        ziptest::WriteFile(folder / "src/dir/deeper/deep.bin", Pattern(90000, 42));
        ziptest::WriteFile(folder / ("src/" + kUtf8Name), "utf-8\n");
        std::filesystem::create_directories(folder / "src/empty");
        ASSERT_TRUE(MakeWhole(kind, folder / "src", folder / kind.name, {"top.bin", ".hidden", "dir", kUtf8Name, "empty"}));
        const std::string out = folder / "out";
        std::filesystem::create_directories(out);
        ziptest::ZipUnderTest under;
        ASSERT_TRUE(UnpackWhole(under, folder / kind.name, out));
        EXPECT_FALSE(under.zip.Failed()) << under.zip.LastResult()->errorText;
        EXPECT_TRUE(under.pane.questions.empty());
        const std::string made = under.zip.TmpDest();
        ASSERT_TRUE(made.starts_with(out + "/" + kind.name + "_")) << made;
        EXPECT_EQ(ItemsOf(out), std::set<std::string>{zipnames::LastComponent(made)}) << "nothing of the job's own stays";
        EXPECT_EQ(ItemsOf(made), (std::set<std::string>{"top.bin", ".hidden", "dir", kUtf8Name, "empty"}));
        for (const char* path : {"top.bin", ".hidden", "dir/run.sh", "dir/deeper/deep.bin"})
            EXPECT_TRUE(ziptest::ReadFile(made + "/" + path) == ziptest::ReadFile(folder / ("src/" + std::string(path))))
                << path;
        EXPECT_EQ(ziptest::ReadFile(made + "/" + kUtf8Name), "utf-8\n");
        EXPECT_TRUE(std::filesystem::is_directory(made + "/empty"));
        struct stat st {};
        ASSERT_EQ(::stat((made + "/dir/run.sh").c_str(), &st), 0);
        EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "the mode goes along";
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << "the folder is the user's to read";
    }
}

// What the stream cannot give is the program's to extract, as for a copy out: a link, a zip name
// zipinfo shows with "^X", a tar rooted at "./" and a zip member named above its top.
TEST(ArchiveUnpack, WhatOnlyTheProgramGivesIsExtractedByIt) {
    struct SCase {
        const char* what;
        const SWholeKind& kind;
        std::vector<std::string> items;  // from the staging folder src/work
        std::vector<std::pair<std::string, std::string>> arrives;  // below the result folder
        std::vector<std::string> links = {};                       // links below it
    };
    const SCase cases[] = {
        {"a link in a tar", kWholeKinds[1], {"ok.txt", "lnk"}, {{"ok.txt", "ok"}}, {"lnk"}},
        {"a link in a zip", kWholeKinds[0], {"ok.txt", "lnk"}, {{"ok.txt", "ok"}}, {"lnk"}},
        {"a line feed in a zip name", kWholeKinds[0], {"ok.txt", "a\nb"}, {{"ok.txt", "ok"}}},
        {"a tar rooted at ./", kWholeKinds[2], {"--exclude=./lnk", "."}, {{"ok.txt", "ok"}, {"a\nb", "line feed"}}},
        {"a zip member above the top", kWholeKinds[0], {"ok.txt", "../up.txt"}, {{"ok.txt", "ok"}, {"up.txt", "up"}}},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.what);
        TempFolder folder;
        ziptest::WriteFile(folder / "src/work/ok.txt", "ok");
        ziptest::WriteFile(folder / "src/work/a\nb", "line feed");
        ziptest::WriteFile(folder / "src/up.txt", "up");
        std::filesystem::create_symlink("ok.txt", folder / "src/work/lnk");
        const std::string archive = folder / test.kind.name;
        ASSERT_TRUE(MakeWhole(test.kind, folder / "src/work", archive, test.items));
        const std::string out = folder / "out";
        std::filesystem::create_directories(out);
        ziptest::ZipUnderTest under;
        ASSERT_TRUE(UnpackWhole(under, archive, out));
        EXPECT_FALSE(under.zip.Failed()) << under.zip.LastResult()->errorText;
        const std::string made = under.zip.TmpDest();
        for (const auto& [path, bytes] : test.arrives) EXPECT_EQ(ziptest::ReadFile(made + "/" + path), bytes) << path;
        for (const std::string& link : test.links) EXPECT_TRUE(std::filesystem::is_symlink(made + "/" + link)) << link;
        EXPECT_EQ(ItemsOf(out), std::set<std::string>{zipnames::LastComponent(made)});
        EXPECT_FALSE(ziptest::Exists(folder / "up.txt")) << "nothing leaves the folder";
    }
}

// A disk that fills up during the unpack: the error names the cause, nothing arrives (neither the
// members that came whole nor the folder named after the archive), and the archive is as it was.
// A small disk is mounted for it, which needs root; under CI the test may not pass without it.
TEST(ArchiveUnpack, AFullDiskNamesTheCauseLeavesNothingAndTheArchiveAsItWas) {
    for (const SWholeKind& kind : kWholeKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        ziptest::WriteFile(folder / "src/first.txt", "first\n");
        ziptest::WriteFile(folder / "src/dir/big.bin", testsupport::Incompressible(600 * 1024));
        const std::string archive = folder / kind.name;
        ASSERT_TRUE(MakeWhole(kind, folder / "src", archive, {"first.txt", "dir"}));
        const std::optional<std::string> before = ziptest::ReadFile(archive);
        const std::string out = folder / "disk";
        testsupport::SmallDisk disk(out);
        if (!disk.Mounted()) {
            if (testsupport::RunningUnderCi()) FAIL() << "no small disk could be mounted (it needs root)";
            GTEST_SKIP() << "mounting a small disk needs root";
        }
        ziptest::ZipUnderTest under;
        // The archive announces more than the disk holds; the user goes on all the same.
        std::vector<int> asked;
        under.pane.answer = [&](const ziptest::SAsked& question) {
            asked.push_back(question.code);
            return ziptest::SAnswer{kAnswerYes, {}};
        };
        ASSERT_TRUE(UnpackWhole(under, archive, out));
        EXPECT_TRUE(under.zip.Failed());
        EXPECT_EQ(asked, std::vector<int>{FtpZipNoRoom}) << "the failure is told at the end, not asked";
        const CommandResult& result = *under.zip.LastResult();
        EXPECT_EQ(result.error, FtpZipFailed);
        EXPECT_FALSE(result.stopped);
        EXPECT_NE(result.errorText.find(plat::LocalizedString("FtpDiskFullErr").ToUTF8()), std::string::npos)
            << result.errorText;
        EXPECT_TRUE(std::filesystem::is_empty(out)) << "nothing arrives, not even the archive's folder";
        EXPECT_EQ(ziptest::ReadFile(archive), before);
    }
}

// The source a server's session copies members from: the named members of the level, ready to
// stream; what only the program extracts (a password, a link, a member appended again, a name
// shown with "^X") is declined so that the program's way serves, and a name the archive lacks
// fails with a reason.
TEST(ArchiveSource, GivesTheNamedMembersOrDeclinesWhatOnlyTheProgramReads) {
    TempFolder folder;
    ziptest::WriteFile(folder / "src/dir/one.txt", "one\n");
    ziptest::WriteFile(folder / "src/dir/sub/two.txt", "two\n");
    std::filesystem::create_symlink("one.txt", folder / "src/dir/link");
    ASSERT_TRUE(ziptest::Run({"zip", "-q", "-r", folder / "plain.zip", "dir/one.txt", "dir/sub"}, folder / "src"));
    ASSERT_TRUE(ziptest::Run({"zip", "-q", "-P", "pw", folder / "locked.zip", "dir/one.txt"}, folder / "src"));
    ASSERT_TRUE(ziptest::Run({"zip", "-q", "-y", "-r", folder / "linked.zip", "dir"}, folder / "src"));
    ASSERT_TRUE(ziptest::Run({"tar", "-cf", folder / "twice.tar", "dir/one.txt"}, folder / "src"));
    ASSERT_TRUE(ziptest::Run({"tar", "-rf", folder / "twice.tar", "dir/one.txt"}, folder / "src"));
    // zipinfo shows the line feed as "^J", a name unzip finds only under another pattern.
    ziptest::WriteFile(folder / "src/dir/a\nb", "line feed\n");
    ASSERT_TRUE(ziptest::Run({"zip", "-q", folder / "odd.zip", "dir/one.txt", "dir/a\nb"}, folder / "src"));
    struct SCase {
        const char* archive;
        EZipType type;
        std::vector<std::string> names;
        enum { kGiven, kDeclined, kFailed } outcome;
    };
    const SCase cases[] = {
        {"plain.zip", kZipZip, {"one.txt", "sub"}, SCase::kGiven},
        {"locked.zip", kZipZip, {"one.txt"}, SCase::kDeclined},
        {"linked.zip", kZipZip, {"one.txt", "link"}, SCase::kDeclined},
        {"twice.tar", kZipTar, {"one.txt"}, SCase::kDeclined},
        {"odd.zip", kZipZip, {"one.txt", "a^Jb"}, SCase::kDeclined},
        {"plain.zip", kZipZip, {"absent.txt"}, SCase::kFailed},
    };
    for (const SCase& row : cases) {
        SCOPED_TRACE(std::string(row.archive) + " " + row.names.back());
        const locationcopy::SourceMaker maker =
            CArchiveLocation::SourceOf(folder / row.archive, row.type, SToolEnvironment::FromProcess(),
                                       std::make_shared<CZipListingParser>(row.type, std::nullopt), "dir/", row.names);
        locationcopy::SSource source = maker([] { return false; });
        EXPECT_EQ(source.declined, row.outcome == SCase::kDeclined);
        EXPECT_EQ(source.location != nullptr, row.outcome == SCase::kGiven);
        if (row.outcome == SCase::kFailed) {
            EXPECT_FALSE(source.why.empty());
        }
        if (row.outcome != SCase::kGiven) continue;
        // The members stream whole into a local folder from there.
        const std::string out = folder / "out";
        std::filesystem::create_directories(out);
        CLocalLocation destination(out);
        const locationcopy::SCopied copied = locationcopy::CopyItems(*source.location, source.items, destination);
        EXPECT_TRUE(copied.Whole()) << copied.error << " " << source.reasons();
        EXPECT_EQ(ziptest::ReadFile(out + "/one.txt"), "one\n");
        EXPECT_EQ(ziptest::ReadFile(out + "/sub/two.txt"), "two\n");
    }
}
