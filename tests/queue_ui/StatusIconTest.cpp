// The status icon and its panel over a queue: the item's state and picture,
// the panel's lines for the totals, its stop button, its settings face, and
// the item going once the queue is idle. Pictures of the item and the panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "ViewsFixture.h"
#include "controls/DarkViews.h"
#include "controls/NProgressMain.h"
#include "queue/NMTM.h"
#include "queue/RowStates.h"
#include "queue/ui/NStatusIcon.h"
#include "tests/queue/QueueFakes.h"

namespace {

using queuetest::QueueRig;

// Kept in globals because a Qt message handler is a plain function pointer and cannot carry state
// of its own.
QtMessageHandler gPrevious = nullptr;
// Null while no test collects lines; Record then just passes messages on.
QStringList* gLines = nullptr;
// Collects the message and still forwards it to the earlier handler, so the test's output loses
// nothing.
void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (gLines) gLines->append(text);
    if (gPrevious) gPrevious(type, context, text);
}

// Fixes the order of the totals: files unfinished, in progress, then bytes done and overall, then
// failed files and bytes transferred. The second value also serves as the file total in the
// panel's text.
QueueTotals Totals(std::uint64_t unfinished, std::uint64_t inProgress, std::uint64_t done, std::uint64_t all,
                   std::uint64_t failed, std::uint64_t transferred) {
    return {unfinished, inProgress, done, all, failed, transferred};
}

class StatusIcon : public testing::Test {
protected:
    void SetUp() override {
        for (const char* key : {"TMSWait", "TMSReady", "TMSAborted", "TMSError", "TaskOf", "TaskOf1", "TaskOf2",
                                "FromW", "ToW", "MTMtrans", "MTMpending", "MTMidle", "MTMstopAll"})
            rig.strings.texts.insert(QString::fromLatin1(key), seams::DefaultStrings().Localized(key));
        rig.queue->StepperAction(2);
        rig.scheduler.advance(NMTM::kRestartDelay);
        // The callback reads the flag anew at each call, so a test can flip queueWindowShown after
        // the icon has been built.
        icon = std::make_unique<NStatusIcon>(NStatusIcon::Services{rig.scheduler, rig.settings,
                                                                   seams::DefaultStrings(), *rig.queue,
                                                                   [this] { return queueWindowShown; }});
    }
    // The icon goes while the rig and the flag its callback reads still exist.
    void TearDown() override { icon.reset(); }

    viewstest::TempFolder temp;
    QueueRig rig;
    bool queueWindowShown = false;
    std::unique_ptr<NStatusIcon> icon;
};

TEST_F(StatusIcon, TheItemTakesOnlyANewStateAndWithoutATrayTheLogSaysSoOnce) {
    QStringList lines;
    gLines = &lines;
    // Installed before the first showing, because the line about the missing tray is written once
    // and would otherwise be lost.
    gPrevious = qInstallMessageHandler(Record);
    EXPECT_FALSE(icon->ItemShown());
    icon->ShowWithState(2);
    EXPECT_TRUE(icon->ItemShown());
    EXPECT_EQ(icon->iState(), 2);
    // 18 is the length without a percentage; with one it grows to 54.
    EXPECT_EQ(icon->ItemLength(), 18);
    // State 0 must not replace the current state.
    icon->setIState(0);
    EXPECT_EQ(icon->iState(), 2);
    const QImage busy = icon->ItemImage();
    icon->ShowWithState(2);
    EXPECT_EQ(icon->ItemImage(), busy);
    icon->ShowWithState(4);
    EXPECT_NE(icon->ItemImage(), busy);
    icon->Hide();
    EXPECT_FALSE(icon->ItemShown());
    icon->ShowWithState(2);
    EXPECT_TRUE(icon->ItemShown());
    // Handler and pointer are both put back before lines goes out of scope; a later message would
    // otherwise be appended to a dead list.
    qInstallMessageHandler(gPrevious);
    gLines = nullptr;
    // The offscreen desktop has no tray: nothing breaks, and one line says so.
    EXPECT_FALSE(icon->OnTray());
    // The item was shown several times and hidden in between, yet the line may appear just once.
    EXPECT_EQ(lines.filter(QStringLiteral("No system tray")).size(), 1) << lines.join(u'\n').toStdString();
}

