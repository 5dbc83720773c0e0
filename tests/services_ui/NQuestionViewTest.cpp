// The question and error sheets as the user sees them.
#include "services/ui/NQuestion.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "GuiTest.h"
#include "seams/ManualScheduler.h"
#include "services/ui/SheetRunner.h"
#include "services/ui/logic/QuestionLabels.h"

namespace {

using Role = QuestionButtonRole;

// Puts a runner driven by a manual clock in place of the shared one, so that waiting sheets and
// delayed releases happen when a test moves the time on.
class NQuestionView : public guitest::GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        runner = std::make_unique<SheetRunner>(clock);
        SheetRunner::SetSharedForTesting(runner.get());
    }
    // The order matters: the shared pointer is cleared first, then the base deletes the window
    // with its sheets while the runner still exists, and the runner goes last.
    void TearDown() override {
        SheetRunner::SetSharedForTesting(nullptr);
        GuiTest::TearDown();
        runner.reset();
    }
    // The runner is built on a reference to this clock, so the clock is declared first and
    // destroyed last.
    seams::ManualScheduler clock;
    std::unique_ptr<SheetRunner> runner;
};

// The sheet returns at once and reports through the callback with the bit of the pressed button.
// The mask 0xFF has all eight low bits set, which enables every button in the list below.
TEST_F(NQuestionView, EveryButtonReadsItsEnglishTextAndAnswersItsBit) {
    // No button answers -1, so this start value shows whether the callback ran at all.
    int answer = -1;
    const QString message = QStringLiteral("The file \u201creport.pdf\u201d already exists on the server. Replace it?");
    NQuestion* question = NQuestion::ShowSheet(message, 0xFF, 2, window, [&](int code) { answer = code; });
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    EXPECT_TRUE(runner->hasAttachedSheet(window));
    struct Expected {
        Role role;
        const char* text;
        bool enabled;
    };
    for (const Expected& e : {Expected{Role::Yes, "Yes", true}, Expected{Role::No, "No", true},
                              Expected{Role::Cancel, "Cancel", true}, Expected{Role::YesToAll, "Yes to All", true},
                              Expected{Role::NoToAll, "No to All", true}, Expected{Role::Resume, "Resume", true}}) {
        QPushButton* button = question->Button(e.role);
        ASSERT_NE(button, nullptr) << e.text;
        EXPECT_EQ(button->text().toStdString(), e.text);
        EXPECT_EQ(button->isEnabled(), e.enabled) << e.text;
    }
    guitest::Screenshot(question, QStringLiteral("question-every-button"));
    QTest::mouseClick(question->Button(Role::NoToAll), Qt::LeftButton);
    EXPECT_EQ(answer, 16);
    // Answering must free the window straight away, without the clock moving, so that another
    // sheet can take it.
    EXPECT_FALSE(runner->hasAttachedSheet(window));
}

// The mask is 161: it shows Yes, a Browse button in the place of No, and a Resume that can be seen
// but not pressed. Bit 2 is not in it, so there is no Cancel button.
TEST_F(NQuestionView, BrowseAnswersEightAndResumeWithoutItsBitIsDisabled) {
    int answer = -1;
    NQuestion* question = NQuestion::ShowSheet(QStringLiteral("Choose"), 1 + 32 + 128, 1, window,
                                               [&](int code) { answer = code; });
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->IsBrowse());
    EXPECT_EQ(question->Button(Role::No)->text(), "Browse…");
    EXPECT_FALSE(question->Button(Role::Resume)->isEnabled());
    EXPECT_EQ(question->Button(Role::Cancel), nullptr);
    question->Button(Role::No)->click();
    // Browse takes over No's place and also its answer, so a caller tells the two apart by the
    // mask it passed in.
    EXPECT_EQ(answer, 8);
}

// A plain QDialog ends with 0 on Escape, which is no button's bit. With mask 3 Escape has to
// answer 2 for Cancel, and with mask 1, which has no Cancel, it answers 1.
TEST_F(NQuestionView, EscapeAnswersCancelAndNeverTheZeroOfAPlainDialog) {
    int answer = -1;
    NQuestion* question = NQuestion::ShowSheet(QStringLiteral("Go on?"), 3, 2, window, [&](int code) { answer = code; });
    QTest::keyClick(question, Qt::Key_Escape);
    EXPECT_EQ(answer, 2);
    question = NQuestion::ShowSheet(QStringLiteral("Notice"), 1, 1, window, [&](int code) { answer = code; });
    QTest::keyClick(question, Qt::Key_Escape);
    EXPECT_EQ(answer, 1);
}

// Without a text or a key the sheet forms return null, attach nothing to the window and leave the
// callback uncalled, so a caller must not wait for an answer. The modal forms have to return
// something and give 2 at once.
TEST_F(NQuestionView, AMissingMessageShowsNothingOrAnswersCancel) {
    bool called = false;
    EXPECT_EQ(NQuestion::ShowSheet(std::nullopt, 3, 2, window, [&](int) { called = true; }), nullptr);
    EXPECT_EQ(NQuestion::ShowCheckSheet(nullptr, 3, nullptr, 2, false, window, {}), nullptr);
    EXPECT_EQ(NQuestion::ShowErrorSheet(std::nullopt, "ErrTitle", window), nullptr);
    EXPECT_FALSE(runner->hasAttachedSheet(window));
    EXPECT_FALSE(called);
    EXPECT_EQ(NQuestion::ShowQuest(std::nullopt, 3, 2), 2);
    EXPECT_EQ(NQuestion::ShowQuestFromRes(nullptr, 3, nullptr, 2), 2);
}

