// The one decision about an item the destination holds already: every answer,
// with and without a "to all" answer of the batch, on an item that can be
// continued and on one that cannot.
#include <gtest/gtest.h>

#include "core/ExistingItem.h"
#include "core/PortComm.h"

namespace {

using existing::EAction;

constexpr std::uint64_t kExisting = 4096;

struct SCase {
    const char* what;
    bool resumable;
    unsigned answer;
    unsigned remembered;
    EAction action;
    std::uint64_t offset;
    bool ownPartOnly = false;
};

const SCase kCases[] = {
    {"NotAskedYet", true, 0, 0, EAction::kAsk, 0},
    {"Replace", true, kAnswerYes, 0, EAction::kReplace, 0},
    {"ReplaceToAll", true, kAnswerYesToAll, 0, EAction::kReplace, 0},
    {"Skip", true, kAnswerNo, 0, EAction::kSkip, 0},
    {"SkipToAll", true, kAnswerNoToAll, 0, EAction::kSkip, 0},
    {"Resume", true, kAnswerResume, 0, EAction::kResume, kExisting},
    {"ResumeToAll", true, kAnswerResumeAll, 0, EAction::kResume, kExisting},
    {"ResumeOfAnItemThatCannotGoOnSendsItWhole", false, kAnswerResume, 0, EAction::kReplace, 0},
    {"NewName", true, kAnswerNewName, 0, EAction::kNewName, 0},
    {"Cancel", true, kAnswerCancel, 0, EAction::kCancel, 0},
    {"AnAnswerNoButtonGivesCancels", true, 32, 0, EAction::kCancel, 0},
    // The batch's "to all" stands before anything asked.
    {"BatchReplacesWithoutAsking", true, 0, kAnswerYesToAll, EAction::kReplace, 0},
    {"BatchSkipsWithoutAsking", true, 0, kAnswerNoToAll, EAction::kSkip, 0},
    {"BatchResumes", true, 0, kAnswerResumeAll, EAction::kResume, kExisting},
    {"BatchResumeOfAnItemThatCannotGoOnAsks", false, 0, kAnswerResumeAll, EAction::kAsk, 0},
    {"BatchSkipOverridesAnAnswer", true, kAnswerYes, kAnswerNoToAll, EAction::kSkip, 0},
    {"AnAnswerForOneItemIsNoBatchAnswer", true, 0, kAnswerYes, EAction::kAsk, 0},
    // Only the part an earlier copy of ours left lies there.
    {"OwnPartThatCannotGoOnIsReplacedUnasked", false, 0, 0, EAction::kReplace, 0, true},
    {"OwnPartThatCannotGoOnIsReplacedPastABatchSkip", false, 0, kAnswerNoToAll, EAction::kReplace, 0, true},
    {"OwnPartThatCanGoOnIsAsked", true, 0, 0, EAction::kAsk, 0, true},
    {"OwnPartThatCanGoOnResumesForTheBatch", true, 0, kAnswerResumeAll, EAction::kResume, kExisting, true},
    {"OwnPartThatCanGoOnIsSkippedForTheBatch", true, 0, kAnswerNoToAll, EAction::kSkip, 0, true},
};

class ExistingItemDecision : public ::testing::TestWithParam<SCase> {};

TEST_P(ExistingItemDecision, GivesTheActionAndWhereTheCopyStarts) {
    const SCase& c = GetParam();
    const existing::SDecision decision = existing::Decide({c.resumable, kExisting, c.ownPartOnly}, c.answer, c.remembered);
    EXPECT_EQ(decision.action, c.action);
    EXPECT_EQ(decision.offset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistingItemDecision, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& info) { return std::string(info.param.what); });

// Resume is offered only where it can act: the destination goes on writing at
// an offset, the source reads from one, the copy keeps the byte count and the
// held file is shorter.
struct SResumeCase {
    const char* what;
    existing::SResumeNeeds needs;
    bool offered;
};

const SResumeCase kResumeCases[] = {
    {"AShorterFileOnADestinationThatContinues", {true, true, true, 10, 20}, true},
    {"ADestinationThatWritesWholeFilesOnly", {true, false, true, 10, 20}, false},
    {"ASourceThatReadsWholeFilesOnly", {true, true, false, 10, 20}, false},
    {"ATextCopyChangesTheByteCount", {false, true, true, 10, 20}, false},
    {"AFileAsLongAsTheSource", {true, true, true, 20, 20}, false},
    {"AFileLongerThanTheSource", {true, true, true, 30, 20}, false},
};

class ResumeOffer : public ::testing::TestWithParam<SResumeCase> {};

TEST_P(ResumeOffer, OnlyWhereTheButtonCanAct) {
    EXPECT_EQ(existing::MayResume(GetParam().needs), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeOffer, ::testing::ValuesIn(kResumeCases),
                         [](const ::testing::TestParamInfo<SResumeCase>& info) { return std::string(info.param.what); });

TEST(ExistingItemBatch, RemembersOnlyToAllAnswersUntilForgotten) {
    existing::CBatchAnswer batch;
    EXPECT_EQ(batch.Remembered(), 0u);
    batch.Note(kAnswerYes);
    batch.Note(kAnswerNewName);
    EXPECT_EQ(batch.Remembered(), 0u) << "an answer about one item held for the next";
    batch.Note(kAnswerNoToAll);
    EXPECT_EQ(batch.Remembered(), unsigned{kAnswerNoToAll});
    batch.Forget();
    EXPECT_EQ(batch.Remembered(), 0u);
}

}  // namespace
