/*
 * Runs the transcript, text viewer and history windows with real Qt widgets, where the queue log
 * tests use fakes. Each test feeds a model object first (a transcript, a file or a history log),
 * opens its window and reads the result back from the widgets. Closing a window destroys or
 * detaches it, so pointers to its widgets must not be used afterwards. Screenshots are saved along
 * the way and are not compared with anything.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <fstream>

#include "ViewsFixture.h"
#include "seams/FakeSettings.h"
#include "queue/NNewHistoryLog.h"
#include "transcript/NTrace.h"
#include "queue/ui/HistoryWindow.h"
#include "queue/ui/NTextViewer.h"
#include "queue/ui/TraceWindow.h"

namespace {

// The history log's clock is fixed at this second, so "within a day" gives the same answer on each
// run. Event times below are offsets from it.
constexpr double kNow = 1'700'000'000;

// The first byte is the style, as AppendText with one argument expects.
QByteArray Styled(int style, const char* text) {
    QByteArray bytes(1, static_cast<char>(style));
    bytes.append(text);
    return bytes;
}

TEST(TraceWindowView, ReplaysTheRecordedDialogueInItsStyles) {
    viewstest::TempFolder temp;
    NTrace trace(temp.Path(), QStringLiteral("Ostrel 0.1\n"), TraceWindow::Maker());
    // These lines are added before there is a window, so what it shows after Open comes from
    // replay.
    trace.AppendText(Styled(kTraceBanner, "Connecting to 127.0.0.1:2121\n"));
    trace.AppendText(Styled(kTraceReply, "220 ready\n"));
    trace.AppendText(Styled(kTraceCommand, "USER tester\n"));
    trace.AppendText(Styled(kTraceReply, "331 Please specify the password.\n"));
    trace.AppendText(Styled(kTraceCommand, "PASS ****\n"));
    trace.AppendText(Styled(kTraceReply, "230 Login successful.\n"));
    trace.AppendText(Styled(kTraceNote, "Logged in\n"));
    trace.AppendText(Styled(kTraceCommand, "RETR missing.txt\n"));
    trace.AppendText(Styled(kTraceError, "550 Failed to open file.\n"));
    trace.AppendText(Styled(kTraceStatus, "Transfer stopped\n"));
    trace.Open();
    trace.SetTitle(QStringLiteral("Transcript"));
    trace.Show();
    ASSERT_TRUE(trace.IsOpen());
    QWidget* shown = nullptr;
    // The widget is searched for by object name among the top-level windows; the visibility test
    // skips hidden ones of the same name.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("Trace") && top->isVisible()) shown = top;
    }
    ASSERT_NE(shown, nullptr);
    auto* edit = shown->findChild<QTextEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("Connecting to")));
    EXPECT_TRUE(edit->toPlainText().contains(QStringLiteral("550 Failed")));
    shown->resize(560, 300);
    viewstest::SaveScreenshot(*shown, "transcript-window");

    // Lines that arrive while it is open show at once.
    trace.AppendText(Styled(kTraceReply, "221 Goodbye.\n"));
    EXPECT_TRUE(edit->toPlainText().contains(QStringLiteral("221 Goodbye.")));
    // `shown` and `edit` belong to the closed window and are not touched after this.
    shown->close();
    EXPECT_FALSE(trace.IsOpen());
    // Opened again, the window is made anew and replays the whole file.
    trace.Open();
    trace.Show();
    EXPECT_TRUE(trace.IsOpen());
}

TEST(TextViewerView, OpensOnceKeepsTextForAMissingFileAndEmptiesForAnEmptyOne) {
    viewstest::TempFolder temp;
    NTextViewer viewer;
    viewer.Open();
    viewer.Show();
    // The second Open must reuse the window, which the count of 1 confirms.
    viewer.Open();
    EXPECT_EQ(viewer.WindowsMade(), 1);
    const std::string listing = temp.Path() + "/listing.txt";
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // the viewer reads them.
    std::ofstream(listing) << "drwxr-xr-x 2 ftp ftp 4096 Jan 1 pub\n-rw-r--r-- 1 ftp ftp 12 Jan 1 caf\xc3\xa9.txt\n";
    viewer.SetTitle(QStringLiteral("listing.txt"));
    viewer.SetTextFromFile(listing, true);
    EXPECT_TRUE(viewer.Edit()->toPlainText().endsWith(QString::fromUtf8("caf\xc3\xa9.txt\n")));
    viewer.Window()->resize(480, 160);
    viewstest::SaveScreenshot(*viewer.Window(), "text-viewer");
    // A file that cannot be read leaves the listing in place, unlike the empty file below, which
    // is a valid text of no characters.
    viewer.SetTextFromFile(temp.Path() + "/missing", true);
    EXPECT_FALSE(viewer.Edit()->toPlainText().isEmpty());
    const std::string empty = temp.Path() + "/empty";
    std::ofstream(empty).flush();
    viewer.SetTextFromFile(empty, true);
    EXPECT_TRUE(viewer.Edit()->toPlainText().isEmpty());

    viewer.Window()->close();
    // Window() turns null on closing, and the next Open makes a second window.
    EXPECT_EQ(viewer.Window(), nullptr);
    viewer.Open();
    EXPECT_EQ(viewer.WindowsMade(), 2);
}

TEST(TextViewerView, EscapeAndCtrlWCloseTheViewer) {
    // A fresh viewer for each combination, since the first key press closes its window.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        NTextViewer viewer;
        viewer.Open();
        viewer.Show();
        QWidget* window = viewer.Window();
        QApplication::setActiveWindow(window);
        // Key shortcuts work in the active window, and activation arrives asynchronously, so the
        // test waits for it before typing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The key goes to the text field, which must not swallow it.
        QTest::keyClick(viewer.Edit(), keys.key(), keys.keyboardModifiers());
        EXPECT_EQ(viewer.Window(), nullptr) << QKeySequence(keys).toString().toStdString();
    }
}

TEST(TextViewerView, ASelfReleasedViewerGoesWithItsWindow) {
    // QPointer becomes null when its object is destroyed, which makes the release visible without
    // touching freed memory.
    QPointer<NTextViewer> viewer = new NTextViewer;
    viewer->InitAsSelfReleased();
    viewer->Open();
    viewer->Show();
    viewer->Window()->close();
    // No event loop runs here, so a deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewer.isNull());
}

TEST(HistoryWindowView, ShowsTheChosenAccountsEventsColouredAndClears) {
    viewstest::TempFolder temp;
    seams::FakeSettings settings;
    NNewHistoryLog log(settings, temp.Path() + "/HistoryLog", [] { return kNow; });
    const char* server = "127.0.0.1";
    // Seven events belong to tester and lie within the last 300 seconds; the one of guest is three
    // days old. The big.iso transfer ends with 226 but brought 1000 of 2000 bytes.
    log.addHistoryEvent(server, "tester", "", 3, 230, "Login successful.", kNow - 300, kNow - 299);
    log.addHistoryEvent(server, "tester", "/upload", 7, 250, "Directory successfully changed.", kNow - 290, 0);
    log.addHistoryEvent(server, "tester", "/upload/photo.jpg", 10, 226, "2400000 B of 2400000 B", kNow - 280,
                        kNow - 270);
    log.addHistoryEvent(server, "tester", "/upload/big.iso", 10, 226, "1000 B of 2000 B", kNow - 200, kNow - 150);
    log.addHistoryEvent(server, "tester", "/upload/new", 12, 257, "\"/upload/new\" created", kNow - 100, 0);
    log.addHistoryEvent(server, "tester", "/upload/a.txt --> /upload/b.txt", 14, 350, "Ready for RNTO.", kNow - 90, 0);
    log.addHistoryEvent(server, "tester", "/upload/locked", 13, 550, "Permission denied.", kNow - 80, 0);
    log.addHistoryEvent(server, "guest", "", 3, 530, "Login incorrect.", kNow - 3 * 86400, 0);
    HistoryWindow window(log);
    window.Show(true);
    EXPECT_EQ(window.Accounts()->count(), 2);
    window.Accounts()->setCurrentText(QStringLiteral("tester@127.0.0.1"));
    EXPECT_EQ(window.Table()->model()->rowCount(), 7);
    // Reads the text colour of the status cell through the model, so no painting is needed. A cell
    // without a colour gives an invalid QColor, which equals none of the expected ones.
    const auto colourOfRow = [&](int row) {
        const QModelIndex status = window.Table()->model()->index(row, HistoryEventsModel::kColumnStatus);
        return window.Table()->model()->data(status, Qt::ForegroundRole).value<QColor>();
    };
    EXPECT_EQ(colourOfRow(0), QColor(Qt::red));          // 550, newest first
    EXPECT_EQ(colourOfRow(1), QColor(255, 128, 0));      // 350
    // A good reply code is not enough: the short byte count turns the row red. Row 2 is the 257
    // event.
    EXPECT_EQ(colourOfRow(3), QColor(Qt::red));          // 226 short transfer
    window.Table()->resizeColumnsToContents();
    viewstest::SaveScreenshot(window, "history-window");

    QTest::keyClicks(window.Search(), QStringLiteral("photo"));
    EXPECT_EQ(window.Table()->model()->rowCount(), 1);
    window.Search()->clear();

    // Tester's events are all recent, so none is left and the account leaves the list. Guest's
    // event is older than a day and stays.
    window.findChild<QPushButton*>(QStringLiteral("clearDay"))->click();
    EXPECT_EQ(window.Accounts()->count(), 1);
    EXPECT_EQ(window.Accounts()->currentText(), QStringLiteral("guest@127.0.0.1"));
    // Answers the confirmation in place of a person, so it has to be set before the click.
    window.SetConfirm([] { return true; });
    window.findChild<QPushButton*>(QStringLiteral("clearAllServers"))->click();
    EXPECT_EQ(window.Accounts()->count(), 0);
}

}  // namespace
