// Segmented downloads against vsftpd on loopback, plain and with explicit
// TLS: the file is split by the minimum segment size, every range arrives
// on its own connection and the joined file is the server's, byte for byte.
// A stopped download resumes to the same file (the stop made certain by a
// relay that holds the data), and a join cut short is finished at the next
// start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/PassiveRelay.h"
#include "transfer/SegmentedHarness.h"
#include "transfer/SegmentCombiner.h"

namespace {

namespace fs = std::filesystem;
using segtest::kMiB;
using segtest::SegmentedHarness;

constexpr std::uint64_t kBigFile = 200 * kMiB;
// The relay moves at most one read of 64 KiB per connection and tick.
constexpr std::size_t kRelayedPerTick = 64 * 1024;

struct SSplitCase {
    const char* name;
    bool tls;
    std::uint64_t minimum;
    int segments;
};

class SegmentedServers : public testing::TestWithParam<SSplitCase> {};

TEST_P(SegmentedServers, TheMinimumSetsTheSegmentsAndTheJoinedFileIsTheServers) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const SSplitCase& c = GetParam();
    SegmentedHarness h("vsftpd");
    const std::string sum = h.MakeRemoteFile("big.bin", kBigFile);
    h.SetOptions([&](FTPSegments::SOptions& options) { options.minSegmentSize = c.minimum; });
    std::vector<std::vector<segmentjoin::SRecord>> records;
    std::vector<std::string> parts;
    h.coordinator->SetBeforeJoin([&](const std::vector<std::string>& joined) {
        parts = joined;
        for (const std::string& part : joined) records.push_back(segmentjoin::ReadRecords(part));
    });
    ASSERT_TRUE(h.Open(c.tls)) << h.download.TranscriptText();
    ASSERT_TRUE(h.Get("big.bin", kBigFile)) << h.download.client->fError << "\n" << h.download.TranscriptText();
    EXPECT_EQ(segtest::Sha256Of(h.Local("big.bin")), sum);
    EXPECT_EQ(h.coordinator->SegmentCount(), c.segments);
    // One record per part: k x (size / n), the last one taking the rest.
    const std::uint64_t share = kBigFile / static_cast<std::uint64_t>(c.segments);
    ASSERT_EQ(records.size(), static_cast<std::size_t>(c.segments));
    for (int k = 0; k < c.segments; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(records[k].size(), 1u);
        EXPECT_EQ(records[k][0].start, share * k);
        EXPECT_EQ(records[k][0].count, k == c.segments - 1 ? kBigFile - share * k : share);
    }
    const std::string transcript = h.download.TranscriptText();
    for (int k = 1; k <= segmentparts::kMaxSegments; ++k)
        EXPECT_EQ(segtest::CountLines(transcript, "<" + std::to_string(k) + "> RETR big.bin"), k <= c.segments ? 1 : 0)
            << transcript;
    for (const std::string& part : parts) EXPECT_FALSE(fs::exists(part)) << part;
    // The first range ran on the parent's connection, which it has back.
    EXPECT_EQ(segtest::CountLines(transcript, "<1> Connecting"), 0);
    bool back = false;
    h.download.Run([&] { back = h.download.client->Noop(); });
    EXPECT_TRUE(back) << h.download.TranscriptText();
}

INSTANTIATE_TEST_SUITE_P(Splits, SegmentedServers,
                         testing::Values(SSplitCase{"Plain40MiB", false, 40 * kMiB, 4},
                                         SSplitCase{"Plain60MiB", false, 60 * kMiB, 3},
                                         SSplitCase{"Tls40MiB", true, 40 * kMiB, 4},
                                         SSplitCase{"Tls60MiB", true, 60 * kMiB, 3}),
                         [](const testing::TestParamInfo<SSplitCase>& info) { return info.param.name; });

TEST(SegmentedDownload, AFileBelowTheMinimumIsOneSegmentOnTheParentConnection) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    SegmentedHarness h("vsftpd");
    const std::string sum = h.MakeRemoteFile("small.bin", 3 * kMiB + 5);
    h.SetOptions([](FTPSegments::SOptions& options) { options.minSegmentSize = 40 * kMiB; });
    ASSERT_TRUE(h.Open(false)) << h.download.TranscriptText();
    ASSERT_TRUE(h.Get("small.bin", 3 * kMiB + 5)) << h.download.TranscriptText();
    EXPECT_EQ(segtest::Sha256Of(h.Local("small.bin")), sum);
    EXPECT_EQ(h.coordinator->SegmentCount(), 1);
    const std::string transcript = h.download.TranscriptText();
    EXPECT_EQ(segtest::CountLines(transcript, "<1> RETR small.bin"), 1);
    EXPECT_EQ(segtest::CountLines(transcript, "Connecting"), 1) << transcript;  // the parent's own, before
    EXPECT_EQ(segtest::CountLines(transcript, "<2>"), 0);
}

