// Drags, drops, type-ahead and renames in the whole window against the test
// vsftpd on the offscreen platform. Drops are QTest-style drop events sent
// to the real outlines, with the pasteboard the source outline writes for
// its selected rows (or, from another program, a bare text/uri-list).
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocumentServices.h"
#include "ServedWindow.h"
#include "ServedWindowRig.h"
#include "TempHome.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/PaneCommands.h"
#include "window/DragOutCopies.h"
#include "app/NDocument.h"
#include "addressbook/ServerConversion.h"
#include "app/TransferQueueHost.h"
#include "app/WndController.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/OutlineDrops.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/MacFS.h"
#include "engine/EngineServices.h"
#include "platform/UserDefaults.h"
#include "platform/qt/MainRunLoopBridge.h"
#include "queue/NMTM.h"
#include "queue/NNewHistoryLog.h"
#include "queue/RowStates.h"
#include "seams/FakeDirectSave.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "window/MainWndFtp.h"

namespace {

// Every wait made through Served passes this same limit, so a step that never comes about ends as
// a false result and a failed assertion, not as a hung test.
constexpr double kServerSeconds = 60.0;

// Opened in binary mode so that the bytes compare exactly. A file that isn't there gives an empty
// string, just as an empty file does, which lets a wait poll for a file before it exists but means
// that existence has to be asked separately.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The members used here without a declaration, such as home, clock, services and queue, come from
// the rig. As a base it outlives TearDown, so the window can still reach them while it closes.
class PaneDragsServers : public ::testing::Test, protected apptest::ServedWindowRig {
protected:
    void SetUp() override {
        MakeSharedTextConverters();
        SetHistoryLogService(history.EngineService());
        // The tests write their local files here with std::ofstream, which creates files but no
        // folders.
        std::filesystem::create_directories(home.path() + "/work");
    }
    // The document is told first, then the window closes, then the posted deletions are delivered
    // by hand, since no event loop runs here to do it. All of this comes before the history
    // service is taken away. The window is null when a test gave up before opening one.
    void TearDown() override {
        if (window) {
            window->Document().SetWindowIsClosing();
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The service belongs to this fixture while the setting is global, so it must not stay set
        // for the next test.
        SetHistoryLogService(nullptr);
    }
    // The window, its right pane connected to the server's folder of this test.
    bool OpenWindow(const testsupport::TestServer& server, const testsupport::ServerFolder& folder) {
        // The window owns its document, while the fixture only keeps a raw pointer to the window.
        // It is set before anything below can fail, so TearDown closes the window even when this
        // method returns false.
        window = new DocumentWindow(
            std::make_unique<NDocument>(services.Environment(store, clock, engines, &queue.HandOver()), false, 0));
        window->show();
        QApplication::setActiveWindow(window);
        left = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
        right = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
        // A pane that can't be found by its object name makes the caller's ASSERT_TRUE fail here,
        // before Local or Remote would dereference null.
        if (!left || !right) return false;
        DocumentPane* pane = window->Document().GetBrowserForConnectFromAB();
        // Set before connecting, because the pane needs the folder by the time its login is
        // through.
        pane->SetChangeDirAfterLogin(QString::fromStdString(folder.remote()));
        window->Document().ConnectFtpClient(pane, apptest::RecordOf(server), window::kConnectAddressBook);
        // The path shows that the pane reached the folder and the idle check that its command has
        // ended. Tests select rows right after this, so they need both.
        return Served([&] { return Idle() && Remote().RemotePath() == QString::fromStdString(folder.remote()); });
    }
    // Local and Remote stand for the left and right side, not for what the pane shows: one test
    // connects the left side to a server, another ends with the right side on the local disk. Both
    // dereference the pane views, so they are valid only once a window is open.
    browser::NFileBrowser& Local() { return *left->Outline()->Pane(); }
    browser::NFileBrowser& Remote() { return *right->Outline()->Pane(); }
    // The condition is asked again and again while the server and the test's clock are served, so
    // it should only look at state and change none.
    bool Served(const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, kServerSeconds); }
    bool Idle() { return apptest::RemoteIdle(Remote()); }
    bool ShowLocal(const std::string& folder) { return Local().ShowLocalFolder(plat::FSSpec{1, folder}); }

