// Segmented downloads against vsftpd on loopback, plain and with explicit
// TLS: the file is split by the minimum segment size, every range arrives
// on its own connection, straight into its place in the file, and the file
// is the server's, byte for byte. A stopped download resumes to the same
// file (the stop made certain by a relay that holds the data), and so does
// one whose range broke off with only the spans its row claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/FtpSession.h"
#include "engine/SegmentParts.h"
#include "support/PassiveRelay.h"
#include "transfer/SegmentStore.h"
#include "transfer/SegmentedHarness.h"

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
    FTPSegments::SWrittenRuns records;
    h.coordinator->SetBeforeEnd([&](const FTPSegments::SWrittenRuns& runs) { records = runs; });
    ASSERT_TRUE(h.Open(c.tls)) << h.download.TranscriptText();
    ASSERT_TRUE(h.Get("big.bin", kBigFile)) << h.download.client->fError << "\n" << h.download.TranscriptText();
    EXPECT_EQ(segtest::Sha256Of(h.Local("big.bin")), sum);
    EXPECT_EQ(h.coordinator->SegmentCount(), c.segments);
    // One run per segment, written at its place: k x (size / n), the last one taking the rest.
    const std::uint64_t share = kBigFile / static_cast<std::uint64_t>(c.segments);
    for (int k = 0; k < segmentparts::kMaxSegments; ++k) {
        SCOPED_TRACE(k);
        if (k >= c.segments) {
            EXPECT_TRUE(records[k].empty());
            continue;
        }
        ASSERT_EQ(records[k].size(), 1u);
        EXPECT_EQ(records[k][0].remoteStart, share * k);
        EXPECT_EQ(records[k][0].written, k == c.segments - 1 ? kBigFile - share * k : share);
    }
    const std::string transcript = h.download.TranscriptText();
    for (int k = 1; k <= segmentparts::kMaxSegments; ++k)
        EXPECT_EQ(segtest::CountLines(transcript, "<" + std::to_string(k) + "> RETR big.bin"), k <= c.segments ? 1 : 0)
            << transcript;
    // Each byte was written once, into the file itself: no part was made anywhere, and
    // nothing is left beside the file.
    const std::optional<std::string> partsFolder = segmentjoin::PartsFolder(false);
    ASSERT_TRUE(partsFolder);
    EXPECT_FALSE(fs::exists(*partsFolder)) << *partsFolder;
    EXPECT_FALSE(fs::exists(segmentparts::WorkingPath(h.Local("big.bin"))));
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
class StoppingClient : public CFtpSession {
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
    h.coordinator->SetBeforeEnd([&](const FTPSegments::SWrittenRuns&) { fetched = h.coordinator->BytesReceived(); });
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

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SegmentedDownload, ARangeWhoseConnectionBreaksLeavesTheFileUnfinishedAndTheResumeFetchesTheRest) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    constexpr std::uint64_t kSize = 16 * kMiB;
    SegmentedHarness h("vsftpd");
    const std::string sum = h.MakeRemoteFile("broken.bin", kSize, 5);
    h.SetOptions([](FTPSegments::SOptions& options) { options.minSegmentSize = 4 * kMiB; });
    // One data connection breaks after 3 MiB of its 4 MiB range, and from then on the
    // server takes no new connection: neither that range nor a segment taking it over can
    // get the rest of it in this run. (Whether the other ranges had begun by then changes
    // what came, not what is checked.)
    testsupport::PassiveRelay relay(h.Server().port, kRelayedPerTick);
    relay.RefuseAfterCut(true);
    relay.CutDataAfter(3 * kMiB);
    // A RETR whose data connection the relay turned away gets no reply from the server: the
    // segments give it up sooner than they would (this run fails anyway).
    SFtpTimings impatient = ftptest::FastTimings();
    impatient.replyInactivityLimit = 1;
    h.download.client->SetTimings(impatient);
    ASSERT_TRUE(h.Open(false, relay.Port())) << h.download.TranscriptText();
    EXPECT_FALSE(h.Get("broken.bin", kSize));
    EXPECT_EQ(relay.DataConnectionsCut(), 1);
    const std::string local = h.Local("broken.bin");
    const std::string working = segmentparts::WorkingPath(local);
    // Not whole: the destination is still the empty file made for it, the bytes wait beside it.
    EXPECT_EQ(fs::file_size(local), 0u);
    ASSERT_TRUE(fs::exists(working));
    // Every span the row claims holds the server's bytes; a span it does not claim is
    // fetched again, whatever the file reads there.
    std::uint64_t claimed = 0;
    {
        SegmentStore rows;
        ASSERT_TRUE(rows.Open());
        const std::optional<SegmentStore::SSegmentRow> row = rows.LoadSegInfo(local.c_str());
        ASSERT_TRUE(row);
        const std::string server = ReadWhole(h.folder->local("broken.bin"));
        const std::string held = ReadWhole(working);
        for (const CSegmentResumeInfo::SSlot& slot : row->segments) {
            if (!slot.used) continue;
            const std::uint64_t have = std::min(slot.size, slot.current + slot.oldBytesRead);
            claimed += have;
            if (have == 0) continue;
            ASSERT_LE(slot.offset + have, held.size());
            EXPECT_EQ(held.compare(slot.offset, have, server, slot.offset, have), 0) << "the span at " << slot.offset;
        }
    }
    EXPECT_GT(claimed, 0u);

    std::uint64_t fetched = 0;
    h.coordinator->SetBeforeEnd([&](const FTPSegments::SWrittenRuns&) { fetched = h.coordinator->BytesReceived(); });
    // The size notice first, then the file that is there: resume.
    h.download.answers.clear();
    h.download.answers.push_back({kAnswerYes});
    h.download.answers.push_back({kAnswerResume});
    h.download.client->SetTimings(ftptest::FastTimings());
    ASSERT_TRUE(h.Open(false)) << h.download.TranscriptText();
    ASSERT_TRUE(h.Get("broken.bin", kSize)) << h.download.client->fError << "\n" << h.download.TranscriptText();
    EXPECT_EQ(segtest::Sha256Of(local), sum);
    // Only what the row did not claim came again.
    EXPECT_GT(fetched, 0u);
    EXPECT_LE(fetched, kSize - claimed);
    EXPECT_FALSE(fs::exists(working));
}

}  // namespace
