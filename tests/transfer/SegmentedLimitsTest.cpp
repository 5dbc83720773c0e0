// Segmented downloads from servers that limit their connections: one that
// takes two connections at a time from an address (the segments it turns
// away fail their four tries, and the others fetch their ranges), and one
// whose connections are slow (a segment that is done splits a slow range).
// Each server serves one test at a time, so each test runs its cases in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "transfer/SegmentedHarness.h"

namespace {

using segtest::kMiB;
using segtest::SegmentedHarness;

// Per segment slot, the runs its connections wrote into the file.
using SParts = FTPSegments::SWrittenRuns;

void WatchParts(SegmentedHarness& h, SParts* parts) {
    h.coordinator->SetBeforeEnd([parts](const FTPSegments::SWrittenRuns& runs) { *parts = runs; });
}

// Every byte of the file is in exactly one run.
std::uint64_t CoveredBytes(const SParts& parts) {
    std::uint64_t covered = 0;
    for (const auto& records : parts)
        for (const ZIziSegmentClient::SRecordLog& record : records) covered += record.written;
    return covered;
}

TEST(SegmentedLimits, SegmentsTurnedAwayFailTheirTriesAndTheOthersTakeTheirRanges) {
    OSTREL_REQUIRE_SERVER("perip");
    const testsupport::ServerTurn turn("perip");
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "explicit TLS" : "plain");
        // Ranges of 8 MiB at 8 MiB/s: the turned-away segments have failed
        // all their tries long before a range is in, however slow the machine.
        constexpr std::uint64_t kSize = 32 * kMiB;
        SegmentedHarness h("perip");
        const std::string sum = h.MakeRemoteFile("limited.bin", kSize, tls ? 11 : 12);
        h.SetOptions([](FTPSegments::SOptions& options) { options.minSegmentSize = 8 * kMiB; });
        SParts parts;
        WatchParts(h, &parts);
        ASSERT_TRUE(h.Open(tls)) << h.download.TranscriptText();
        ASSERT_TRUE(h.Get("limited.bin", kSize)) << h.download.client->fError << "\n" << h.download.TranscriptText();
        EXPECT_EQ(segtest::Sha256Of(h.Local("limited.bin")), sum);
        // The parent's connection and one more are let in: of the three new
        // connections one gets through, the other two are turned away four times.
        const std::string transcript = h.download.TranscriptText();
        std::vector<int> attempts;
        for (int k = 2; k <= 4; ++k) attempts.push_back(segtest::CountLines(transcript, "<" + std::to_string(k) + "> Connecting"));
        std::sort(attempts.begin(), attempts.end());
        EXPECT_EQ(attempts, (std::vector<int>{1, 4, 4})) << transcript;
        // The two ranges of the segments turned away were fetched by the two that worked: one
        // each, or both by one when the other was slow (a loaded machine, TLS set-up).
        std::size_t taken = 0;
        std::string held;
        for (const auto& records : parts) {
            taken += records.empty() ? 0 : records.size() - 1;
            held += " " + std::to_string(records.size());
        }
        EXPECT_EQ(taken, 2u) << "runs per segment:" << held;
        EXPECT_EQ(CoveredBytes(parts), kSize);
    }
}

TEST(SegmentedLimits, ASlowRangeIsSplitByASegmentThatIsDone) {
    OSTREL_REQUIRE_SERVER("rated");
    const testsupport::ServerTurn turn("rated");
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "explicit TLS" : "plain");
        // Ranges of 16 MiB at 8 MiB/s take 2 s: the range taken over still has
        // most of its bytes to come when the others are in, even when their
        // connections took a second to set up.
        constexpr std::uint64_t kSize = 64 * kMiB;
        constexpr std::uint64_t kShare = kSize / 4;
        SegmentedHarness h("rated");
        const std::string sum = h.MakeRemoteFile("rated.bin", kSize, tls ? 21 : 22);
        // Three connections at a time: the fourth range is taken over, and
        // the segments done next split what its taker still has to fetch.
        h.SetOptions([](FTPSegments::SOptions& options) { options.minSegmentSize = kMiB; });
        SParts parts;
        WatchParts(h, &parts);
        ASSERT_TRUE(h.Open(tls)) << h.download.TranscriptText();
        ASSERT_TRUE(h.Get("rated.bin", kSize)) << h.download.client->fError << "\n" << h.download.TranscriptText();
        EXPECT_EQ(segtest::Sha256Of(h.Local("rated.bin")), sum);
        // A split shows as a run that starts inside one of the four first ranges.
        bool split = false;
        for (const auto& records : parts) {
            if (records.size() < 2) continue;
            for (std::size_t r = 1; r < records.size(); ++r) split = split || records[r].remoteStart % kShare != 0;
        }
        EXPECT_TRUE(split) << h.download.TranscriptText();
        EXPECT_EQ(CoveredBytes(parts), kSize);
    }
}

}  // namespace