    // The pasteboard the outline writes when its pane's selection is dragged.
    std::unique_ptr<QMimeData> DragSelected(browser::NBrowserOutline& from) {
        // Takes whatever is selected at this moment, so SelectItem has to come first. The caller
        // owns the data and must keep it until the drop has been delivered.
        return from.Drops()->WriteRows(*from.Pane(), from.Pane()->SelectedRows(), browser::EPasteboardUse::kDrag);
    }
    // Moves over the outline and drops at the point; true when it was taken.
    bool DropOn(browser::NBrowserOutline& onto, QMimeData& data, QPoint point = QPoint(-1, -1)) {
        // Without a point the drop goes to the middle of the viewport, 4 pixels above its lower
        // edge: (150, 196) in a viewport of 300 by 200. In the short listings of these tests that
        // is below the last row, so the drop is meant for the folder shown and not for a row.
        if (point.x() < 0) point = QPoint(onto.viewport()->width() / 2, onto.viewport()->height() - 4);
        // Enter, move and drop arrive in the order Qt gives them in a real drag. Both actions are
        // offered, so the outline decides between copying and moving. Each event is sent directly
        // and is handled before sendEvent returns.
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto.viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto.viewport(), &move);
        // Qt creates these events as not accepted, so acceptance has to come from the outline. As
        // in a real drag, a refused move is never followed by a drop, and this is how the tests
        // see a refusal.
        if (!move.isAccepted()) return false;
        QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(onto.viewport(), &drop);
        return drop.isAccepted();
    }
    // The key shortcuts of a pane act while it has the focus in the active window.
    void Focus(browser::NBrowserOutline& outline) {
        QApplication::setActiveWindow(window);
        outline.setFocus();
        QApplication::processEvents();
    }
    // Waits for exactly this many rows, all finished. Finished rows stay in the queue, so the
    // count adds up over a test: after one upload, a second one is awaited with 2, and the old row
    // alone can't satisfy it. Too many rows, or one that stops in another state, lets the wait run
    // out and gives false.
    bool RowsFinished(std::size_t count) {
        return Served([&] {
            const auto& rows = queue.Queue().Rows();
            if (rows.size() != count) return false;
            for (const auto& row : rows)
                if (row->State() != kRowFinished) return false;
            return true;
        });
    }
    // The qualified call is needed because this method hides the one of the same name in the rig.
    void Shot(const char* name) { ServedWindowRig::Shot(*window, name); }

    // None of the three is reset when the window is deleted. The two views are children of the
    // window and go with it, so a test that opens a second window has to look them up again.
    DocumentWindow* window = nullptr;
    browser::BrowserPaneView* left = nullptr;
    browser::BrowserPaneView* right = nullptr;
};

TEST_F(PaneDragsServers, ALocalFileDraggedOntoTheRemotePaneIsUploadedThroughTheQueue) {
    // Has to stand before the next line, which dereferences the result of FindTestServer without a
    // check of its own.
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    // The folder is known by two paths: remote() is what the FTP client is given, local() is the
    // same folder on this machine's disk. Results can so be checked on disk, without trusting the
    // client under test.
    testsupport::ServerFolder folder(server, "dragup");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(OpenWindow(server, folder));
    const std::string work = home.path() + "/work";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the pane lists the folder. Written after the listing, it might have no row to select.
    std::ofstream(work + "/up load.txt") << "dragged up\n";
    ASSERT_TRUE(ShowLocal(work));
    Local().SelectItem(QStringLiteral("up load.txt"));
    auto data = DragSelected(*left->Outline());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("KWEL Local Drag Type")));
    ASSERT_TRUE(DropOn(*right->Outline(), *data));
    // Queued once the pane's worker looked at the file.
    ASSERT_TRUE(Served([&] { return !queue.Queue().Rows().empty(); }));
    // Checked before waiting for the end, so that a wrong number of rows is reported at once
    // instead of after the full wait of RowsFinished.
    ASSERT_EQ(queue.Queue().Rows().size(), 1u) << "the drop queued one upload";
    ASSERT_TRUE(RowsFinished(1));
    EXPECT_EQ(ReadAll(folder.local("up load.txt")), "dragged up\n");
    // The queue row finishes apart from the pane's new listing, so the listing needs a wait of its
    // own.
    ASSERT_TRUE(Served([&] { return Idle() && Remote().GetRowNamed(QStringLiteral("up load.txt")); }))
        << "the remote pane lists the folder the upload went to";
    Shot("drag-local-onto-remote");
}

