// Joining part files: records land at their offsets in slot order, a record
// beyond the end makes the file longer, and a stop or a full disk keeps
// every part not yet copied whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/SegmentParts.h"
#include "transfer/SegmentJoin.h"

namespace {

namespace fs = std::filesystem;

struct SPiece {
    std::uint64_t start;
    std::string bytes;
};

class Join : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/segmentjoin.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        destination = root + "/joined";
        std::ofstream(destination, std::ios::binary).flush();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string Part(const std::string& name, const std::vector<SPiece>& records) {
        const std::string path = root + "/" + name;
        std::ofstream out(path, std::ios::binary);
        for (const SPiece& record : records) {
            unsigned char header[segmentparts::kHeaderSize];
            segmentparts::EncodeHeader(record.start, record.bytes.size(), header);
            out.write(reinterpret_cast<const char*>(header), sizeof header);
            out << record.bytes;
        }
        return path;
    }
    std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string root;
    std::string destination;
};

TEST_F(Join, RecordsGoToTheirOffsetsAndJoinedPartsGo) {
    // A range taken over: the second part holds its own range and the rest of another.
    const std::string first = Part("p1", {{0, "AAAA"}, {12, "DD"}});
    const std::string second = Part("p2", {{4, "BBBB"}, {8, "CCCC"}});
    std::vector<double> progress;
    segmentjoin::SJoinHooks hooks;
    hooks.progress = [&](double percent) { progress.push_back(percent); };
    EXPECT_EQ(segmentjoin::Join(destination, {first, "", second}, hooks), segmentjoin::kJoined);
    EXPECT_EQ(Read(destination), "AAAABBBBCCCCDD");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 100.0);
}

TEST_F(Join, ARecordBeyondTheEndMakesTheFileLonger) {
    const std::string part = Part("p1", {{6, "zz"}});
    EXPECT_EQ(segmentjoin::Join(destination, {part}, {}), segmentjoin::kJoined);
    EXPECT_EQ(Read(destination), std::string(6, '\0') + "zz");
}

// Frees the whole blocks of `fd` that hold bytes of [from, to) and nothing before `floor`, as
// downloads of earlier versions did with the bytes they had joined as they arrived.
void PunchOut(int fd, std::uint64_t floor, std::uint64_t from, std::uint64_t to) {
    struct statvfs info {};
    if (fstatvfs(fd, &info) != 0 || info.f_frsize == 0) return;
    const std::uint64_t block = info.f_frsize;
    const std::uint64_t first = std::max((floor + block - 1) / block * block, from / block * block);
    const std::uint64_t last = to / block * block;
    // A file system that cannot punch keeps the bytes, which the join then copies as they are.
    if (last > first)
        (void)fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(first),
                        static_cast<off_t>(last - first));
}

TEST_F(Join, BytesPunchedOutOfAPartAreLeftAsTheDestinationHasThem) {
    // The first two blocks went in while the download ran and were punched out of the part.
    constexpr std::size_t kBlock = 4096;
    const std::string part = Part("p1", {{0, std::string(3 * kBlock, 'N')}});
    std::ofstream(destination, std::ios::binary) << std::string(2 * kBlock, 'N') << std::string(kBlock, 'x');
    {
        const int fd = ::open(part.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        PunchOut(fd, segmentparts::kHeaderSize, segmentparts::kHeaderSize,
                              segmentparts::kHeaderSize + 2 * kBlock);
        ::close(fd);
    }
    EXPECT_EQ(segmentjoin::Join(destination, {part}, {}), segmentjoin::kJoined);
    EXPECT_EQ(Read(destination), std::string(3 * kBlock, 'N'));
}

TEST_F(Join, AStopKeepsThePartsNotYetJoined) {
    const std::string first = Part("p1", {{0, "AAAA"}});
    const std::string second = Part("p2", {{4, "BBBB"}});
    int asked = 0;
    segmentjoin::SJoinHooks hooks;
    // The first part goes in whole; the stop comes before the second.
    hooks.stop = [&] { return ++asked > 4; };
    EXPECT_EQ(segmentjoin::Join(destination, {first, second}, hooks), segmentjoin::kStopped);
    EXPECT_FALSE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));
    // Joined again later, the result is whole.
    EXPECT_EQ(segmentjoin::Join(destination, {first, second}, {}), segmentjoin::kJoined);
    EXPECT_EQ(Read(destination), "AAAABBBB");
}

TEST_F(Join, AFullDiskKeepsTheParts) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::string part = Part("p1", {{0, std::string(100000, 'q')}});
    EXPECT_EQ(segmentjoin::Join("/dev/full", {part}, {}), segmentjoin::kDiskFull);
    EXPECT_TRUE(fs::exists(part));
    EXPECT_EQ(segmentjoin::ReadRecords(part).size(), 1u);
}

TEST_F(Join, AMissingDestinationIsNotMade) {
    const std::string part = Part("p1", {{0, "x"}});
    EXPECT_EQ(segmentjoin::Join(root + "/absent", {part}, {}), segmentjoin::kMissing);
    EXPECT_TRUE(fs::exists(part));
}

TEST(PartNames, OnlyPlainNamesLeadIntoThePartsFolder) {
    EXPECT_EQ(segmentjoin::PartPath("/c/Segments", "part.aB3xYz"), "/c/Segments/part.aB3xYz");
    for (const char* bad : {"", ".", "..", "../Defaults.plist", "/etc/passwd", "a/b"})
        EXPECT_FALSE(segmentjoin::PartPath("/c/Segments", bad)) << bad;
}

}  // namespace
