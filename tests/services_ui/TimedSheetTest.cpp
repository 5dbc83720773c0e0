// Timed sheets on the manual clock: they end themselves after 55 s, wait for
// a busy window, and stop when their window goes.
#include "services/ui/SheetRunner.h"

#include <QCheckBox>
#include <QPushButton>

#include "GuiTest.h"
#include "seams/AnswerToken.h"
#include "seams/ManualScheduler.h"
#include "core/PortComm.h"
#include "services/ui/NQuestion.h"
#include "services/ui/NQuestionOW.h"

namespace {

using std::chrono::milliseconds;
using Role = QuestionButtonRole;
// Together the two steps make 55,000 ms, so a test can look at the sheet on each side of the
// deadline.
constexpr milliseconds kJustBeforeTheEnd{54999};
constexpr milliseconds kOneTick{1};

// The runner keeps to the manual clock, so no test waits in real time. The clock is declared
// before the runner that is built on it and is therefore destroyed after it.
class TimedSheet : public guitest::GuiTest {
protected:
    // The mask is a sum of answer codes: 1 + 8 + 64 = 73 offers the answers 1, 8 and 64.
    NQuestion* Question(unsigned mask) {
        auto* question = new NQuestion(NQuestion::Form::Question, window);
        question->CreateWithString(QStringLiteral("Resume the download?"), mask, 2, false);
        return question;
    }
    seams::ManualScheduler clock;
    SheetRunner runner{clock};
    std::vector<int> answers;
    // Codes are appended, not overwritten, so a sheet that ended twice would show up as an extra
    // element. The callback captures the fixture.
    SheetRunner::DidEnd Record() {
        return [this](int code) { answers.push_back(code); };
    }
};

TEST_F(TimedSheet, EndsAfterFiftyFiveSecondsWithResumeWhenResumeIsEnabled) {
    NQuestion* question = Question(1 + 8 + 64);
    question->BeginSheet(window, runner, true, Record());
    ASSERT_TRUE(question->isVisible());
    clock.advance(kJustBeforeTheEnd);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(question->isVisible());
    clock.advance(kOneTick);
    EXPECT_EQ(answers, std::vector<int>{64});
    EXPECT_FALSE(question->isVisible());
    // The timer that fired must leave nothing behind in the runner.
    EXPECT_EQ(runner.pendingCount(), 0u);
}

TEST_F(TimedSheet, WithoutResumeTheDefaultAnswers) {
    Question(1 + 8 + 128)->BeginSheet(window, runner, true, Record());
    clock.advance(std::chrono::seconds(55));
    EXPECT_EQ(answers, std::vector<int>{1}) << "a disabled Resume does not count";
}

TEST_F(TimedSheet, TheApplyToAllBoxTurnsTheDefaultIntoItsToAllAnswer) {
    auto* sheet = new NQuestionOW(window);
    // The mask 11 offers 1, 2 and 8. With the box checked, the default 1 comes back as 4, a code
    // that is not in the mask itself.
    sheet->SetButtons(1 + 2 + 8);
    sheet->ApplyAllBox()->setChecked(true);
    runner.beginTimedSheet(sheet, window, Record());
    clock.advance(std::chrono::seconds(55));
    EXPECT_EQ(answers, std::vector<int>{4});
}

TEST_F(TimedSheet, AButtonBeforeTheEndCancelsTheTimerAndAnswersOnce) {
    NQuestion* question = Question(1 + 8);
    question->BeginSheet(window, runner, true, Record());
    clock.advance(std::chrono::seconds(10));
    question->Button(Role::No)->click();
    // The clock now stands at 70 s, past the 55 s limit, so a timer still running would have added
    // a second answer.
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(answers, std::vector<int>{8});
    EXPECT_EQ(runner.pendingCount(), 0u);
}

TEST_F(TimedSheet, ASheetForABusyWindowShowsWithinTwoSecondsOfTheOtherEndingAndItsTimeStartsThen) {
    NQuestion* first = Question(1 + 2);
    first->BeginSheet(window, runner, false, Record());
    NQuestion* second = Question(1 + 8);
    second->BeginSheet(window, runner, true, Record());
    EXPECT_FALSE(second->isVisible());
    clock.advance(std::chrono::seconds(30));
    EXPECT_FALSE(second->isVisible()) << "waits while the window shows its sheet";
    first->Button(Role::Cancel)->click();
    clock.advance(milliseconds(1000));
    ASSERT_TRUE(second->isVisible());
    // The second sheet came up at 31 s, so its answer is due at 31 + 55 = 86 s, not 55 s after
    // BeginSheet.
    clock.advance(kJustBeforeTheEnd);
    EXPECT_EQ(answers, std::vector<int>{2});
    clock.advance(kOneTick);
    EXPECT_EQ(answers, (std::vector<int>{2, 1}));
}

TEST_F(TimedSheet, ClosingTheWindowCancelsAWaitingSheetWhoseTokenThenAnswersCancel) {
    Question(1)->BeginSheet(window, runner, false, Record());
    std::vector<unsigned> written;
    // QPointer turns null when the sheet is deleted, which lets the test see the release without
    // touching freed memory.
    QPointer<NQuestion> waiting = Question(1 + 8);
    {
        // The inner scope drops the test's own hold on the token. After it the sheet's callback
        // holds the token, and discarding that callback unanswered writes Cancel.
        auto token = seams::AnswerToken::WithWriter(
            [&](unsigned code, const QByteArray&) { written.push_back(code); });
        waiting->BeginSheet(window, runner, true, [token](int code) { token->answer(unsigned(code)); });
    }
    runner.stopTimedSheetsForWindow(window);
    EXPECT_EQ(runner.pendingCount(), 0u);
    clock.advance(std::chrono::seconds(120));
    guitest::Settle();
    EXPECT_TRUE(waiting.isNull()) << "the sheet that never showed is released";
    EXPECT_EQ(written, std::vector<unsigned>{kAnswerCancel});
}

TEST_F(TimedSheet, EndingAPlainSheetThroughTheRunnerSimplyEndsIt) {
    NQuestion* question = Question(1 + 2);
    question->BeginSheet(window, runner, false, Record());
    runner.endSheet(question, 2);
    EXPECT_EQ(answers, std::vector<int>{2});
    EXPECT_FALSE(runner.hasAttachedSheet(window));
}

}  // namespace