TEST_F(PaneDragsServers, ARemoteFileDraggedOntoTheLocalPaneIsDownloaded) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "dragdown");
    ASSERT_TRUE(folder.ok()) << folder.error();
    // The file must be on the server before the window connects, since the row selected below
    // comes from the listing made at login.
    ASSERT_TRUE(folder.writeFile("down.txt", "dragged down\n"));
    ASSERT_TRUE(OpenWindow(server, folder));
    const std::string work = home.path() + "/work";
    ASSERT_TRUE(ShowLocal(work));
    ASSERT_TRUE(Remote().GetRowNamed(QStringLiteral("down.txt")));
    Remote().SelectItem(QStringLiteral("down.txt"));
    auto data = DragSelected(*right->Outline());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("KWEL Promise Dragging Type")));
    ASSERT_TRUE(DropOn(*left->Outline(), *data));
    EXPECT_TRUE(data->urls().isEmpty()) << "inside the program remote rows are promised, not named";
    // No real drag runs here that could report its end, so the test tells the source outline
    // itself, after the drop.
    right->Outline()->Drops()->DragEnded(Remote());
    // Queued once the local folder was found there, looked for on the pane's worker.
    ASSERT_TRUE(Served([&] { return !queue.Queue().Rows().empty(); }));
    ASSERT_EQ(queue.Queue().Rows().size(), 1u);
    ASSERT_TRUE(RowsFinished(1));
    EXPECT_EQ(ReadAll(work + "/down.txt"), "dragged down\n");
}

// The two files take different ways out: only the first name is offered to the file manager, and
// the second has to follow into the folder the answer names. Asking the data for the direct save
// format plays the file manager's part, as the request itself starts the download.
TEST_F(PaneDragsServers, RemoteRowsDroppedOnAFileManagersFolderAreDownloadedThere) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "dragout");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("out one.txt", "first file\n"));
    // The length is given because the first byte is a zero, at which a plain literal would end and
    // leave an empty file. The carriage return and line feed would show a transfer that converts
    // line ends.
    ASSERT_TRUE(folder.writeFile("two.bin", std::string("\x00\xff\r\n", 4)));
    const std::string target = home.path() + "/file-manager";
    std::filesystem::create_directories(target);
    // The engine's messages reach the window, as in the program.
    plat::MainRunLoopBridge bridge;
    ASSERT_TRUE(OpenWindow(server, folder));
    seams::FakeDirectSave desktop;
    window->Panes().Commands().DragOut().SetDirectSave(&desktop);
    Remote().SelectItem(QStringLiteral("out one.txt"));
    const int second = Remote().GetRowIndexNamed(QStringLiteral("two.bin"));
    ASSERT_GE(second, 0);
    // Select without Clear adds this row to the one SelectItem chose, so both are dragged.
    Remote().selectionModel()->select(Remote().index(second, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(Remote().SelectedRows().size(), 2u);
    auto data = DragSelected(*right->Outline());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("KWEL Promise Dragging Type")));
    const QString directSave = QString::fromLatin1(seams::DirectSave::kFormat);
    ASSERT_TRUE(data->formats().contains(directSave));
    EXPECT_FALSE(data->formats().contains(QStringLiteral("text/uri-list"))) << "no copies to name";
    // The offer is looked at after a turn of the event loop, not straight after the pasteboard was
    // written.
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.offered, QStringList{QStringLiteral("out one.txt")});

    // Over the program's own pane nothing is fetched.
    const QPoint point(left->Outline()->viewport()->width() / 2, left->Outline()->viewport()->height() - 4);
    QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left->Outline()->viewport(), &enter);
    // While the drag is over a pane of this program, the same request that later starts the
    // download has to come back empty.
    EXPECT_TRUE(data->data(directSave).isEmpty());
    EXPECT_TRUE(Idle()) << "no command ran for a look from inside";

    // Out to the file manager, which names the file in the folder the drop landed in.
    QDragLeaveEvent leave;
    // Only after leaving the pane does a request count as coming from outside, so this must come
    // before the next call of data().
    QApplication::sendEvent(left->Outline()->viewport(), &leave);
    // The answer names the first file only. Its folder, file-manager, is where two.bin is then
    // expected as well.
    desktop.answer = QUrl::fromLocalFile(QString::fromStdString(target + "/out one.txt")).toString();
    EXPECT_EQ(data->data(directSave), "S") << "answered at once, the download runs on";
    right->Outline()->Drops()->DragEnded(Remote());
    // A size of 4 means that two.bin is there in full; while it is missing, ReadAll gives an empty
    // string and the wait goes on.
    ASSERT_TRUE(Served([&] { return Idle() && ReadAll(target + "/two.bin").size() == 4; }));
    EXPECT_EQ(ReadAll(target + "/out one.txt"), "first file\n");
    EXPECT_EQ(ReadAll(target + "/two.bin"), std::string("\x00\xff\r\n", 4)) << "the bytes as the server holds them";
    EXPECT_TRUE(queue.Queue().Rows().empty()) << "the fetch is the pane's own command, not a queue row";
    EXPECT_EQ(data->data(directSave), "S") << "asked again: nothing starts twice";
    // Gives a download wrongly started by the second request time to end before the desktop is
    // taken away.
    ASSERT_TRUE(Served([&] { return Idle(); }));
    // The desktop is a local of this test and is gone before TearDown closes the window, so the
    // window must not keep its address.
    window->Panes().Commands().DragOut().SetDirectSave(nullptr);
}

