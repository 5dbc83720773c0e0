// An archive as a location: its folders walked from one listing, its members
// streamed out of the programs, and a copy that is not whole (a damaged
// archive, a destination that cannot take the bytes) failing with its reason
// and leaving nothing under the member's name.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/FolderWalk.h"
#include "engine/LocalLocation.h"
#include "engine/LocationCopy.h"
#include "tests/tools/ZipFixture.h"
#include "tools/ArchiveLocation.h"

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
