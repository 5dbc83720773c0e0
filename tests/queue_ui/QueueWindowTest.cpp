/*
 * Drives the queue window over a queue with faked surroundings, then checks the plain functions
 * that decide its buttons, menu items, heights and tabs. The fixture brings five rows into
 * different states before it builds the window, so the tests start from a filled table. Menu tests
 * go through ContextMenuFor, which records the clicked row and sets the items' enabling, and then
 * ContextAction or a triggered item. Timed changes happen when a test advances the rig's
 * scheduler, and the rig's log of commands and aborts shows what reached the clients.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "ViewsFixture.h"
#include "queue/NMTM.h"
#include "queue/QueueWindowRules.h"
#include "queue/RowStates.h"
#include "queue/ui/NMTMRowDelegate.h"
#include "queue/ui/NMTMWindow.h"
#include "queue/ui/TraceWindow.h"
#include "tests/queue/QueueFakes.h"

namespace {

using queuetest::QueueRig;

// Finds a menu item by the tag in its data and returns null if there is none. An action without
// data reads as tag 0, so 0 cannot serve to look up an item.
QAction* Item(QMenu* menu, int tag) {
    for (QAction* action : menu->actions())
        if (action->data().toInt() == tag) return action;
    return nullptr;
}

// Puts one style byte in front of the text, the form AppendText is given here: Styled(7, "550") is
// the byte 7 followed by the three characters.
QByteArray Styled(int style, const char* text) {
    QByteArray bytes(1, static_cast<char>(style));
    bytes.append(text);
    return bytes;
}

// Five rows: waiting, running at 40 %, finished, failed and stopped.
class QueueWindow : public testing::Test {
protected:
    void SetUp() override {
        // The rows speak as the program does.
        for (const char* key : {"TMSWait", "TMSReady", "TMSAborted", "TMSError", "TaskOf", "TaskOf1", "TaskOf2",
                                "FromW", "ToW", "MTMtrans", "MTMpending", "MTMidle", "MTMstopAll"})
            rig.strings.texts.insert(QString::fromLatin1(key), seams::DefaultStrings().Localized(key));
        // Sets the number of parallel tasks to two; the restart test relies on exactly two slots.
        // The advance then lets the delay after that change run out before rows are added.
        rig.queue->StepperAction(2);
        rig.scheduler.advance(NMTM::kRestartDelay);
        rig.Add({"finished.iso", "failed.txt", "stopped.bin", "running.tar.gz", "waiting.zip"}, 0, 4'000'000);
        // The second argument is the result: 0 leaves the row finished, 13 leaves it failed.
        rig.End(rig.Named("finished.iso"), 0);
        rig.End(rig.Named("failed.txt"), 13);
        NMTMRow& running = rig.Named("running.tar.gz");
        // These states are set on the rows directly, without a client's events, so the fixture
        // does not depend on how far the queue itself had started them.
        rig.Named("stopped.bin").SetState(kRowStopped);
        running.SetState(kRowTransferring);
        running.SetProgress(40, 12, 250'000, QStringLiteral("0:12"));
        running.AppendText(Styled(3, "150 Opening BINARY mode data connection.\n"));
        running.AppendText(Styled(3, "226 Transfer complete.\n"));
        rig.Named("failed.txt").AppendText(Styled(7, "550 Failed to open file.\n"));
        for (const auto& row : rig.queue->Rows()) row->SetFrom(QStringLiteral("127.0.0.1:/pub"), QStringLiteral("/home/me/Downloads"));
        // Built last, so that the window finds the rows in their final states when it first loads.
        window = std::make_unique<NMTMWindow>(*rig.queue, rig.settings, seams::DefaultStrings());
        window->resize(640, 240);
        window->show();
    }
    // Gives the row's place in the queue, which is also its table row. An unknown name gives -1,
    // the value ContextMenuFor takes for a click below the last row, so a misspelt name would
    // quietly test that case.
    int IndexOf(const QString& name) {
        const auto& rows = rig.queue->Rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->pFileName() == name) return static_cast<int>(i);
        return -1;
    }

    viewstest::TempFolder temp;
    QueueRig rig;
    // Declared after the rig, so it is destroyed before the queue it was built on.
    std::unique_ptr<NMTMWindow> window;
};

TEST_F(QueueWindow, RowsInEveryStateInBothForms) {
    // The rows stand in reverse order of adding: waiting.zip, added last, is at 0 and
    // finished.iso, added first, at 4. Tests therefore look rows up by name.
    ASSERT_EQ(rig.States(), (std::vector<int>{kRowWaiting, kRowTransferring, kRowStopped, kRowFailed, kRowFinished}));
    ASSERT_EQ(window->TaskTable()->model()->rowCount(), 5);
    EXPECT_EQ(window->TaskTable()->rowHeight(IndexOf("waiting.zip")), 34);
    viewstest::SaveScreenshot(*window, "queue-window-normal");
    // The compact switch belongs to the whole window, so it works without a clicked row.
    window->ContextMenuFor(-1);
    window->ContextAction(kContextCompact);
    EXPECT_TRUE(window->Compact());
    EXPECT_TRUE(rig.settings.boolValue("MTMcompact", false));
    EXPECT_EQ(window->TaskTable()->rowHeight(IndexOf("waiting.zip")), 22);
    viewstest::SaveScreenshot(*window, "queue-window-compact");
}

TEST_F(QueueWindow, CompactModeKeepsRunningViewsUntilTheirTypeChanges) {
    const int running = IndexOf("running.tar.gz");
    // Type 2 is the running view and type 1 the plain one; only a change of this type lets a row
    // take up the compact form.
    ASSERT_EQ(rig.Named("running.tar.gz").TaskType(), 2);
    ASSERT_FALSE(window->RowIsCompact(running));
    window->SetCompact(true);
    EXPECT_FALSE(window->RowIsCompact(running)) << "the running view keeps its form";
    EXPECT_EQ(window->TaskTable()->rowHeight(running), 34);
    // The failed row no longer has a running view, so it shrinks from 34 to 22 at once.
    EXPECT_EQ(window->TaskTable()->rowHeight(IndexOf("failed.txt")), 22);
    // A finished row keeps its running view too until it is marked ready.
    const int finished = IndexOf("finished.iso");
    EXPECT_EQ(window->TaskTable()->rowHeight(finished), 34);
    // Once the delay has passed the finished row turns to type 1, and its height has to follow
    // without a reload or another SetCompact call.
    rig.scheduler.advance(NMTM::kReadyDelay);
    EXPECT_EQ(rig.Named("finished.iso").TaskType(), 1);
    EXPECT_EQ(window->TaskTable()->rowHeight(finished), 22);
    EXPECT_TRUE(window->RowIsCompact(finished));
}

TEST_F(QueueWindow, ContextItemsFollowTheRightClickedRow) {
    QMenu* menu = window->ContextMenuFor(IndexOf("running.tar.gz"));
    EXPECT_FALSE(Item(menu, kContextRemove)->isEnabled());
    EXPECT_TRUE(Item(menu, kContextRemoveFinished)->isEnabled());
    EXPECT_TRUE(Item(menu, kContextOtherTab)->isEnabled());
    // Calls the action although its item is disabled: the window must refuse it too, so five rows
    // remain.
    window->ContextAction(kContextRemove);
    EXPECT_EQ(rig.queue->Rows().size(), 5u);

    menu = window->ContextMenuFor(IndexOf("failed.txt"));
    EXPECT_TRUE(Item(menu, kContextRemove)->isEnabled());
    window->ContextAction(kContextRemove);
    EXPECT_EQ(rig.queue->Rows().size(), 4u);

    menu = window->ContextMenuFor(-1);  // below the last row
    // Without a clicked row the items that need one are off, while Remove All depends just on
    // there being rows.
    EXPECT_FALSE(Item(menu, kContextRemove)->isEnabled());
    EXPECT_FALSE(Item(menu, kContextOtherTab)->isEnabled());
    EXPECT_TRUE(Item(menu, kContextRemoveAll)->isEnabled());
}

// Restart takes the chosen rows that ended unfinished, Restart All Failed
// every failed row; beyond the parallel limit a restarted row waits.
TEST_F(QueueWindow, RestartTakesTheChosenEndedRowsAndEveryFailedRow) {
    // Ending both leaves nothing active, so the two slots are free. Three rows are now failed and
    // one is stopped.
    rig.End(rig.Named("running.tar.gz"), 13);
    rig.End(rig.Named("waiting.zip"), 13);
    ASSERT_EQ(rig.queue->CountActiveTasks(), 0);
    QTableView* table = window->TaskTable();
    // Replaces the selection. The Select flag adds to what is chosen, so without the clear the
    // rows of an earlier call would stay in.
    const auto choose = [&](std::initializer_list<const char*> names) {
        table->clearSelection();
        for (const char* name : names)
            table->selectionModel()->select(table->model()->index(IndexOf(QString::fromLatin1(name)), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // A right click beside the selection acts on that row alone; the finished one is never sent again.
    choose({"failed.txt", "stopped.bin"});
    QMenu* menu = window->ContextMenuFor(IndexOf("finished.iso"));
    EXPECT_FALSE(Item(menu, kContextRestart)->isEnabled());
    EXPECT_TRUE(Item(menu, kContextRestartFailed)->isEnabled());

    std::size_t commands = rig.log->commands.size();
    menu = window->ContextMenuFor(IndexOf("stopped.bin"));
    ASSERT_TRUE(Item(menu, kContextRestart)->isEnabled());
    // stopped.bin lies inside the selection, so the action takes both chosen rows. Two restarts
    // fill the two slots, which shows as two new commands.
    Item(menu, kContextRestart)->trigger();
    EXPECT_EQ(rig.log->commands.size(), commands + 2) << "both chosen rows start again";
    EXPECT_NE(rig.Named("failed.txt").State(), kRowFailed);
    EXPECT_NE(rig.Named("stopped.bin").State(), kRowStopped);
    EXPECT_EQ(rig.Named("finished.iso").State(), kRowFinished);

    // The two others failed; with both slots taken they wait their turn.
    commands = rig.log->commands.size();
    menu = window->ContextMenuFor(-1);
    ASSERT_TRUE(Item(menu, kContextRestartFailed)->isEnabled());
    // No slot is free, so the rows change to waiting and the command count stays where it was.
    Item(menu, kContextRestartFailed)->trigger();
    EXPECT_EQ(rig.log->commands.size(), commands);
    EXPECT_EQ(rig.Named("running.tar.gz").State(), kRowWaiting);
    EXPECT_EQ(rig.Named("waiting.zip").State(), kRowWaiting);
    // The menu is asked for again because enabling is worked out when it is requested.
    EXPECT_FALSE(Item(window->ContextMenuFor(-1), kContextRestartFailed)->isEnabled()) << "none failed now";
    viewstest::SaveScreenshot(*window, "queue-window-restarted");
}

TEST_F(QueueWindow, TheTranscriptTabShowsTheChosenRowsDialogue) {
    window->ContextMenuFor(IndexOf("running.tar.gz"));
    window->ContextAction(kContextOtherTab);
    EXPECT_EQ(window->CurrentTab(), kTabTranscript);
    EXPECT_TRUE(window->TranscriptText()->toPlainText().contains(QStringLiteral("226 Transfer complete.")));
    EXPECT_TRUE(Item(window->ContextMenuFor(0), kContextOtherTab)->isChecked());
    viewstest::SaveScreenshot(*window, "queue-window-transcript");
    // Choosing another row must replace the text and not add to it, which is why 226 from the
    // running row may no longer appear.
    window->TraceTable()->selectRow(IndexOf("failed.txt"));
    EXPECT_TRUE(window->TranscriptText()->toPlainText().contains(QStringLiteral("550 Failed")));
    EXPECT_FALSE(window->TranscriptText()->toPlainText().contains(QStringLiteral("226")));
    window->Action(kTabTasks);
    EXPECT_EQ(window->CurrentTab(), kTabTasks);
}

// The running view's button stops its row in every state, counting too; it
// never starts the command again.
TEST_F(QueueWindow, ARunningRowsButtonStopsItEvenWhileItCounts) {
    NMTMRow& running = rig.Named("running.tar.gz");
    // Calls the queue's progress callback directly, which moves the row from transferring to
    // counting without a real client.
    rig.queue->FtpTask_ProgressTO(*running.Task());
    ASSERT_EQ(running.State(), kRowCounting);
    const std::size_t commands = rig.log->commands.size();
    QTableView* table = window->TaskTable();
    const QModelIndex at = table->model()->index(IndexOf("running.tar.gz"), 0);
    // visualRect gives viewport coordinates, and for a row scrolled out of view they lie outside
    // the visible area, where the click would miss.
    table->scrollTo(at);
    // Asking the delegate for the rectangle keeps the click on the button if its layout changes.
    const QPoint button = NMTMRowDelegate::ButtonRect(table->visualRect(at)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_EQ(running.State(), kRowStopped);
    // Stopping shows as one abort and no new command; a restart would have raised the command
    // count.
    EXPECT_EQ(rig.log->aborts, 1);
    EXPECT_EQ(rig.log->commands.size(), commands);
    // An ended row's button restarts it.
    const QModelIndex failed = table->model()->index(IndexOf("failed.txt"), 0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      NMTMRowDelegate::ButtonRect(table->visualRect(failed)).center());
    EXPECT_EQ(rig.log->commands.size(), commands + 1);
}

TEST(QueueWindowRules, TheRowButtonStopsARunningViewAndRestartsAnEndedRow) {
    // The loop needs the row states to stay consecutive numbers from kRowWaiting to kRowFailed; a
    // state added between them is tested too.
    for (int state = kRowWaiting; state <= kRowFailed; ++state) {
        EXPECT_EQ(RowButtonAction(2, state), kRowButtonStop) << state;
    }
    // In the plain view the state decides: a waiting row can still be stopped, an ended one can be
    // restarted.
    EXPECT_EQ(RowButtonAction(1, kRowWaiting), kRowButtonStop);
    for (int state : {kRowFinished, kRowAborted, kRowFailed}) {
        EXPECT_EQ(RowButtonAction(1, state), kRowButtonRestart) << state;
    }
    EXPECT_STREQ(RowButtonImage(kRowButtonStop), "NSStopProgressTemplate");
}

TEST(QueueWindowRules, ContextEnablingAndTabsTable) {
    // The state lists the number of rows, the clicked row or -1, that row's state, and then the
    // counts that enable Restart and Restart All Failed. {2, 2, kRowFailed} names row 2 of two
    // rows, which is out of range, so Remove is off although a failed row could be removed. An
    // unknown tag such as 99 is disabled.
    struct Case {
        int tag;
        SContextState state;
        bool enabled;
    } cases[] = {
        {kContextRemoveFinished, {0, -1, 0}, false}, {kContextRemoveFinished, {2, -1, 0}, true},
        {kContextOtherTab, {2, 0, 4}, true},         {kContextOtherTab, {2, -1, 0}, false},
        {kContextRemove, {2, 1, kRowFinished}, true}, {kContextRemove, {2, 1, kRowAborted}, true},
        {kContextRemove, {2, 1, kRowStopped}, false}, {kContextRemove, {2, 2, kRowFailed}, false},
        {kContextShowInFolder, {1, -1, 0}, true},     {kContextRemoveAll, {0, -1, 0}, false},
        {kContextCompact, {0, -1, 0}, true},          {99, {3, 0, 6}, false},
        {kContextRestart, {3, 0, kRowFailed, 1, 1}, true}, {kContextRestart, {3, 0, kRowFinished, 0, 1}, false},
        {kContextRestartFailed, {3, -1, 0, 0, 2}, true},   {kContextRestartFailed, {3, 0, kRowFailed, 1, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextItemEnabled(c.tag, c.state), c.enabled) << c.tag << " " << c.state.rightClickedRow;
    }
    EXPECT_EQ(TabForAction(2, 1), 2);
    // The selector's own tag stands for no tab, so the second argument, the selected segment,
    // decides. A tag that fits no tab, such as 4, gives 0.
    EXPECT_EQ(TabForAction(kTabSelectorTag, 3), 3);
    EXPECT_EQ(TabForAction(4, 1), 0);
    // Compact height needs both the compact mode and type 1; otherwise the height passed in, here
    // 50, comes back.
    EXPECT_EQ(RowHeightFor(true, 1, 50), kCompactRowHeight);
    EXPECT_EQ(RowHeightFor(false, 2, 50), 50);
    EXPECT_TRUE(RowLookFor(kRowConnecting, 0, false).barIndeterminate);
    EXPECT_FALSE(RowLookFor(kRowTransferring, 0, false).barIndeterminate);
    // The second argument is the row's kind, and 1 gives the upward arrow. The third turns a
    // finished row's picture into the warning.
    EXPECT_STREQ(RowLookFor(kRowTransferring, 1, false).image, "tmarrow_up");
    EXPECT_STREQ(RowLookFor(kRowFinished, 0, true).image, "tmwarning");
    EXPECT_FALSE(RowLookFor(kRowFailed, 0, false).stopButton);
}

}  // namespace