TEST_F(PaneDragsServers, AFileDroppedInFromAnotherProgramIsUploaded) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "dropin");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(OpenWindow(server, folder));
    const std::string outside = home.path() + "/Desktop";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/from the desktop.txt") << "from elsewhere\n";
    // Holds nothing but the file's URL and none of the program's own drag types, so the outline
    // has to treat it as coming from elsewhere. No outline started this drag, so there is no
    // DragEnded to call.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(outside + "/from the desktop.txt"))});
    ASSERT_TRUE(DropOn(*right->Outline(), data));
    ASSERT_TRUE(RowsFinished(1));
    EXPECT_EQ(ReadAll(folder.local("from the desktop.txt")), "from elsewhere\n");
}

TEST_F(PaneDragsServers, AFileDroppedOntoARemoteFolderRowGoesIntoThatFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "dropinto");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.makeFolder("inbox"));
    ASSERT_TRUE(folder.writeFile("note.txt", "a file row\n"));
    ASSERT_TRUE(OpenWindow(server, folder));
    const std::string outside = home.path() + "/Desktop";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/into.txt") << "into the folder\n";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(outside + "/into.txt"))});
    browser::NBrowserOutline& outline = *right->Outline();
    // visualRect answers in viewport coordinates, the same ones DropOn puts into its events, so
    // the centre of the rectangle falls on the row.
    const QRect inbox = outline.visualRect(Remote().IndexOfRow(Remote().GetRowNamed(QStringLiteral("inbox"))));
    ASSERT_TRUE(inbox.isValid());
    ASSERT_TRUE(DropOn(outline, data, inbox.center()));
    ASSERT_TRUE(RowsFinished(1));
    EXPECT_EQ(ReadAll(folder.local("inbox/into.txt")), "into the folder\n");
    // Onto a file row, the drop goes into the folder the pane shows (once the
    // pane is idle again: a locked pane takes no drops).
    ASSERT_TRUE(Served([&] { return Idle(); }));
    // Measured only now, since the first upload may have made the pane list its folder again and
    // rows may have moved.
    const QRect note = outline.visualRect(Remote().IndexOfRow(Remote().GetRowNamed(QStringLiteral("note.txt"))));
    ASSERT_TRUE(DropOn(outline, data, note.center()));
    // Two rows, because the finished upload into inbox is still in the queue. The same source file
    // now exists twice on the server, as inbox/into.txt and as into.txt.
    ASSERT_TRUE(RowsFinished(2));
    EXPECT_EQ(ReadAll(folder.local("into.txt")), "into the folder\n");
}

