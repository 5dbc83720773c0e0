// The row's state machine, the totals, the stop menu and
// the question table, by tables.
#include <gtest/gtest.h>

#include "engine/FtpErrors.h"
#include "window/QuestionRules.h"
#include "queue/NMTMRow.h"
#include "queue/QueueTexts.h"
#include "queue/QueueTotals.h"
#include "queue/RowStates.h"
#include "queue/StopMenu.h"
#include "seams/Strings.h"

namespace {

// Every (old, requested) pair: what SetState answers and the state after.
TEST(RowStateChange, EveryPair) {
    // The bounds are plain state numbers, so a state numbered above 9 is not covered until both
    // loops are widened.
    for (int from = 0; from <= 9; ++from) {
        for (int to = 0; to <= 9; ++to) {
            // The expectations below print only values, so this trace is what tells which of the
            // hundred pairs failed.
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            const SRowStateChange change = RowStateChange(from, to);
            // By default a request is granted: the row takes the new state and the answer is true.
            // The branches carve out the exceptions, and their order counts. The equal pair must
            // come first, or stopped to stopped would fall into the next branch and expect the
            // answer true.
            int expected = to;
            bool answer = true;
            if (from == to) {
                expected = from;
                answer = false;
            } else if (from == kRowStopped) {
                // Only aborted, failed and a restart's waiting leave "stopped".
                if (to != kRowAborted && to != kRowFailed && to != kRowWaiting) expected = kRowStopped;
            } else if ((from == kRowFinished || from == kRowAborted || from == kRowFailed) &&
                       (to == kRowStopped || (to >= kRowConnecting && to <= kRowCounting))) {
                // An ended row only restarts or ends otherwise: never runs again by itself.
                expected = from;
            } else if ((from == kRowQuestion || from == kRowQuestion2) && to == kRowFinished) {
                // A row that is still asking cannot finish, so the request is accepted but turned
                // into an abort, and this counts as a change.
                expected = kRowAborted;
            }
            EXPECT_EQ(change.state, expected);
            // The answer is false only when the row already has the requested state. A refused
            // move still answers true: stopped to finished gives state stopped, answer true,
            // changed false. Code that must know whether the row moved has to read changed.
            EXPECT_EQ(change.answer, answer);
            EXPECT_EQ(change.changed, from != to && expected != from);
        }
    }
}

// Sets only the four fields the totals need. Time and rate keep the defaults of SRowFigures unless
// a test sets them afterwards.
SRowFigures Figures(int state, bool inProgress = true, std::uint64_t size = 0, std::uint64_t done = 0) {
    SRowFigures row;
    row.state = state;
    row.currProgress = inProgress;
    row.size = size;
    row.currentSize = done;
    return row;
}

// A stopped row says so while its connection ends and after; a skipped one
// says it was skipped, with the item's size.
TEST(RowStatusText, StoppedAndSkippedRowsSayWhatHappened) {
    // The expected texts show this size as 1 MB, so the units step by 1024.
    constexpr std::uint64_t kMegabyte = 1048576;
    const struct {
        int state;
        bool skipped;
        const char* text;
    } cases[] = {
        {kRowStopped, false, "Stopped - 0 B of 1 MB"},
        {kRowAborted, false, "Stopped - 0 B of 1 MB"},
        {kRowAborted, true, "Skipped - 1 MB"},
    };
    for (const auto& c : cases) {
        NMTMRow row(kRowDownload, QStringLiteral("big.bin"), kMegabyte, false, nullptr);
        row.SetState(kRowConnecting);
        // The mark is set before the row ends, since the final state alone cannot tell a skip from
        // a stop: both of the last two cases end as kRowAborted and differ only in this flag.
        row.SetSkipped(c.skipped);
        row.SetState(c.state);
        EXPECT_EQ(RowStatusText(row, seams::DefaultStrings()).toStdString(), c.text) << c.state << c.skipped;
    }
    // A restart forgets the skip.
    NMTMRow row(kRowUpload, QStringLiteral("big.bin"), kMegabyte, false, nullptr);
    row.SetSkipped(true);
    row.SetState(kRowAborted);
    row.SetState(kRowWaiting);
    EXPECT_FALSE(row.iSkipped());
}

TEST(QueueTotals, CountsEveryStateAsDescribed) {
    // The sizes all differ, so a row wrongly added or left out shows in the sums. The question row
    // is the only one with currProgress false, and its 700 and 5 must appear in no byte total.
    const std::vector<SRowFigures> rows = {
        Figures(kRowWaiting, true, 100, 0),   Figures(kRowTransferring, true, 200, 50),
        Figures(kRowCounting, true, 300, 70), Figures(kRowFinished, true, 400, 10),
        Figures(kRowFailed, true, 500, 20),   Figures(kRowAborted, true, 600, 30),
        Figures(kRowQuestion, false, 700, 5), Figures(kRowStopped, true, 800, 40),
    };
    const QueueTotals totals = CountTotals(rows);
    EXPECT_EQ(totals[kTotalUnfinished], 4u);  // 0, 4, 5, 2
    EXPECT_EQ(totals[kTotalInProgress], 7u);
    EXPECT_EQ(totals[kTotalBytesAll], 100u + 200 + 300 + 400 + 500 + 600 + 800);
    // Rows that ended or stopped count with their full size here, whatever they really moved, so
    // the done share can reach the whole: 2420 of 2900 in this case.
    EXPECT_EQ(totals[kTotalBytesDone], 50u + 70 + 400 + 500 + 600 + 800);
    // This total keeps to what was moved for the failed, aborted and stopped rows (20, 30, 40),
    // while the finished row counts its full 400 and not its recorded 10. The sum is 610.
    EXPECT_EQ(totals[kTotalTransferred], 50u + 70 + 400 + 20 + 30 + 40);
    EXPECT_EQ(totals[kTotalFailed], 1u);
}

TEST(QueueTotals, MainStateAndBadge) {
    struct {
        bool unfinished, failed;
        EMainState state;
    } const cases[] = {{false, false, kQueueIdle}, {true, false, kQueueBusy},
                       {false, true, kQueueIdleErrors}, {true, true, kQueueBusyErrors}};
    for (const auto& c : cases) EXPECT_EQ(MainStateFor(c.unfinished, c.failed), c.state);
    EXPECT_EQ(BadgeText(0), QString());
    EXPECT_EQ(BadgeText(12), QStringLiteral("12"));
}

TEST(QueueTotals, StatusAddsTwoSecondsPerRowNotMoving) {
    std::vector<SRowFigures> rows = {Figures(kRowWaiting), Figures(kRowConnecting), Figures(kRowTransferring),
                                     Figures(kRowQuestion)};
    rows[2].time = 40;
    rows[2].rate = 100;
    // A negative rate must be left out of the sum: the total stays 100, not 99.
    rows[1].rate = -1;
    const SQueueStatus status = CountStatus(rows);
    // The waiting, connecting and question rows each add the extra time; only the transferring row
    // adds none.
    EXPECT_EQ(status.extraSeconds, 3 * kExtraSecondsPerWaitingRow);
    EXPECT_EQ(status.longestTime, 40);
    EXPECT_EQ(status.rateSum, 100u);
    EXPECT_EQ(status.pending, 1);
}

// While a question waits no time left is shown: the transfer stands still.
TEST(QueueTotals, NoTimeLeftIsShownWhileAQuestionWaits) {
    std::vector<SRowFigures> rows = {Figures(kRowTransferring), Figures(kRowQuestion)};
    // Row 0 keeps this time in both halves and only the state of row 1 changes, so the question
    // alone accounts for the empty text.
    rows[0].time = 40;
    const SQueueStatus asking = CountStatus(rows);
    EXPECT_TRUE(StatusTexts(asking, seams::DefaultStrings()).timeLeft.isEmpty());
    rows[1].state = kRowTransferring;
    const SQueueStatus moving = CountStatus(rows);
    EXPECT_FALSE(StatusTexts(moving, seams::DefaultStrings()).timeLeft.isEmpty());
}

TEST(StopMenu, TwentyFiveRowsListTwentyOneAndMore) {
    std::vector<QString> names;
    std::vector<int> states;
    for (int i = 0; i < 25; ++i) {
        names.push_back(QString::number(i));
        states.push_back(i == 3 ? kRowConnecting : kRowWaiting);  // connecting rows are not listed
    }
    const auto menu = BuildStopMenu(names, states, "Stop all");
    // One entry for stopping all, one separator, the capped rows and the closing "..." entry. It
    // is an assertion that ends the test, because the lines below index into the menu.
    ASSERT_EQ(menu.size(), 2u + kStopMenuRows + 1);
    EXPECT_EQ(menu[0].kind, SStopMenuItem::kStopAll);
    EXPECT_EQ(menu[0].tag, kStopTag);
    EXPECT_EQ(menu[1].kind, SStopMenuItem::kSeparator);
    EXPECT_EQ(menu[2].row, 0);
    // The row field holds the queue index, not the menu position. Up to row 2 the position is the
    // index plus 2; after the skipped row it is the index plus 1.
    EXPECT_EQ(menu[5].row, 4);  // row 3 skipped
    EXPECT_EQ(menu.back().kind, SStopMenuItem::kMore);
    EXPECT_EQ(menu.back().title, QStringLiteral("..."));
}

TEST(StopMenu, OneRowHasNoStopAll) {
    // The finished row is not listed, which leaves one row to stop. The menu then drops both the
    // stop-all entry and the separator, and the row itself carries kStopTag, so kind is what tells
    // the two entries apart.
    const auto menu = BuildStopMenu({"a", "b"}, {kRowTransferring, kRowFinished}, "Stop all");
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0].kind, SStopMenuItem::kRow);
    EXPECT_EQ(menu[0].title, QStringLiteral("a"));
    EXPECT_EQ(menu[0].tag, kStopTag);
}

