// The range client's own rules, without a server: each block written once,
// at its offset of the download's file, the shared write state that stops
// every connection after a full disk, the split of a running range, and a
// range with nothing to fetch.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/FtpTestHarness.h"
#include "engine/SegmentClient.h"
#include "support/CommandParams.h"
#include "support/ScriptedFtpPeer.h"

namespace {

std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[4096];
    off_t at = 0;
    for (ssize_t got; (got = pread(fd, buffer, sizeof buffer, at)) > 0; at += got) bytes.append(buffer, got);
    return bytes;
}

class OutputFile : public testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/segmentclient.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        fd = open((root + "/file").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (fd >= 0) close(fd);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
    int fd = -1;
};

TEST(SegmentParts, HeadersAreLittleEndianStartThenCount) {
    unsigned char header[segmentparts::kHeaderSize];
    segmentparts::EncodeHeader(0x0102030405060708ull, 0x1122334455667788ull, header);
    const std::array<unsigned char, 16> expected{0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                                 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(0, std::memcmp(header, expected.data(), expected.size()));
    std::uint64_t start = 0, count = 0;
    segmentparts::DecodeHeader(header, &start, &count);
    EXPECT_EQ(start, 0x0102030405060708ull);
    EXPECT_EQ(count, 0x1122334455667788ull);
}

TEST_F(OutputFile, BlocksGoStraightToTheirOffsetsOfTheFileAsOneRun) {
    constexpr std::uint64_t kStart = 5 * 1024 * 1024 + 3;
    ZIziSegmentClient client(nullptr, kStart, 1000);
    // The client owns the descriptor it is given; the test reads through its own.
    client.SetOutputFile(dup(fd));
    CSegmentResumeInfo resume;
    resume.SetSlot(2, {true, kStart, 1000, 0, 0});
    client.SetResumeRecord(&resume, 2);
    client.SetBase(17);
    EXPECT_EQ(client.flushBufferToFile("abc", 3, 3), 3);
    EXPECT_EQ(client.flushBufferToFile("de", 2, 5), 2);
    // Nothing but the bytes themselves, each where it lies in the remote file.
    const std::string bytes = ReadAll(fd);
    ASSERT_EQ(bytes.size(), kStart + 5);
    EXPECT_EQ(bytes.substr(kStart), "abcde");
    EXPECT_EQ(bytes.find_first_not_of('\0'), kStart);
    const std::vector<ZIziSegmentClient::SRecordLog> runs = client.Records();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].remoteStart, kStart);
    EXPECT_EQ(runs[0].written, 5u);
    // The resume slot follows every write: bytes of this run and of the runs before.
    EXPECT_EQ(resume.Slot(2).current, 5u);
    EXPECT_EQ(resume.Slot(2).oldBytesRead, 17u);
    // A new range starts a run of its own.
    client.SetRange(100, 10, 4);
    EXPECT_EQ(client.flushBufferToFile("xy", 2, 6), 2);
    EXPECT_EQ(ReadAll(fd).substr(104, 2), "xy");
    ASSERT_EQ(client.Records().size(), 2u);
    EXPECT_EQ(client.Records()[1].remoteStart, 104u);
    EXPECT_EQ(client.Records()[1].written, 2u);
}

TEST_F(OutputFile, AFullDiskStopsTheWritesOfEveryConnection) {
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    auto manager = std::make_shared<CSegmentFileManager>("/nowhere", 100);
    ZIziSegmentClient first(nullptr, 0, 50);
    ZIziSegmentClient second(nullptr, 50, 50);
    first.SetOutputFile(full);
    second.SetOutputFile(dup(fd));
    first.SetFileManager(manager);
    second.SetFileManager(manager);
    EXPECT_EQ(first.flushBufferToFile("xyz", 3, 3), -1);
    EXPECT_EQ(manager->State(), CSegmentFileManager::kDiskFull);
    // The other connection's file has room, but nothing more is written anywhere.
    EXPECT_EQ(second.flushBufferToFile("xyz", 3, 3), -1);
    EXPECT_TRUE(ReadAll(fd).empty());
}