TEST_F(PaneDragsServers, ARemoteFileDraggedBetweenTwoFtpPanesIsCopiedFromServerToServer) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder from(server, "dragsts-from");
    testsupport::ServerFolder to(server, "dragsts-to");
    ASSERT_TRUE(from.ok() && to.ok()) << from.error() << to.error();
    ASSERT_TRUE(from.writeFile("both ways.txt", "server to server\n"));
    ASSERT_TRUE(OpenWindow(server, from));
    // The left pane connects too, to the other folder.
    Local().SetChangeDirAfterLogin(QString::fromStdString(to.remote()));
    // The left pane is handed over directly, whereas OpenWindow lets the document choose the pane
    // for a connection. Idle looks only at the right side, so the wait below asks about the left
    // one itself.
    window->Document().ConnectFtpClient(&Local(), apptest::RecordOf(server), window::kConnectAddressBook);
    ASSERT_TRUE(Served([&] {
        return apptest::RemoteIdle(Local()) && Local().RemotePath() == QString::fromStdString(to.remote());
    }));
    Remote().SelectItem(QStringLiteral("both ways.txt"));
    auto data = DragSelected(*right->Outline());
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(DropOn(*left->Outline(), *data));
    right->Outline()->Drops()->DragEnded(Remote());
    // The file can exist before its last bytes have arrived, so both panes must be idle before the
    // contents are compared.
    ASSERT_TRUE(Served([&] {
        return std::filesystem::exists(to.local("both ways.txt")) && apptest::RemoteIdle(Local()) && Idle();
    }));
    EXPECT_EQ(ReadAll(to.local("both ways.txt")), "server to server\n");
    EXPECT_TRUE(std::filesystem::exists(from.local("both ways.txt"))) << "a copy, not a move";
    EXPECT_TRUE(queue.Queue().Rows().empty()) << "from server to server on the panes' own clients";
}

TEST_F(PaneDragsServers, ARemoteFileDroppedOntoAFolderOfItsOwnPaneMovesThere) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "dragmove");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.makeFolder("archive"));
    ASSERT_TRUE(folder.writeFile("old report.txt", "moved along\n"));
    ASSERT_TRUE(OpenWindow(server, folder));
    Remote().SelectItem(QStringLiteral("old report.txt"));
    auto data = DragSelected(*right->Outline());
    ASSERT_NE(data, nullptr);
    browser::NBrowserOutline& outline = *right->Outline();
    const QRect archive = outline.visualRect(Remote().IndexOfRow(Remote().GetRowNamed(QStringLiteral("archive"))));
    // The drop lands on a folder row of the pane the drag came from, and there it moves the file.
    // Dropped on the other pane, as in the test before, a remote file is copied.
    ASSERT_TRUE(DropOn(outline, *data, archive.center()));
    right->Outline()->Drops()->DragEnded(Remote());
    ASSERT_TRUE(Served([&] { return Idle() && std::filesystem::exists(folder.local("archive/old report.txt")); }));
    EXPECT_FALSE(std::filesystem::exists(folder.local("old report.txt")));
    EXPECT_EQ(ReadAll(folder.local("archive/old report.txt")), "moved along\n");
    // The move on the server comes first and the new listing later, so the row's disappearance is
    // awaited separately.
    ASSERT_TRUE(Served([&] { return Idle() && !Remote().GetRowNamed(QStringLiteral("old report.txt")); }))
        << "the pane lists its folder again";
}

TEST_F(PaneDragsServers, AFileDroppedBackIntoItsOwnFolderIsRefused) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "dropback");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("stay.txt", "stays\n"));
    ASSERT_TRUE(OpenWindow(server, folder));
    const std::string work = home.path() + "/work";
    std::ofstream(work + "/here.txt") << "here\n";
    ASSERT_TRUE(ShowLocal(work));
    Local().SelectItem(QStringLiteral("here.txt"));
    auto local = DragSelected(*left->Outline());
    ASSERT_NE(local, nullptr);
    // With no point given, the drop is meant for the folder shown, which is the one the file lies
    // in. The outline already refuses the move event, so DropOn returns false without sending a
    // drop.
    EXPECT_FALSE(DropOn(*left->Outline(), *local)) << "a local file back into its folder";
    Remote().SelectItem(QStringLiteral("stay.txt"));
    auto remote = DragSelected(*right->Outline());
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(DropOn(*right->Outline(), *remote)) << "a remote file back into its folder";
    right->Outline()->Drops()->DragEnded(Remote());
    EXPECT_TRUE(queue.Queue().Rows().empty());
}