TEST_F(StatusIcon, TheTotalsFillThePanelAndThePercentageStandsInTheItem) {
    icon->ShowWithState(4);
    // Three of 10 files are unfinished, so 7 are done. The fraction uses the bytes done, 2,500,000
    // / 10,000,000 = 0.25, but the text uses the bytes transferred: 2,000,000 / 1,048,576 gives
    // 1.9 MB, and 10,000,000 gives 9.5 MB.
    icon->SetIleCzego(Totals(3, 10, 2'500'000, 10'000'000, 1, 2'000'000));
    EXPECT_EQ(icon->iFiles()->text(), QStringLiteral("7 of 10 files done, 1 failed"));
    EXPECT_EQ(icon->iFiles()->palette().color(QPalette::WindowText).red(), 0xff);
    EXPECT_EQ(icon->iTransfered()->text(), QStringLiteral("1.9 MB / 9.5 MB"));
    EXPECT_DOUBLE_EQ(icon->iProgress()->Fraction(), 0.25);
    EXPECT_FALSE(icon->iProgress()->isHidden());
    EXPECT_TRUE(icon->iMessage()->isHidden());
    EXPECT_TRUE(icon->View().Progress());
    EXPECT_EQ(icon->View().ProgressValue(), 25);
    EXPECT_EQ(icon->ItemLength(), 54);
    icon->SetIleCzego(Totals(3, 10, 4'000'000, 10'000'000, 1, 4'000'000));
    EXPECT_EQ(icon->View().ProgressValue(), 40);

    // The last transfer ends: green, the lines go empty, the panel closes
    // later and the percentage leaves the item.
    icon->StatusIconClicked(true);
    // The panel has to be open here, or its delayed closing below would prove nothing.
    ASSERT_TRUE(icon->iPanel()->isVisible());
    // No file is unfinished and none failed, which is what turns the line green; the failure in
    // the earlier totals had made it red.
    icon->SetIleCzego(Totals(0, 10, 10'000'000, 10'000'000, 0, 10'000'000));
    EXPECT_EQ(icon->iFiles()->palette().color(QPalette::WindowText), QColor(0x5a, 0xd2, 0x5a));
    EXPECT_TRUE(icon->iTransfered()->text().isEmpty());
    EXPECT_TRUE(icon->iRateLeft()->text().isEmpty());
    EXPECT_FALSE(icon->iMessage()->isHidden());
    EXPECT_TRUE(icon->iProgress()->isHidden());
    EXPECT_FALSE(icon->View().Progress());
    EXPECT_EQ(icon->ItemLength(), 18);
    EXPECT_TRUE(icon->iPanel()->isVisible());
    // The panel was still visible before this step, so it is the delay and not the totals alone
    // that closes it.
    rig.scheduler.advance(NStatusIcon::kCloseDelay);
    EXPECT_FALSE(icon->iPanel()->isVisible());
}

