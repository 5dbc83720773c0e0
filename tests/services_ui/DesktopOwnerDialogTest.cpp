// The desktop owner's dialog with a scripted password check: a refused
// password may be typed again, three refusals or an unavailable check end
// it unauthorised, Cancel asks nothing, and the typed text reaches the check.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <mutex>
#include <vector>

#include "GuiTest.h"
#include "seams/SheetRequest.h"
#include "seams/Strings.h"
#include "services/ui/DesktopOwnerDialog.h"
#include "support/WaitFor.h"

namespace {

// The check handed to a dialog writes to this fixture from a worker, so the fixture's members have
// to outlive the dialogs. They do, because the dialogs are locals of the test bodies.
class DesktopOwnerDialogTest : public guitest::GuiTest {
protected:
    // Answers from the script in order; records what it was asked.
    PasswordCheck Scripted(std::vector<EPasswordCheck> answers) {
        // Replaces the script but leaves asked alone. A test that scripts a second dialog has to
        // clear asked first, or the answers would be read from the wrong place.
        script = std::move(answers);
        return [this](const std::string& user, const std::string& password) {
            std::lock_guard<std::mutex> lock(mutex);
            asked.push_back({user, password});
            // The question is recorded before the answer is picked, so the first call sees a size
            // of 1 and takes answer 0. at() throws if the dialog asks more often than the script
            // foresees.
            return script.at(asked.size() - 1);
        };
    }
    // Types the password, presses OK and waits for the worker's verdict.
    bool Submit(DesktopOwnerDialog& dialog, const QString& password) {
        // The spy is created before the click so that a quick verdict is not missed. It is new for
        // each submission, hence a count of 1 means this one.
        QSignalSpy verdicts(&dialog, &DesktopOwnerDialog::checked);
        QTest::keyClicks(dialog.PasswordField(), password);
        QTest::mouseClick(dialog.findChild<QPushButton*>("BtnOK"), Qt::LeftButton);
        // Waiting has to keep events moving, because the dialog lives on this thread and could not
        // react to the worker's verdict while the thread was blocked.
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return verdicts.count() == 1;
        }, 20.0);
    }

    // Guards asked and the reading of script inside the check, which runs away from the test's own
    // thread.
    std::mutex mutex;
    std::vector<EPasswordCheck> script;
    std::vector<std::pair<std::string, std::string>> asked;
};

TEST_F(DesktopOwnerDialogTest, ARefusedPasswordMayBeTypedAgainAndTheRightOneAuthorizes) {
    DesktopOwnerDialog dialog("alice", Scripted({EPasswordCheck::kRefused, EPasswordCheck::kAccepted}), window,
                              &seams::DefaultStrings());
    // open() returns at once, unlike exec(), so the test can go on to type and click.
    dialog.open();
    guitest::Screenshot(&dialog, QStringLiteral("desktop-owner-dialog"));
    ASSERT_TRUE(Submit(dialog, QStringLiteral("wrong")));
    EXPECT_TRUE(dialog.isVisible()) << "asks again";
    EXPECT_EQ(dialog.Notice()->text(), seams::DefaultStrings().Localized("AuthOwnerWrong"));
    EXPECT_TRUE(dialog.PasswordField()->text().isEmpty()) << "the typed password does not stay in the field";
    EXPECT_TRUE(dialog.PasswordField()->isEnabled());
    guitest::Screenshot(&dialog, QStringLiteral("desktop-owner-dialog-refused"));
    ASSERT_TRUE(Submit(dialog, QStringLiteral("right")));
    EXPECT_TRUE(dialog.Authorized());
    EXPECT_EQ(dialog.result(), seams::kSheetOK);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (std::pair<std::string, std::string>{"alice", "wrong"}));
    // The second password arrives as "right" alone. Had the first text stayed in the field, the
    // check would have been asked about "wrongright".
    EXPECT_EQ(asked[1], (std::pair<std::string, std::string>{"alice", "right"}));
}

TEST_F(DesktopOwnerDialogTest, ThreeRefusalsOrAnUnavailableCheckEndUnauthorized) {
    {
        DesktopOwnerDialog dialog("alice", Scripted({EPasswordCheck::kRefused, EPasswordCheck::kRefused,
                                                     EPasswordCheck::kRefused}),
                                  window, &seams::DefaultStrings());
        dialog.open();
        // The loop follows kAttempts while the script holds three refusals. Raising the constant
        // calls for a longer script, as a fourth question would run past its end.
        for (int i = 0; i < DesktopOwnerCheck::kAttempts; ++i) ASSERT_TRUE(Submit(dialog, QStringLiteral("no")));
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.Authorized());
        EXPECT_EQ(dialog.result(), seams::kSheetCancel);
    }
    // The first dialog is gone by now, thanks to its own scope. Emptying the record makes the next
    // question take answer 0 of the new script.
    asked.clear();
    DesktopOwnerDialog dialog("alice", Scripted({EPasswordCheck::kUnavailable}), window, &seams::DefaultStrings());
    dialog.open();
    ASSERT_TRUE(Submit(dialog, QStringLiteral("any")));
    EXPECT_FALSE(dialog.isVisible()) << "no second try when nothing can check";
    EXPECT_FALSE(dialog.Authorized());
}

// The script would accept the password, so an unauthorised result can come just from Cancel. The
// empty record shows that the typed text was not handed to the check.
TEST_F(DesktopOwnerDialogTest, CancelAsksTheSystemNothing) {
    DesktopOwnerDialog dialog("alice", Scripted({EPasswordCheck::kAccepted}), window, &seams::DefaultStrings());
    dialog.open();
    QTest::keyClicks(dialog.PasswordField(), QStringLiteral("typed"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("BtnCancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.Authorized());
    EXPECT_TRUE(asked.empty());
}

}  // namespace