// A queue row's questions, read from the one question table.
TEST(QuestionHandling, FixedTable) {
    using window::EQuestionAction;
    struct {
        int code;
        EQuestionAction action;
        // Entries that name no answer expect Cancel, which matters for the last three codes of the
        // table.
        unsigned answer = window::kAnswerCancel;
    } const cases[] = {
        {FtpNoErr, EQuestionAction::kAnswer, window::kAnswerOK},
        {FtpFileFound, EQuestionAction::kAnswer, window::kAnswerOK},
        {FtpBBEReady, EQuestionAction::kAnswer, window::kAnswerOK},
        {FtpSetInfo, EQuestionAction::kAnswer, window::kAnswerOK},
        {FtpFileIncompl, EQuestionAction::kAnswer, window::kAnswerOK},
        {FtpSftpIntro, EQuestionAction::kAnswer, window::kAnswerOK},
        {FtpSavePxM, EQuestionAction::kAnswer, window::kAnswerOK},
        {FtpReplyErr, EQuestionAction::kReplyError},
        {FtpDirExistErr, EQuestionAction::kItemExists},
        {FtpFileExistErr, EQuestionAction::kItemExists},
        {FtpSetSize, EQuestionAction::kSetSize, window::kAnswerOK},
        {FtpSetSize2, EQuestionAction::kSetSize, window::kAnswerOK},
        {FtpGetCLT, EQuestionAction::kItemName},
        // No upload-details sheet behind the queue.
        {FtpAborArr, EQuestionAction::kAnswer},
        {FtpRecvErr, EQuestionAction::kAnswer},
        {FtpAbortErr, EQuestionAction::kAnswer},
    };
    for (const auto& c : cases) {
        const window::SQuestionRule rule = window::QuestionRuleFor(window::EAsker::kQueueRow, c.code);
        EXPECT_EQ(rule.action, c.action) << c.code;
        // Only these two actions have their answer compared. For the others the Cancel in the
        // table is just the default and says nothing about the rule.
        if (c.action == EQuestionAction::kAnswer || c.action == EQuestionAction::kSetSize) {
            EXPECT_EQ(rule.answer, c.answer) << c.code;
        }
    }
}

}  // namespace