TEST_F(StatusIcon, AClickTogglesThePanelAndStopInItStopsTheQueue) {
    rig.Add({"one.iso", "two.iso", "three.iso"}, 0, 40'000'000);
    for (const auto& row : rig.queue->Rows()) {
        // Sets the rows directly, so three transfer at once although the queue was set to two.
        row->SetState(kRowTransferring);
        row->SetProgress(30, 20, 2'000'000, QStringLiteral("0:20"));
    }
    icon->ShowWithState(rig.queue->MainState());
    EXPECT_FALSE(icon->iPanel()->isVisible());
    icon->StatusIconClicked(true);
    ASSERT_TRUE(icon->iPanel()->isVisible());
    EXPECT_FALSE(icon->iClosedByUser());
    // Shown and refreshed from the queue's own totals.
    EXPECT_EQ(icon->iFiles()->text(), QStringLiteral("0 of 3 files done, 0 failed"));
    EXPECT_FALSE(icon->iRateLeft()->text().isEmpty());
    EXPECT_TRUE(icon->iStopButton()->isEnabled());
    viewstest::SaveScreenshot(*icon->iPanel(), "status-panel");

    QTest::mouseClick(icon->iStopButton(), Qt::LeftButton);
    QMenu* menu = icon->StopMenu();
    // Found by object name, so renaming the action breaks the test even if the menu looks the
    // same.
    QAction* stopAll = menu->findChild<QAction*>(QStringLiteral("stopAll"));
    ASSERT_NE(stopAll, nullptr);
    EXPECT_EQ(stopAll->text(), QStringLiteral("Stop All"));
    stopAll->trigger();
    // Triggering an action from code does not close its menu as a mouse click would, so the test
    // closes it.
    menu->close();
    for (int state : rig.States()) EXPECT_EQ(state, kRowStopped);

    // A click on the item while the panel shows closes it, by the user's will.
    icon->StatusIconClicked(true);
    EXPECT_FALSE(icon->iPanel()->isVisible());
    EXPECT_TRUE(icon->iClosedByUser());

    // A stop menu still open when the panel goes (the queue went idle) goes with it.
    icon->StatusIconClicked(true);
    ASSERT_TRUE(icon->iPanel()->isVisible());
    // popup() returns at once, unlike exec(), so the test can go on to hide the icon while the
    // menu is open.
    menu->popup(icon->iStopButton()->mapToGlobal(QPoint(0, icon->iStopButton()->height())));
    ASSERT_TRUE(menu->isVisible());
    icon->Hide();
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(StatusIcon, TheSettingsFaceKeepsItsChoices) {
    icon->StatusIconClicked(false);
    // The buttons of both faces are looked up by object name; this one swaps the progress face for
    // the settings face.
    QTest::mouseClick(icon->iPanel()->findChild<QPushButton*>(QStringLiteral("hudSettings")), Qt::LeftButton);
    EXPECT_TRUE(icon->iProgView()->isHidden());
    EXPECT_FALSE(icon->iPrefsView()->isHidden());
    EXPECT_FALSE(icon->iPanel()->ContentView()->DrawTitle());
    viewstest::SaveScreenshot(*icon->iPanel(), "status-panel-settings");
    EXPECT_TRUE(icon->ShowStatProgress());
    // Box 10 goes from on to off and the other two are switched on, so the choices read back after
    // Done cannot be mistaken for defaults.
    icon->CheckBox(10)->setChecked(false);
    icon->CheckBox(11)->setChecked(true);
    icon->CheckBox(12)->setChecked(true);
    QTest::mouseClick(icon->iPanel()->findChild<QPushButton*>(QStringLiteral("hudDone")), Qt::LeftButton);
    EXPECT_FALSE(icon->iProgView()->isHidden());
    EXPECT_TRUE(icon->iPanel()->ContentView()->DrawTitle());
    EXPECT_FALSE(icon->ShowStatProgress());
    EXPECT_FALSE(icon->iPanel()->ContentView()->AllowMove());
    // The fallback passed in is the opposite of the expected value here and in the next line, so a
    // key that was never stored fails the test.
    EXPECT_FALSE(rig.settings.boolValue(NStatusIcon::kPercentKey, true));
    EXPECT_TRUE(rig.settings.boolValue(NStatusIcon::kShowPanelKey, false));
    // Closed on its settings face, it opens on its progress face.
    icon->ChangeViews(1);
    icon->CloseWindow();
    // isHidden() reports the widget's own flag and not whether it is on screen, so it can be asked
    // while the panel is closed.
    EXPECT_FALSE(icon->iProgView()->isHidden());

    // Asked to come up by itself: a start brings it up unless the queue window shows.
    queueWindowShown = true;
    // One unfinished file counts as a start, but the queue window is showing, so the panel stays
    // down.
    icon->SetIleCzego(Totals(1, 1, 0, 1000, 0, 0));
    EXPECT_FALSE(icon->iPanel()->isVisible());
    // Goes back to nothing unfinished, so that the next totals count as a new start and not as
    // progress of the old one.
    icon->SetIleCzego(Totals(0, 1, 1000, 1000, 0, 1000));
    queueWindowShown = false;
    icon->SetIleCzego(Totals(1, 2, 1000, 2000, 0, 1000));
    EXPECT_TRUE(icon->iPanel()->isVisible());
}

TEST_F(StatusIcon, TheItemGoesOnceTheQueueIsIdle) {
    rig.Add({"big.iso"}, 0, 40'000'000);
    icon->ShowWithState(rig.queue->MainState());
    // Asked while the row is still busy: when the delay runs out, the item must stay.
    icon->HideWhenIdle();
    rig.scheduler.advance(NStatusIcon::kCloseDelay);
    EXPECT_TRUE(icon->ItemShown());  // still busy
    rig.End(rig.Named("big.iso"), 0);
    icon->ShowWithState(rig.queue->MainState());
    // Asked a second time now that the row has ended; this request is the one that takes the item
    // away after the delay.
    icon->HideWhenIdle();
    rig.scheduler.advance(NStatusIcon::kCloseDelay);
    EXPECT_FALSE(icon->ItemShown());
}

TEST_F(StatusIcon, APictureOfTheItemInEveryState) {
    QWidget sheet;
    sheet.setObjectName(QStringLiteral("statusItems"));
    sheet.setStyleSheet(QStringLiteral("background: #d8d8d8;"));
    auto* row = new QHBoxLayout(&sheet);
    // One view draws the whole sheet, and its settings persist between drawings. The four plain
    // states therefore come first, before the percentage is turned on.
    NStatusView view;
    for (int state = 1; state <= 4; ++state) {
        auto* label = new QLabel(&sheet);
        label->setPixmap(QPixmap::fromImage(view.Draw(state)));
        row->addWidget(label);
    }
    // One, two and three digits show whether the figure fits the item at its shortest and longest.
    for (int percent : {7, 42, 100}) {
        view.SetProgress(true);
        view.SetProgressValue(percent);
        auto* label = new QLabel(&sheet);
        label->setPixmap(QPixmap::fromImage(view.Draw(2)));
        row->addWidget(label);
        // Scaled to a small tray's size, as a tray would.
        auto* small = new QLabel(&sheet);
        small->setPixmap(QPixmap::fromImage(view.Draw(2)).scaled(22, 22, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        row->addWidget(small);
    }
    // State 0, which the item itself does not take on, must still give a picture and not an empty
    // image.
    EXPECT_TRUE(view.Draw(0).isNull() == false);
    sheet.show();
    viewstest::SaveScreenshot(sheet, "status-items");
}

}  // namespace