// A parent that is told to stop once a share of the file has arrived.
class StoppingClient : public ZIziClient {
public:
    bool UserStopRequest() override {
        if (coordinator && stopAt > 0 && coordinator->BytesReceived() >= stopAt) return true;
        return ZIziClient::UserStopRequest();
    }
    std::shared_ptr<FTPSegments> coordinator;
    std::uint64_t stopAt = 0;
};

TEST(SegmentedDownload, AStopKeepsTheRangesAndTheNextRunResumesToTheSameFile) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    auto parent = std::make_shared<StoppingClient>();
    SegmentedHarness h("vsftpd", parent);
    const std::string sum = h.MakeRemoteFile("resumed.bin", kBigFile, 7);
    h.SetOptions([](FTPSegments::SOptions& options) { options.minSegmentSize = 40 * kMiB; });
    parent->coordinator = h.coordinator;
    parent->stopAt = kBigFile * 3 / 10;
    // The first run goes through a relay that holds the data once half the file has passed:
    // however late the coordinator looks, the stop comes before the end. (The margin over
    // the stop covers bytes a split or an abort throws away.)
    testsupport::PassiveRelay relay(h.Server().port, kRelayedPerTick);
    relay.HoldDataAfter(kBigFile / 2);
    ASSERT_TRUE(h.Open(false, relay.Port())) << h.download.TranscriptText();
    EXPECT_FALSE(h.Get("resumed.bin", kBigFile));
    EXPECT_EQ(h.download.client->fError, FtpAbortErr);
    const std::string local = h.Local("resumed.bin");
    {
        SegmentStore rows;
        ASSERT_TRUE(rows.Open());
        EXPECT_TRUE(rows.hasFileInfo(local.c_str()));
    }
    // What came is in place; what did not is not (the last range may have come whole, so the
    // size says nothing).
    ASSERT_NE(segtest::Sha256Of(local), sum);

    parent->stopAt = 0;
    std::uint64_t fetched = 0;
    h.coordinator->SetBeforeJoin([&](const std::vector<std::string>&) { fetched = h.coordinator->BytesReceived(); });
    // The size notice first, then the file that is there: resume.
    h.download.answers.push_back({kAnswerYes});
    h.download.answers.push_back({kAnswerResume});
    ASSERT_TRUE(h.Open(false)) << h.download.TranscriptText();
    ASSERT_TRUE(h.Get("resumed.bin", kBigFile)) << h.download.client->fError << "\n" << h.download.TranscriptText();
    EXPECT_EQ(segtest::Sha256Of(local), sum);
    // Only what the first run had not fetched came again.
    EXPECT_GT(fetched, 0u);
    EXPECT_LT(fetched, kBigFile * 8 / 10) << h.download.TranscriptText();
    SegmentStore rows;
    ASSERT_TRUE(rows.Open());
    EXPECT_FALSE(rows.hasFileInfo(local.c_str()));
}

TEST(SegmentedDownload, AJoinCutShortIsFinishedAtTheNextStart) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    SegmentedHarness h("vsftpd");
    const std::string sum = h.MakeRemoteFile("joined.bin", 64 * kMiB, 3);
    h.SetOptions([](FTPSegments::SOptions& options) { options.minSegmentSize = 16 * kMiB; });
    std::vector<std::string> parts;
    // The program ends as the last join begins: the list names the parts, which are all still there.
    h.coordinator->SetBeforeJoin([&](const std::vector<std::string>& joined) {
        parts = joined;
        h.download.client->StopThread();
    });
    ASSERT_TRUE(h.Open(false)) << h.download.TranscriptText();
    EXPECT_FALSE(h.Get("joined.bin", 64 * kMiB));
    const std::string local = h.Local("joined.bin");
    ASSERT_EQ(parts.size(), 4u);
    for (const std::string& part : parts) EXPECT_TRUE(fs::exists(part)) << part;

    CombineList& list = CombineList::Shared();
    {
        std::lock_guard<std::mutex> guard(list.Mutex());
        ASSERT_TRUE(list.LoadLocked());
        ASSERT_TRUE(list.EntryLocked(local));
    }
    SegmentCombiner combiner(list);
    combiner.StartCombining();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (combiner.Active() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    combiner.StopCombining();
    EXPECT_EQ(segtest::Sha256Of(local), sum);
    for (const std::string& part : parts) EXPECT_FALSE(fs::exists(part)) << part;
    std::lock_guard<std::mutex> guard(list.Mutex());
    EXPECT_FALSE(list.EntryLocked(local));
}

}  // namespace