// ShowQuestFromRes does not return until a button is pressed. The press is therefore queued
// beforehand with a zero timer, which fires inside the modal loop and finds the question as the
// active modal widget.
TEST_F(NQuestionView, TheModalFormReturnsThePressedButtonsAnswer) {
    // Pressed from inside the modal loop as soon as it runs.
    QTimer::singleShot(0, [] {
        auto* question = qobject_cast<NQuestion*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        question->Button(Role::No)->click();
    });
    const QString param = QStringLiteral("ftp.example.org");
    // The mask 1 + 8 offers Yes and No, and No answers its own bit 8. The default passed here is
    // 0, so the result cannot be mistaken for it.
    EXPECT_EQ(NQuestion::ShowQuestFromRes("FtpConnErr", 1 + 8, &param, 0), 8);
}

// The replacement labels are shared state that the next question uses up. Mask 31 is 1 + 2 + 4 + 8
// + 16, which brings up the two "All" buttons as well, so both kinds of label can be compared.
TEST_F(NQuestionView, TemporaryLabelsLastOneSheet) {
    QuestionLabels::SetButtonsTextTemp("BtnOver", "BtnSkip", "BtnOverAll", "BtnSkipAll");
    NQuestion* first = NQuestion::ShowSheet(QStringLiteral("Exists"), 31, 2, window);
    EXPECT_EQ(first->Button(Role::Yes)->text(), "Replace");
    EXPECT_EQ(first->Button(Role::NoToAll)->text(), "Skip All");
    // The first sheet must end before the second is shown, or the second would have to wait for
    // the window.
    first->Button(Role::Cancel)->click();
    NQuestion* second = NQuestion::ShowSheet(QStringLiteral("Again"), 31, 2, window);
    EXPECT_EQ(second->Button(Role::Yes)->text(), "Yes");
    EXPECT_EQ(second->Button(Role::NoToAll)->text(), "No to All");
    second->Button(Role::Cancel)->click();
}

// A window carries one sheet at a time. A further question is built and returned straight away but
// stays hidden until the earlier one has ended.
TEST_F(NQuestionView, TheCheckSheetHandsBackItsBoxAndWaitsForABusyWindow) {
    NQuestion* busy = NQuestion::ShowSheet(QStringLiteral("First"), 1, 1, window);
    int answer = -1;
    bool checked = false;
    const QString name = QStringLiteral("a.txt");
    // Mask 3 gives Yes and Cancel, the name fills the text's placeholder, 2 is the default and
    // true ticks the box at the start.
    NQuestion* question = NQuestion::ShowCheckSheet("FtpConnErr", 3, &name, 2, true, window,
                                                    [&](int code, bool box) {
                                                        answer = code;
                                                        checked = box;
                                                    });
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(question->isVisible()) << "the window's sheet comes first";
    busy->Button(Role::Yes)->click();
    // Ending the first sheet is not enough by itself here: the runner goes by the manual clock, so
    // time has to move before the waiting question is expected.
    clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(question->isVisible());
    EXPECT_TRUE(question->Message().contains(name));
    auto* box = question->findChild<QCheckBox*>(QStringLiteral("iCheck"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // The box starts ticked, so this click clears it. The callback must report the box as it
    // stands at the answer, not as it was passed in.
    box->click();
    question->Button(Role::Yes)->click();
    EXPECT_EQ(answer, 1);
    EXPECT_FALSE(checked);
}

// The key supplies the headline, which is what Message() returns, while the error itself goes into
// a separate read-only text field. The one button has the Yes role, though it reads "OK", and
// answers 1.
TEST_F(NQuestionView, TheErrorSheetShowsTitleTextAndTheStopIcon) {
    int answer = -1;
    const QString error = QStringLiteral(
        "550 /pub/incoming/report.pdf: Permission denied.\n\nThe server refused to store the file. "
        "Check that your account may write into this folder, or choose another folder.");
    NQuestion* sheet = NQuestion::ShowErrorSheet(error, "FtpLogErr", window, [&](int code) { answer = code; });
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Message(), "The log-in failed.");
    auto* text = sheet->findChild<QPlainTextEdit*>(QStringLiteral("iErrorMsg"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), error);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_FALSE(sheet->IconLabel()->pixmap().isNull());
    EXPECT_EQ(sheet->Button(Role::Yes)->text(), "OK");
    guitest::Screenshot(sheet, QStringLiteral("error-sheet"));
    sheet->Button(Role::Yes)->click();
    EXPECT_EQ(answer, 1);
}

// The delay keeps a finished sheet alive while its own click handler is still returning. At 499 ms
// it has to exist, and one more millisecond makes 500 and releases it.
TEST_F(NQuestionView, SheetsAreReleasedHalfASecondAfterTheyEnd) {
    // QPointer turns null when the object is deleted, so it can be asked about the sheet after its
    // end, where a plain pointer would dangle.
    QPointer<NQuestion> question = NQuestion::ShowSheet(QStringLiteral("Bye"), 1, 1, window);
    question->Button(Role::Yes)->click();
    clock.advance(std::chrono::milliseconds(499));
    // Deferred deletes run here. Without it the sheet would survive simply because no event was
    // handled, and the check would prove nothing.
    guitest::Settle();
    EXPECT_FALSE(question.isNull());
    clock.advance(std::chrono::milliseconds(1));
    guitest::Settle();
    EXPECT_TRUE(question.isNull());
}

}  // namespace