TEST_F(PaneDragsServers, CopyAndPasteMoveFilesBetweenThePanesThroughTheQueue) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "copypaste");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("on server.txt", "from the server\n"));
    ASSERT_TRUE(OpenWindow(server, folder));
    const std::string work = home.path() + "/work";
    std::ofstream(work + "/on disk.txt") << "from the disk\n";
    ASSERT_TRUE(ShowLocal(work));

    // A remote copy pasted into the same pane would copy the file onto itself: refused.
    Remote().SelectItem(QStringLiteral("on server.txt"));
    Focus(*right->Outline());
    QTest::keyClick(right->Outline(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("KWEL Promise Drag")), "copy");
    QTest::keyClick(right->Outline(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(queue.Queue().Rows().empty());
    // Into the local pane it downloads.
    Focus(*left->Outline());
    // No new copy is made: the refused paste has to leave the clipboard as it was, and the same
    // contents are now taken by the other pane.
    QTest::keyClick(left->Outline(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(RowsFinished(1));
    EXPECT_EQ(ReadAll(work + "/on server.txt"), "from the server\n");

    // A local copy pasted into the remote pane uploads.
    ASSERT_TRUE(Served([&] { return Local().GetRowNamed(QStringLiteral("on disk.txt")) != nullptr; }));
    Local().SelectItem(QStringLiteral("on disk.txt"));
    Focus(*left->Outline());
    QTest::keyClick(left->Outline(), Qt::Key_C, Qt::ControlModifier);
    // A local copy names its file by URL, while the remote copy above is marked by the program's
    // own type.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->urls().size(), 1);
    Focus(*right->Outline());
    QTest::keyClick(right->Outline(), Qt::Key_V, Qt::ControlModifier);
    // The count is 2 because the download from the first half is still listed.
    ASSERT_TRUE(RowsFinished(2));
    EXPECT_EQ(ReadAll(folder.local("on disk.txt")), "from the disk\n");
    EXPECT_TRUE(std::filesystem::exists(work + "/on disk.txt")) << "a copy leaves the original";
}

TEST_F(PaneDragsServers, TypingReaSelectsReadmeAndF2RenamesARemoteFileOnTheServer) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "renameinplace");
    ASSERT_TRUE(folder.ok()) << folder.error();
    // One name sorts before readme.txt and one after it, so a selection that stays on the first
    // row or runs to the last can't pass for a match.
    ASSERT_TRUE(folder.writeFile("alpha.txt", "a\n"));
    ASSERT_TRUE(folder.writeFile("readme.txt", "read me\n"));
    ASSERT_TRUE(folder.writeFile("zeta.txt", "z\n"));
    ASSERT_TRUE(OpenWindow(server, folder));
    right->Outline()->setFocus();
    QTest::keyClicks(right->Outline(), QStringLiteral("rea"));
    const auto selected = Remote().SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->iName, QStringLiteral("readme.txt"));
    Shot("type-ahead-rea");

    QTest::keyClick(right->Outline(), Qt::Key_F2);
    auto* editor = right->Outline()->findChild<QLineEdit*>(QStringLiteral("nameEditor"));
    ASSERT_NE(editor, nullptr) << "F2 starts renaming";
    // The typed text has to replace the whole name, extension included. Otherwise the result could
    // be a mix of the old and the new name.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("README.first"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(Served([&] {
        return Idle() && std::filesystem::exists(folder.local("README.first")) &&
               Remote().GetRowNamed(QStringLiteral("README.first"));
    }));
    EXPECT_FALSE(std::filesystem::exists(folder.local("readme.txt")));
    EXPECT_EQ(ReadAll(folder.local("README.first")), "read me\n");

    // Escape abandons a typed name: nothing goes to the server.
    Remote().SelectItem(QStringLiteral("alpha.txt"));
    QTest::keyClick(right->Outline(), Qt::Key_F2);
    // The editor is looked up again, because the pointer from above belongs to an edit that has
    // ended.
    editor = right->Outline()->findChild<QLineEdit*>(QStringLiteral("nameEditor"));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("omega.txt"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    // Zero means that the pane has no command under way, so Escape sent no rename. The two checks
    // on disk then confirm that alpha.txt kept its name.
    EXPECT_EQ(Remote().AsyncCommand(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.local("alpha.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.local("omega.txt")));
}

TEST_F(PaneDragsServers, ASideOnAnAddressBookServerReconnectsToItsFolderAfterARestart) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "tabrestore");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.makeFolder("deeper"));
    ASSERT_TRUE(folder.writeFile("deeper/kept.txt", "still here\n"));
    // The record as the address book hands it out: it names its stored entry.
    const ABObjectID entry{EABEntity::Server, 7};
    const CServerInfo record =
        ServerInfoFromAttributes(AttributesFromServerInfo(apptest::RecordOf(server)), EServerNameRule::kRecordAsIs, entry)
            .record;
    // The saved window settings lead back to the server through this entry, so it must be there
    // when the second window opens. Clearing the map further down plays the deleted entry.
    services.servers[entry.URI()] = record;
    // Unlike OpenWindow, this connects nothing, so a connection in a reopened window can only come
    // from the saved settings. The document is given 1, the same number SaveWindowSettings gets
    // below. The pane pointers are looked up afresh, as the old ones went with the old window.
    auto open = [&] {
        window = new DocumentWindow(
            std::make_unique<NDocument>(services.Environment(store, clock, engines, &queue.HandOver()), false, 1));
        window->show();
        left = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
        right = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
    };
    open();
    DocumentPane* pane = window->Document().GetBrowserForConnectFromAB();
    pane->SetChangeDirAfterLogin(QString::fromStdString(folder.remote("deeper")));
    window->Document().ConnectFtpClient(pane, record, window::kConnectAddressBook);
    const QString deeper = QString::fromStdString(folder.remote("deeper"));
    ASSERT_TRUE(Served([&] { return Idle() && Remote().RemotePath() == deeper; }));
    // Saved while the pane is still connected and in the deeper folder, as that is the state to be
    // restored.
    window->Controller().SaveWindowSettings(1);
    window->Document().SetWindowIsClosing();
    window->close();
    // The first window is really gone before the second opens, as it would be after a restart.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    open();
    // The row of kept.txt shows that the folder was listed again and that the path was not merely
    // remembered.
    ASSERT_TRUE(Served([&] { return Idle() && Remote().RemotePath() == deeper && Remote().GetRowNamed(QStringLiteral("kept.txt")); }))
        << "the right side came back on its server and folder";
    Shot("restored-server-side");

    // An entry gone from the address book leaves the side on the local disk.
    window->Controller().SaveWindowSettings(1);
    window->Document().SetWindowIsClosing();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    services.servers.clear();
    open();
    // Time and the event loop both move on, so a reconnection that was put off would have had its
    // chance to start before the type is checked.
    clock.advance(std::chrono::seconds(1));
    QApplication::processEvents();
    EXPECT_EQ(Remote().Type(), browser::kPaneLocal);
}

