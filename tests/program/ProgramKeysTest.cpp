// The program's keys from its windows that are not document windows, the
// focus the first window takes, and where the Transfers window opens.
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "RunningProgram.h"
#include "app/ProgramKeys.h"
#include "queue/ui/HistoryWindow.h"

namespace programtest {
namespace {

// Follows the keys from the document window to the Transfers window: the actions must belong to
// that window before its key presses can set them off.
TEST(ProgramKeys, TheTransfersWindowAnswersTheProgramsKeysAndOpensBesideTheDocumentWindow) {
    OffscreenApp app;
    testsupport::TempHome home;
    RunningProgram program(home);
    ASSERT_TRUE(program.PanesShown());
    // The keys go to a pane's rows at once, without a click.
    QWidget* focused = program.Window().focusWidget();
    EXPECT_TRUE(focused == &program.LeftOutline() || focused == &program.RightOutline())
        << (focused ? focused->metaObject()->className() : "no focus");

    // A small document window leaves free screen space, so the Transfers window has somewhere to
    // open without overlapping it.
    program.Window().setGeometry(100, 100, 300, 250);
    program.Window().show();
    QApplication::setActiveWindow(&program.Window());
    program.Get().Queue().ShowQueueWindow();
    QWidget& transfers = program.Get().Queue().Window();
    ASSERT_TRUE(transfers.isVisible());
    EXPECT_FALSE(transfers.frameGeometry().intersects(program.Window().frameGeometry()))
        << "the Transfers window at " << transfers.x() << "," << transfers.y();
    EXPECT_GT(transfers.x(), 0);

    QApplication::setActiveWindow(&transfers);
    ASSERT_EQ(QApplication::activeWindow(), &transfers);
    for (const char* name : {"programQuitKey", "programHistoryKey"})
        EXPECT_TRUE(transfers.actions().contains(program.Get().Keys().ActionNamed(name))) << name;
    QTest::keyClick(&transfers, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(program.Serve([&] { return program.Get().Queue().History().isVisible(); }))
        << "Ctrl+Shift+H from the Transfers window";

    // Showing the history may have moved the activation, so the Transfers window is made active
    // again before the next key.
    QApplication::setActiveWindow(&transfers);
    // The spy has to exist before the key is pressed, since it records only signals emitted after
    // its creation.
    QSignalSpy ending(&program.Get(), &Program::ending);
    QTest::keyClick(&transfers, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(program.Serve([&] { return ending.count() == 1; })) << "Ctrl+Q from the Transfers window";
}

TEST(ProgramKeys, TheTransfersWindowOpensWhereTheUserLeftIt) {
    OffscreenApp app;
    testsupport::TempHome home;
    // Declared outside the block because it must outlive the first program and be compared with
    // the second one's window.
    QRect left;
    {
        // The first program ends with this block, before another starts on the same home folder;
        // only what was stored there can carry the position over.
        RunningProgram program(home);
        ASSERT_TRUE(program.PanesShown());
        program.Get().Queue().ShowQueueWindow();
        QWidget& transfers = program.Get().Queue().Window();
        transfers.move(120, 90);
        transfers.resize(500, 260);
        // In Qt pos() includes the window frame while size() leaves it out. The final check builds
        // its rectangle the same way, so the two compare directly: here 120, 90 and 500 by 260 if
        // the moves are taken as asked.
        left = QRect(transfers.pos(), transfers.size());
        EXPECT_TRUE(program.Quit());
    }
    RunningProgram program(home);
    ASSERT_TRUE(program.PanesShown());
    program.Get().Queue().ShowQueueWindow();
    QWidget& transfers = program.Get().Queue().Window();
    EXPECT_EQ(QRect(transfers.pos(), transfers.size()), left);
    EXPECT_TRUE(program.Quit());
}

}  // namespace
}  // namespace programtest