TEST(SegmentRange, ASplitKeepsWhatWasReadPlusHalfTheRest) {
    struct SCase {
        std::uint64_t length, done, minimum;
        bool splits;
        std::uint64_t keep;
    };
    const SCase cases[] = {
        {1000, 200, 100, true, 600},  // 800 to come: 400 each
        {1000, 0, 500, true, 500},
        {1000, 801, 100, false, 1000},  // 199 to come: the halves would be under the minimum
        {1000, 1000, 0, false, 1000},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.done));
        ZIziSegmentClient client(nullptr, 10000, c.length);
        client.SetRange(10000, c.length, c.done);
        client.SetReadToEnd(true);
        std::uint64_t cutStart = 0, cutLength = 0;
        bool toEnd = false;
        EXPECT_EQ(client.SplitRemainder(c.minimum, &cutStart, &cutLength, &toEnd), c.splits);
        EXPECT_EQ(client.Range().length, c.keep);
        if (!c.splits) continue;
        EXPECT_EQ(cutStart, 10000 + c.keep);
        EXPECT_EQ(cutLength, c.length - c.keep);
        // The end of the file goes with the upper half.
        EXPECT_TRUE(toEnd);
        EXPECT_FALSE(client.ReadToEnd());
    }
}

TEST(SegmentRange, ARangeWithNothingToFetchIsWholeWithoutAConnection) {
    ZIziSegmentClient client(nullptr, 4096, 0);
    EXPECT_TRUE(client.RetriveSegment());
    EXPECT_TRUE(client.RangeComplete());
    EXPECT_FALSE(client.Failed());
}

TEST_F(OutputFile, ADataConnectionThatEndsBeforeTheRangeFailsTheRunInsteadOfLeavingAHole) {
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("USER u").Send("331 pw").Expect("PASS p").Send("230 in");
    peer.Expect("SYST").Send("215 UNIX Type: L8").Expect("PWD").Send("257 \"/\" is current");
    // The server says the transfer went well, but 200 of the range's 500 bytes came.
    peer.Expect("PASV").OpenPasv().Expect("REST 1000").Send("350 restart").Expect("RETR f.bin")
        .Send("150 opening").SendData(std::string(200, 'd')).CloseData().Send("226 done");
    peer.Expect("QUIT").Send("221 bye");
    peer.Start();
    CSegmentResumeInfo resume;
    resume.SetSlot(0, {true, 1000, 500, 0, 0});
    {
        auto client = std::make_shared<ZIziSegmentClient>(nullptr, 1000, 500);
        client->SetTimings(ftptest::FastTimings());
        client->SetOutputFile(dup(fd));
        client->SetResumeRecord(&resume, 0);
        testsupport::LoadTexts(*client, cmdConnect, "127.0.0.1:" + std::to_string(peer.Port()), "");
        ASSERT_TRUE(client->Connect(-1));
        testsupport::LoadTexts(*client, cmdLogin, "u", "p");
        ASSERT_TRUE(client->Login());
        testsupport::LoadText(*client, cmdRetrieveSegment, "f.bin");
        EXPECT_FALSE(client->RetriveSegment());
        EXPECT_EQ(client->fError, FtpRecvDataErr);
        EXPECT_FALSE(client->RangeComplete());
        EXPECT_TRUE(client->Failed());
        EXPECT_EQ(client->Range().done, 200u);
        const std::vector<ZIziSegmentClient::SRecordLog> runs = client->Records();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].remoteStart, 1000u);
        EXPECT_EQ(runs[0].written, 200u);
    }
    EXPECT_TRUE(peer.Finish()) << peer.Report();
    // The file holds what came at its place and nothing past it; the resume
    // slot claims those bytes only, so a retry goes on from there.
    EXPECT_EQ(ReadAll(fd), std::string(1000, '\0') + std::string(200, 'd'));
    EXPECT_EQ(resume.Slot(0).current, 200u);
}

}  // namespace

namespace {

// The parent's logged-in connection goes to the first range and back: what the server was told
// on it (the type in force) and what it answered about itself (whether it wants PRET) go along,
// so the range neither sends TYPE again nor skips the PRET the server wants.
TEST(SegmentRange, TheConnectionHandedOverCarriesItsTypeAndThePretAnswer) {
    auto parent = std::make_shared<CFtpSession>();
    parent->SetPretProbe(ZIziClient::kProbeSupported);
    parent->fDataTypeSent = CFtpSession::kDataTypeBinary;
    ZIziSegmentClient range(parent.get(), 0, 10);
    range.TakeControlConnection(*parent);
    EXPECT_EQ(range.PretProbe(), ZIziClient::kProbeSupported);
    EXPECT_EQ(range.fDataTypeSent, CFtpSession::kDataTypeBinary);
    // The parent sends nothing on a connection it no longer holds.
    EXPECT_EQ(parent->fDataTypeSent, CFtpSession::kDataTypeNone);
    range.GiveControlConnection(*parent);
    EXPECT_EQ(parent->PretProbe(), ZIziClient::kProbeSupported);
    EXPECT_EQ(parent->fDataTypeSent, CFtpSession::kDataTypeBinary);
    EXPECT_EQ(range.fDataTypeSent, CFtpSession::kDataTypeNone);
}

}  // namespace
