// The one reader of the progress word, over the single-item and the job form.
#include <gtest/gtest.h>

#include "core/PortComm.h"
#include "core/ProgressWord.h"

namespace {

constexpr int kNoRate = -2;  // the case expects no rate at all

struct SWordCase {
    const char* name;
    unsigned message;
    std::uint32_t word;
    std::optional<std::uint32_t> rate;
    int percent;
    bool job;
    int seconds;
    std::int64_t rateOut;  // kNoRate: none
};

class ProgressWordTable : public testing::TestWithParam<SWordCase> {};

TEST_P(ProgressWordTable, ReadsTheWord) {
    const SWordCase& c = GetParam();
    const SProgressReading reading = ReadProgressWord(c.message, c.word, c.rate);
    EXPECT_EQ(reading.percent, c.percent);
    if (reading.percent != kUnknown) {
        EXPECT_EQ(reading.jobPercent, c.job);
    }
    EXPECT_EQ(reading.seconds, c.seconds);
    if (c.rateOut == kNoRate) {
        EXPECT_FALSE(reading.rate.has_value());
    } else {
        ASSERT_TRUE(reading.rate.has_value());
        EXPECT_EQ(std::int64_t(*reading.rate), c.rateOut);
    }
}

using PortProgress::WordA;
using PortProgress::WordB;
using PortProgress::WordC;

INSTANTIATE_TEST_SUITE_P(
    Words, ProgressWordTable,
    testing::Values(
        // The single-item form as the engine writes it: the item's percent, bits 8 to 15 empty.
        SWordCase{"ItemWord", kMsgProgress, WordA(30, 50), std::nullopt, 50, false, 30, kNoRate},
        SWordCase{"ItemWordWithRate", kMsgProgressRate, WordA(30, 1), 4096u, 1, false, 30, 4096},
        SWordCase{"ItemWordDone", kMsgProgress, WordA(0, 100), std::nullopt, 100, false, 0, kNoRate},
        // The job form: the job's percent, not the item's.
        SWordCase{"JobWord", kMsgJobProgress, WordB(30, 40, 50), std::nullopt, 40, true, 30, kNoRate},
        SWordCase{"JobWordWithRate", kMsgJobProgressRate, WordB(12, 40, 50), 2048u, 40, true, 12, 2048},
        SWordCase{"JobNotCounted", kMsgJobProgress, WordB(30, 0xFF, 50), std::nullopt, kUnknown, true, 30,
                  kNoRate},
        // Seconds unknown: 5, 6 and 8 know neither seconds nor rate.
        SWordCase{"ItemNoSeconds", kMsgProgress, WordA(0xFFFF, 50), 999u, 50, false, kUnknown, kNoRate},
        SWordCase{"JobNoSeconds", kMsgJobProgressRate, WordB(0xFFFF, 40, 50), 999u, 40, true, kUnknown, kNoRate},
        // Message 7 takes the rate and keeps 0xFFFF seconds as they stand; a link's marker passes through.
        SWordCase{"RateKeepsSeconds", kMsgProgressRate, WordA(0xFFFF, 50), 0xFFFFFFFEu, 50, false, 0xFFFF,
                  0xFFFFFFFEll},
        SWordCase{"RateWordMissing", kMsgProgressRate, WordA(5, 50), std::nullopt, 50, false, 5, kNoRate},
        // All-ones low bits: no percent in either form.
        SWordCase{"NoPercents", kMsgProgress, WordC(30), std::nullopt, kUnknown, false, 30, kNoRate},
        SWordCase{"NoPercentsJob", kMsgJobProgress, WordC(30), std::nullopt, kUnknown, true, 30, kNoRate},
        SWordCase{"Nothing", kMsgProgress, 0xFFFFFFFFu, std::nullopt, kUnknown, false, kUnknown, kNoRate}),
    [](const testing::TestParamInfo<SWordCase>& info) { return std::string(info.param.name); });

TEST(ProgressWord, BothUnknownChangesNothing) {
    EXPECT_FALSE(ReadProgressWord(kMsgProgress, 0xFFFFFFFFu, std::nullopt).changesSomething());
    EXPECT_TRUE(ReadProgressWord(kMsgProgressRate, 0xFFFFFFFFu, 0u).changesSomething());
}

}  // namespace