TEST_F(PaneDragsServers, F2RenamesALocalFileAndRefusesATakenName) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "renamelocal");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(OpenWindow(server, folder));
    const std::string work = home.path() + "/work";
    std::ofstream(work + "/old.txt") << "old\n";
    std::ofstream(work + "/taken.txt") << "taken\n";
    ASSERT_TRUE(ShowLocal(work));
    // The ASSERT inside leaves only this lambda, not the test, so the checks after each call still
    // run.
    auto rename = [&](const char* from, const char* to) {
        Local().SelectItem(QString::fromLatin1(from));
        left->Outline()->setFocus();
        QTest::keyClick(left->Outline(), Qt::Key_F2);
        auto* editor = left->Outline()->findChild<QLineEdit*>(QStringLiteral("nameEditor"));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromLatin1(to));
        QTest::keyClick(editor, Qt::Key_Return);
        // The name is acted on once the editor has gone, on the next turn of the loop.
        QApplication::processEvents();
        // A second turn runs what the first one posted, so the rename is through before the disk
        // is read. No server is involved, so there is nothing to wait for with Served.
        QApplication::processEvents();
    };
    rename("old.txt", "new.txt");
    EXPECT_EQ(ReadAll(work + "/new.txt"), "old\n");
    EXPECT_FALSE(std::filesystem::exists(work + "/old.txt"));
    EXPECT_TRUE(Local().GetRowNamed(QStringLiteral("new.txt")));
    // Starts from the file the first rename made. A refusal must leave both files whole: taken.txt
    // still reads "taken" and new.txt still reads "old".
    rename("new.txt", "taken.txt");
    EXPECT_EQ(ReadAll(work + "/taken.txt"), "taken\n") << "a taken name is never replaced";
    EXPECT_EQ(ReadAll(work + "/new.txt"), "old\n");
}

}  // namespace
