// The whole window on the offscreen platform, driven through its own File
// menu actions: Delete moves a local file into the Trash of the data home
// (with its .trashinfo); on a server it asks once in the window's question
// and removes two files and a folder there; New Folder proposes a name on
// the server and makes the folder under the name typed into the row; Folder
// Size shows the sizes of three server folders in their rows; a copy (F6) to
// a pane that still logs in is uploaded into the folder the log-in opens;
// View shows a server's text file in a viewer window; Listing as Text shows
// a local folder as "ls -la" lists it; Make Archive and Unpack Archive go
// through their panels and View shows an archive's member; the disc and
// droplet items stand disabled.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DocumentServices.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/WndController.h"
#include "browser/BrowserFormat.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/OutlineDrops.h"
#include "browser/PasteboardFormats.h"
#include "platform/qt/MainRunLoopBridge.h"
#include "core/MacFS.h"
#include "platform/UserDefaults.h"
#include "seams/DocumentPane.h"
#include "seams/FakeDirectSave.h"
#include "seams/Strings.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "window/MainWndFtp.h"
#include "window/PaneNavigation.h"
#include "app/DocumentPanes.h"
#include "app/PaneCommands.h"
#include "window/DragOutCopies.h"
#include "support/LocalFolders.h"
#include "tools/ui/NBurn.h"

namespace {

namespace fs = std::filesystem;

// One object serves the whole test program, so whatever an earlier test left in its queue can
// still be there. A test that looks for a new hand-over therefore counts the entries before it
// acts and waits for the count to grow.
apptest::DocumentServices documentServices;
// Upper limit for one wait, in seconds. The burning test hands the same limit to Qt as 60000
// milliseconds.
constexpr double kServerSeconds = 60.0;

// Binary mode keeps a zero byte and "\r\n" as they are on the disk. A file that can't be opened
// reads as an empty string, so a missing file shows up as a failed comparison at the caller.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// QApplication keeps a reference to argc and uses the argv array for as long as it lives. The
// three are therefore members declared before app: they are ready when app is constructed and are
// destroyed after it.
struct App {
    App() : app(argc, argv) { MakeSharedTextConverters(); }
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app;
};

// Builds a new home folder, application, settings file and window for each test. By convention the
// left pane shows local folders and the right pane is the one that gets connected to a server. A
// test focuses a pane, selects rows by name, triggers a menu action and then waits with Served,
// because much of the work goes on after the action has returned.
class PaneFileWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    void SetUp() override {
        // Qt picks its platform plugin while the QApplication is constructed, so the variable has
        // to be set before App is made below.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The home comes before the settings, since the path of the settings file is taken from
        // it.
        home = std::make_unique<testsupport::TempHome>();
        app = std::make_unique<App>();
        store = std::make_unique<plat::UserDefaults>(home->defaultsFile());
        window = new DocumentWindow(std::make_unique<NDocument>(documentServices.Environment(*store, clock, engines), false, 0));
        window->show();
        QApplication::setActiveWindow(window);
        leftView = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
        rightView = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
        // A fatal failure here makes gtest skip the test body, so the tests use both views without
        // checking them again. TearDown still runs.
        ASSERT_TRUE(leftView && rightView);
    }
    void TearDown() override {
        if (window) {
            window->Document().SetWindowIsClosing();
            window->close();
            // A deletion that close() merely posts would wait for an event loop that no longer
            // runs here. Sending the DeferredDelete events by hand carries it out now, while the
            // settings, the home and the application still exist.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The settings go before the home that holds their file. The application goes last,
        // because no widget may outlive the QApplication.
        store.reset();
        home.reset();
        app.reset();
    }
    // Runs the window on the test's own clock until done returns true, and returns false when the
    // time is up. The condition is asked again and again, so it may also note what it found in a
    // captured variable, as the viewer tests do.
    bool Served(const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, kServerSeconds); }
    // The File menu's item, as a person finds it there.
    QAction* FileItem(const char* name) {
        // Looks just at the menu's direct entries, by object name; an item inside a submenu isn't
        // found. The result is null when the menu or the item is missing, so a test that triggers
        // the result at once relies on the item being there.
        auto* file = window->findChild<QMenu*>(QStringLiteral("fileMenu"));
        if (!file) return nullptr;
        for (QAction* action : file->actions())
            if (action->objectName() == QLatin1String(name)) return action;
        return nullptr;
    }
    // The menu actions are triggered without naming a pane, so the pane meant has to hold the
    // focus first. Processing the events lets the window take note of the change before the action
    // comes.
    void Focus(browser::BrowserPaneView* view) {
        view->Outline()->setFocus();
        QCoreApplication::processEvents();
    }
    // Replaces the selection with whole rows, found by name. A name that isn't in the pane fails
    // the test, but ASSERT_GE leaves just this helper: the caller goes on with the rows selected
    // so far. The pane must therefore have finished reading its folder before the call.
    static void Select(browser::NFileBrowser& pane, std::initializer_list<const char*> names) {
        pane.UnselectAll();
        for (const char* name : names) {
            const int at = pane.GetRowIndexNamed(name);
            ASSERT_GE(at, 0) << name;
            pane.selectionModel()->select(pane.index(at, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Connects the right pane into the server folder.
    bool ConnectInto(const testsupport::TestServer& server, const testsupport::ServerFolder& folder) {
        // The folder is set before the connection starts, because it is opened as part of the
        // log-in. At the end both conditions have to hold: a pane that is idle but shows some
        // other folder doesn't count as connected. False means that no pane was offered or that
        // the folder wasn't reached in time.
        DocumentPane* asked = window->Document().GetBrowserForConnectFromAB();
        if (!asked) return false;
        asked->SetChangeDirAfterLogin(QString::fromStdString(folder.remote()));
        window->Document().ConnectFtpClient(asked, apptest::RecordOf(server), window::kConnectAddressBook);
        browser::NFileBrowser& remote = *rightView->Outline()->Pane();
        return Served([&] { return apptest::RemoteIdle(remote) && remote.RemotePath().toStdString() == folder.remote(); });
    }
    // Pending events are processed first so that the picture shows the state just reached. A
    // picture that can't be written is noted as a failure, but the test goes on.
    void Shot(const char* name) {
        const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
    }

    std::unique_ptr<App> app;
    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<plat::UserDefaults> store;
    // The document is built on this clock and Served passes the same one to ServeUntil; waiting on
    // another clock would not move the document's timers.
    seams::ManualScheduler clock;
    apptest::PlainFtpFactory engines;
    // A plain pointer, because TearDown ends the window through close() and Qt's deferred
    // deletion. The two views below are found inside the window and must not be used after that.
    DocumentWindow* window = nullptr;
    browser::BrowserPaneView* leftView = nullptr;
    browser::BrowserPaneView* rightView = nullptr;
};

// Two files are made so that the test sees both sides: old.txt has to go and keep.txt has to stay.
// Since keep.txt is then the one row left, it also shows where the selection moves after a
// deletion.
TEST_F(PaneFileWindow, DeleteMovesALocalFileToTheTrashOfTheDataHome) {
    const std::string files = home->path() + "/files";
    fs::create_directory(files);
    std::ofstream(files + "/old.txt") << "old";
    std::ofstream(files + "/keep.txt") << "keep";
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    ASSERT_TRUE(local.ShowLocalFolder(plat::FSSpec{1, files}));
    Focus(leftView);
    Select(local, {"old.txt"});
    QAction* remove = FileItem("toolDelete");
    ASSERT_NE(remove, nullptr) << "Delete is in the File menu";
    EXPECT_EQ(remove->shortcut(), QKeySequence(QKeySequence::Delete));
    remove->trigger();
    // The rows are compared further down, so the pane must first have read its folder again after
    // the removal.
    ASSERT_TRUE(testsupport::WaitForLocalFolders({&local}));
    EXPECT_FALSE(fs::exists(files + "/old.txt"));
    EXPECT_TRUE(fs::exists(files + "/keep.txt"));
    // A trash folder keeps the item under "files" and a note of the same name plus ".trashinfo"
    // under "info". The note's Path line tells where the item came from, which is what a later
    // restore needs.
    const std::string trash = home->path() + "/data/Trash";
    EXPECT_TRUE(fs::exists(trash + "/files/old.txt"));
    std::ifstream info(trash + "/info/old.txt.trashinfo");
    std::stringstream text;
    text << info.rdbuf();
    // The path is compared as plain text. The trash format percent-encodes special characters, so
    // this holds as long as the temporary path has none.
    EXPECT_NE(text.str().find("Path=" + files + "/old.txt"), std::string::npos) << text.str();
    EXPECT_EQ(local.GetRowNamed("old.txt"), nullptr);
    ASSERT_NE(local.SelectedRow(), nullptr);
    EXPECT_EQ(local.SelectedRow()->iName, QString("keep.txt"));
    EXPECT_TRUE(window->findChildren<QDialog*>(QStringLiteral("Question")).isEmpty()) << "nothing is asked";
}

// Three items of two kinds are removed with a single confirmation. The folder "tree" isn't empty,
// so its content has to go before the folder itself can; stays.txt is left unselected and proves
// that nothing else is touched.
TEST_F(PaneFileWindow, DeleteOnAServerAsksOnceAndRemovesTwoFilesAndAFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    // The result is dereferenced without a check, so this relies on the macro above having ended
    // the test when there is no such server.
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "panedelete");
    ASSERT_TRUE(folder.ok()) << folder.error();
    for (const char* name : {"one.txt", "two.txt", "tree/inner.txt", "stays.txt"}) ASSERT_TRUE(folder.writeFile(name, name));
    ASSERT_TRUE(ConnectInto(server, folder));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();
    Focus(rightView);
    Select(remote, {"one.txt", "two.txt", "tree"});
    FileItem("toolDelete")->trigger();
    // The question doesn't block: trigger() has returned while the dialog is open, so the test can
    // find it and press its button from here.
    const QList<QDialog*> asked = window->findChildren<QDialog*>(QStringLiteral("Question"));
    ASSERT_EQ(asked.size(), 1) << "one question for the three items";
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked[0]->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/delete-question.png")));
    QPushButton* yes = nullptr;
    for (QPushButton* button : asked[0]->findChildren<QPushButton*>())
        if (button->objectName() == QLatin1String("BtnYes")) yes = button;
    ASSERT_NE(yes, nullptr);
    yes->click();
    // Waiting for idle alone could end before the deletion has begun, and waiting for the row
    // alone could end while a command still runs. The two together mark the end of the work.
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(remote) && !remote.GetRowNamed("tree"); }));
    // The checks go to the disk behind the server, through local(), so they don't depend on what
    // the pane believes it has removed.
    EXPECT_FALSE(fs::exists(folder.local("one.txt")));
    EXPECT_FALSE(fs::exists(folder.local("two.txt")));
    EXPECT_FALSE(fs::exists(folder.local("tree")));
    EXPECT_TRUE(fs::exists(folder.local("stays.txt")));
    EXPECT_NE(remote.GetRowNamed("stays.txt"), nullptr);
}

// The row comes first and the folder second: the action puts in a row with a proposed name, and
// the server is asked to make the folder once the name has been confirmed. The test checks the
// disk at both moments.
TEST_F(PaneFileWindow, NewFolderOnAServerIsMadeUnderTheTypedName) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "panenewfolder");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("a.txt", "a"));
    ASSERT_TRUE(ConnectInto(server, folder));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();
    Focus(rightView);
    QAction* make = FileItem("toolNewFolder");
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    make->trigger();
    // Read from the program's own strings, so the test keeps working when the wording of the
    // proposal changes.
    const QString proposed = seams::DefaultStrings().Localized("NewFold");
    ASSERT_NE(remote.GetRowNamed(proposed), nullptr);
    browser::NBrowserOutline* outline = rightView->Outline();
    // The name is being edited in its row.
    auto* editor = outline->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), proposed);
    Shot("new-folder-editing.png");
    EXPECT_FALSE(fs::exists(folder.local(proposed.toStdString()))) << "nothing is made before the name is typed";
    // With the whole proposal selected, the typed text replaces it; otherwise the keys could be
    // added to the proposed name. Return then confirms the edit and starts the command on the
    // server.
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("typed"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(remote) && remote.GetRowNamed("typed"); }));
    EXPECT_TRUE(fs::is_directory(folder.local("typed")));
    // The row with the proposed name has to turn into the typed one, not stay beside it.
    EXPECT_EQ(remote.GetRowNamed(proposed), nullptr);
}

// The three folders stand for three cases: a file directly inside (2048 bytes), a file one level
// deeper (100 bytes), which is found only by going down into "deep", and an empty folder, whose
// size has to show as 0 rather than stay blank.
TEST_F(PaneFileWindow, FolderSizeShowsTheSizesOfThreeServerFoldersInTheirRows) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "panesizes");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("first/a.bin", std::string(2048, 'a')));
    ASSERT_TRUE(folder.writeFile("second/deep/b.bin", std::string(100, 'b')));
    ASSERT_TRUE(folder.makeFolder("third"));
    ASSERT_TRUE(ConnectInto(server, folder));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();
    Focus(rightView);
    Select(remote, {"first", "second", "third"});
    QAction* sizes = FileItem("toolCalcSize");
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    sizes->trigger();
    // The pane may be idle for a moment between two folders. The wait therefore also asks that no
    // size is left to work out in the command state.
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(remote) && remote.CommandState().sizes.Empty(); }));
    // A row holds the size in the form ConvertSize gives it, so the expected number goes through
    // the same function.
    EXPECT_EQ(remote.GetRowNamed("first")->iSize, browser::ConvertSize(2048));
    EXPECT_EQ(remote.GetRowNamed("second")->iSize, browser::ConvertSize(100));
    EXPECT_EQ(remote.GetRowNamed("third")->iSize, browser::ConvertSize(0));
    Shot("folder-sizes.png");
}

// The connection is started by hand here, since ConnectInto returns only after the log-in and this
// test has to act before it. The copy is asked for while the connect command runs, must stay out
// of the queue until then, and must take the folder opened by the log-in as its target.
TEST_F(PaneFileWindow, ACopyToAPaneThatStillLogsInIsUploadedIntoTheFolderItOpens) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "paneafterlogin");
    ASSERT_TRUE(folder.ok()) << folder.error();
    const std::string files = home->path() + "/files";
    fs::create_directory(files);
    std::ofstream(files + "/early.txt") << "early";
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    ASSERT_TRUE(local.ShowLocalFolder(plat::FSSpec{1, files}));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();

    DocumentPane* asked = window->Document().GetBrowserForConnectFromAB();
    ASSERT_EQ(asked, static_cast<DocumentPane*>(&remote));
    asked->SetChangeDirAfterLogin(QString::fromStdString(folder.remote()));
    window->Document().ConnectFtpClient(asked, apptest::RecordOf(server), window::kConnectAddressBook);
    // Makes sure that the case is the intended one: without a running command the copy below would
    // meet a pane that isn't logging in.
    ASSERT_NE(remote.AsyncCommand(), 0) << "the connection runs";
    Focus(leftView);
    Select(local, {"early.txt"});
    // The queue is shared by the tests of this program, so the new entry is recognised by the
    // growing count and not by the queue being non-empty.
    const std::size_t before = documentServices.queue.handedOver.size();
    FileItem("toolCopy")->trigger();
    EXPECT_EQ(documentServices.queue.handedOver.size(), before) << "nothing is queued before the log-in";
    ASSERT_TRUE(Served([&] { return documentServices.queue.handedOver.size() > before; }));
    const seams::TransferHandOver& upload = documentServices.queue.handedOver.back();
    EXPECT_EQ(upload.remoteFolder.toStdString(), folder.remote()) << "into the folder the log-in opened";
    EXPECT_EQ(upload.localFolder.toStdString(), files);
    ASSERT_TRUE(upload.items);
    EXPECT_EQ(upload.items->GetCount(), 2) << "the header and the one file";
    EXPECT_EQ(remote.RemotePath().toStdString(), folder.remote());
}

// The file has to be fetched from the server before it can be shown, so the viewer appears some
// time after the action has returned.
TEST_F(PaneFileWindow, ViewShowsTheTextOfAServerFile) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "paneview");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("notes.txt", "first line\nsecond line\n"));
    ASSERT_TRUE(ConnectInto(server, folder));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();
    Focus(rightView);
    Select(remote, {"notes.txt"});
    QAction* view = FileItem("toolView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shortcut(), QKeySequence(Qt::Key_F3));
    view->trigger();
    QWidget* shown = nullptr;
    // The viewer is a window of its own, so it is looked for among the application's top-level
    // widgets and not among the children of the main window. The condition stores it in shown,
    // which is why the pointer can be used after the wait.
    ASSERT_TRUE(Served([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("fileViewer") && top->isVisible()) shown = top;
        return shown != nullptr && apptest::RemoteIdle(remote);
    }));
    auto* text = shown->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QString("first line\nsecond line\n"));
    EXPECT_EQ(shown->windowTitle(), QString("notes.txt"));
    EXPECT_TRUE(shown->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/view-server-text.png")));
    shown->close();
}

// One file and one folder are enough to tell the two kinds of line apart. The second half uses the
// same local pane to check that no droplet can be made from it.
TEST_F(PaneFileWindow, ListingAsTextShowsALocalFolderAsLsListsIt) {
    const std::string files = home->path() + "/listed";
    fs::create_directory(files);
    std::ofstream(files + "/alpha.txt") << "a";
    fs::create_directory(files + "/beta");
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    ASSERT_TRUE(local.ShowLocalFolder(plat::FSSpec{1, files}));
    Focus(leftView);
    QAction* listing = FileItem("listingAsTextAction");
    ASSERT_NE(listing, nullptr);
    listing->trigger();
    QWidget* shown = nullptr;
    ASSERT_TRUE(Served([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("listingViewer") && top->isVisible()) shown = top;
        return shown != nullptr;
    }));
    const QString text = shown->findChild<QTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral(" alpha.txt"))) << text.toStdString();
    // MultilineOption lets "^" and "$" match at the ends of a line within the text. A line such as
    // "drwxr-xr-x ... beta" fits: it begins with the "d" of a folder and ends with the name after
    // a space.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^d.* beta$"), QRegularExpression::MultilineOption)))
        << text.toStdString();
    EXPECT_EQ(shown->windowTitle().toStdString(), files);
    shown->close();
    QAction* droplet = FileItem("makeDropletAction");
    ASSERT_NE(droplet, nullptr);
    auto* file = window->findChild<QMenu*>(QStringLiteral("fileMenu"));
    // The menu is never really opened, so its signal is emitted by hand to let the window bring
    // the items up to date. aboutToHide below closes the pair.
    emit file->aboutToShow();
    EXPECT_FALSE(droplet->isEnabled()) << "a local pane makes no droplet";
    emit file->aboutToHide();
}

// A folder and a file are selected and left.txt is not, so both the list of names and the totals
// show whether just the selection was taken over.
TEST_F(PaneFileWindow, BurnToDiscOpensTheBurningWindowWithTheLocalSelection) {
    const std::string files = home->path() + "/to burn";
    fs::create_directories(files + "/Album");
    std::ofstream(files + "/Album/song.ogg") << "la la";
    std::ofstream(files + "/notes.txt") << "notes";
    std::ofstream(files + "/left.txt") << "left";
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    ASSERT_TRUE(local.ShowLocalFolder(plat::FSSpec{1, files}));
    Focus(leftView);
    Select(local, {"Album", "notes.txt"});
    auto* file = window->findChild<QMenu*>(QStringLiteral("fileMenu"));
    emit file->aboutToShow();
    QAction* burn = FileItem("burnAction");
    ASSERT_NE(burn, nullptr);
    EXPECT_TRUE(burn->isEnabled());
    ASSERT_NE(FileItem("eraseAction"), nullptr);
    emit file->aboutToHide();
    burn->trigger();
    NBurn* shown = NBurn::Current();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    QStringList names;
    // Only the top level is read: Album stands there as one item, and song.ogg inside it isn't
    // listed by itself.
    for (int i = 0; i < shown->List().topLevelItemCount(); ++i) names << shown->List().topLevelItem(i)->text(0);
    EXPECT_EQ(names, QStringList({"Album", "notes.txt"}));
    // The contents are counted after the window has opened. This wait uses Qt's own event loop,
    // not the test's clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->Counting(); }, int(kServerSeconds * 1000)));
    // Album/song.ogg holds "la la" and notes.txt holds "notes", 5 bytes each, which gives 2 files
    // and 10 bytes. The folder isn't counted as a file; with left.txt it would be 3 files and 14
    // bytes.
    EXPECT_EQ(shown->Totals().files, 2);
    EXPECT_EQ(shown->Totals().bytes, 10);
    shown->close();
    // The closed window has to be really gone before the next one is asked for, or Current() could
    // still give the old one with its totals.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The Window menu's item opens it empty.
    auto* windows = window->findChild<QMenu*>(QStringLiteral("windowMenu"));
    ASSERT_NE(windows, nullptr);
    for (QAction* action : windows->actions())
        if (action->objectName() == QLatin1String("burnWindowAction")) action->trigger();
    ASSERT_NE(NBurn::Current(), nullptr);
    EXPECT_EQ(NBurn::Current()->Totals().files, 0);
    NBurn::Current()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The drawer's first state isn't assumed: the test remembers it, triggers the item and expects the
// opposite, with the item's check mark following the drawer.
TEST_F(PaneFileWindow, TheWindowMenuSwitchesTheDrawersAndCollapseClosesOpenFolders) {
    auto* windows = window->findChild<QMenu*>(QStringLiteral("windowMenu"));
    ASSERT_NE(windows, nullptr);
    QAction* preview = nullptr;
    for (QAction* action : windows->actions())
        if (action->objectName() == QLatin1String("previewDrawerAction")) preview = action;
    ASSERT_NE(preview, nullptr);
    auto* drawer = window->Controller().PreviewDrawer();
    ASSERT_NE(drawer, nullptr);
    const bool shown = drawer->isVisible();
    preview->trigger();
    QCoreApplication::processEvents();
    EXPECT_NE(drawer->isVisible(), shown);
    EXPECT_EQ(preview->isChecked(), drawer->isVisible());

    const std::string files = home->path() + "/tree";
    // The inner folder gives "open" something to show, so that it can be expanded at all.
    fs::create_directories(files + "/open/inner");
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    ASSERT_TRUE(local.ShowLocalFolder(plat::FSSpec{1, files}));
    browser::NBrowserOutline* outline = leftView->Outline();
    const QModelIndex open = local.index(local.GetRowIndexNamed("open"), 0);
    outline->expand(open);
    ASSERT_TRUE(outline->isExpanded(open));
    Focus(leftView);
    auto* edit = window->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_NE(edit, nullptr);
    for (QAction* action : edit->actions())
        if (action->objectName() == QLatin1String("collapseFoldersAction")) action->trigger();
    // The index is looked up anew, so the check doesn't rest on one taken before the folders were
    // collapsed.
    EXPECT_FALSE(outline->isExpanded(local.index(local.GetRowIndexNamed("open"), 0)));
}

// The File menu's archive items in the whole window: Make Archive's panel
// names a new zip of two items, Unpack Archive's chooses the folder the zip
// goes into, and View on a member of the opened zip shows its text.
TEST_F(PaneFileWindow, ArchivesAreMadeUnpackedAndTheirMembersViewedFromTheFileMenu) {
    const std::string files = home->path() + "/files";
    const std::string out = home->path() + "/out";
    fs::create_directories(files + "/beta");
    fs::create_directory(out);
    std::ofstream(files + "/alpha.txt") << "alpha text\n";
    std::ofstream(files + "/beta/inner.txt") << "inner\n";
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    ASSERT_TRUE(local.ShowLocalFolder(plat::FSSpec{1, files}));
    Focus(leftView);
    Select(local, {"alpha.txt", "beta"});
    // The panel of the last item asked for, once it shows.
    auto panel = [&]() -> QFileDialog* {
        QFileDialog* shown = nullptr;
        // The result of the wait is dropped on purpose: when no panel shows in time, shown stays
        // null and the caller's ASSERT_NE reports it. Hidden panels are passed over, so one that
        // was accepted earlier isn't taken for the new one.
        Served([&] {
            for (QFileDialog* dialog : window->findChildren<QFileDialog*>())
                if (dialog->isVisible()) shown = dialog;
            return shown != nullptr;
        });
        return shown;
    };

    QAction* pack = FileItem("packAction");
    ASSERT_NE(pack, nullptr);
    pack->trigger();
    QFileDialog* save = panel();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    save->resize(900, 560);
    EXPECT_TRUE(save->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/make-archive-panel.png")));
    auto* name = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    // Select picked alpha.txt before beta, yet the proposal is made from beta, so the order of
    // selecting doesn't decide which item counts as the first.
    EXPECT_EQ(name->text(), QString("beta.zip")) << "the first item's name, as a zip";
    name->setText(QStringLiteral("bundle"));
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual and still runs the file dialog's own version, which takes over the name typed into
    // the field.
    static_cast<QDialog*>(save)->accept();
    ASSERT_TRUE(Served([&] { return !local.LocalZipInProgress() && local.GetRowNamed("bundle.zip"); }));
    ASSERT_NE(local.SelectedRow(), nullptr);
    EXPECT_EQ(local.SelectedRow()->iName, QString("bundle.zip"));

    // A name without a kind takes the kind chosen in the panel.
    Select(local, {"alpha.txt"});
    pack->trigger();
    QFileDialog* again = panel();
    ASSERT_NE(again, nullptr);
    // The filter must be spelled exactly as the panel offers it, since it is chosen by its text.
    // The first pattern gives the ending: "second" becomes second.tgz.
    again->selectNameFilter(QStringLiteral("Gzip tar archive (*.tgz *.tar.gz)"));
    again->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("second"));
    static_cast<QDialog*>(again)->accept();
    ASSERT_TRUE(Served([&] { return !local.LocalZipInProgress() && local.GetRowNamed("second.tgz"); }));
    std::ifstream gzip(files + "/second.tgz", std::ios::binary);
    // get() returns the byte as a number from 0 to 255, so 0x8b can be compared directly; as a
    // signed char it would be negative.
    EXPECT_EQ(gzip.get(), 0x1f) << "a gzip stream";
    EXPECT_EQ(gzip.get(), 0x8b);
    Select(local, {"bundle.zip"});

    FileItem("unpackAction")->trigger();
    QFileDialog* choose = panel();
    ASSERT_NE(choose, nullptr);
    EXPECT_EQ(choose->fileMode(), QFileDialog::Directory);
    auto* folderName = choose->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(folderName, nullptr);
    folderName->setText(QString::fromStdString(out));
    static_cast<QDialog*>(choose)->accept();
    std::string unpacked;
    // While the archive program runs the answer is false, so a half-unpacked folder is never
    // examined. The folder's name is then read from the disk: out was empty before, so what lies
    // in it now came from the archive.
    ASSERT_TRUE(Served([&] {
        if (local.LocalZipInProgress()) return false;
        for (const auto& item : fs::directory_iterator(out)) unpacked = item.path().string();
        return !unpacked.empty();
    }));
    std::ifstream alpha(unpacked + "/alpha.txt");
    std::stringstream alphaText;
    alphaText << alpha.rdbuf();
    EXPECT_EQ(alphaText.str(), "alpha text\n");
    EXPECT_TRUE(fs::exists(unpacked + "/beta/inner.txt"));

    // Into the archive, and its member on view.
    ASSERT_TRUE(window->Panes().Commands().Navigation().OpenRow(&local, local.GetRowNamed("bundle.zip")));
    ASSERT_TRUE(Served([&] { return local.ShowsArchive() && !local.LocalZipInProgress(); }));
    Select(local, {"alpha.txt"});
    FileItem("toolView")->trigger();
    QWidget* shown = nullptr;
    ASSERT_TRUE(Served([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("fileViewer") && top->isVisible()) shown = top;
        return shown != nullptr;
    }));
    EXPECT_EQ(shown->findChild<QTextEdit*>()->toPlainText(), QString("alpha text\n"));
    EXPECT_EQ(shown->windowTitle(), QString("alpha.txt"));
    shown->close();
}


// Members of a zip or tar listing dropped on a file manager's folder: over
// the program's own panes the drag starts nothing; the file manager's answer
// names the folder, and the members are extracted there, byte for byte, by
// the pane's archive program while the drop has long ended.
TEST_F(PaneFileWindow, ArchiveMembersDroppedOnAFileManagersFolderAreExtractedThere) {
    // One round of the test: the archive's name and the program with its arguments that make it
    // from the same two items. Both kinds must behave alike when dragged.
    struct SKind {
        const char* archive;
        QString program;
        QStringList arguments;
    };
    const SKind kinds[] = {
        {"members.zip", "zip", {"-q", "-r", "members.zip", "one.bin", "sub"}},
        {"members.tgz", "tar", {"-czf", "members.tgz", "one.bin", "sub"}},
    };
    const std::string files = home->path() + "/files";
    fs::create_directories(files + "/sub");
    // The length is given because the text begins with a zero byte, where a plain C string would
    // end. It counts 4 bytes for \x00, \xff, \r and \n, 6 for "member" and 1 for the last newline,
    // 11 in all. A conversion of line ends or of text would change these bytes.
    const std::string oneBytes("\x00\xff\r\nmember\n", 11);
    std::ofstream(files + "/one.bin", std::ios::binary) << oneBytes;
    std::ofstream(files + "/sub/inner.txt", std::ios::binary) << "inner text\n";
    // The archive program's end reaches the window, as in the program.
    plat::MainRunLoopBridge bridge;
    seams::FakeDirectSave desktop;
    // The pointer leads to a local object, so it is set back to null at the end of the test,
    // before desktop goes out of scope.
    window->Panes().Commands().DragOut().SetDirectSave(&desktop);
    const QString directSave = QString::fromLatin1(seams::DirectSave::kFormat);
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    for (const SKind& kind : kinds) {
        SCOPED_TRACE(kind.archive);
        // A folder for each kind, so files extracted in the first round can't make the second one
        // pass.
        const std::string target = home->path() + "/file-manager-" + kind.archive;
        fs::create_directories(target);
        QProcess make;
        make.setWorkingDirectory(QString::fromStdString(files));
        make.start(kind.program, kind.arguments);
        // waitForFinished also returns false when the program can't be started, so a missing zip
        // or tar stops the test here.
        ASSERT_TRUE(make.waitForFinished() && make.exitCode() == 0) << kind.program.toStdString();
        ASSERT_TRUE(local.ShowLocalFolder(plat::FSSpec{1, files}));
        ASSERT_TRUE(window->Panes().Commands().Navigation().OpenRow(&local, local.GetRowNamed(kind.archive)));
        ASSERT_TRUE(Served([&] { return local.ShowsArchive() && local.GetRowNamed("one.bin"); }));
        Select(local, {"one.bin", "sub"});
        // Makes the data that a drag of these rows would carry, without a real drag. The test then
        // plays the part of the receiver by asking that data for its formats.
        auto data = leftView->Outline()->Drops()->WriteRows(local, local.SelectedRows(), browser::EPasteboardUse::kDrag);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->hasFormat(QLatin1String(browser::pasteboard::kPromiseZipType)));
        ASSERT_TRUE(data->formats().contains(directSave));

        // Over the other pane nothing is extracted.
        QWidget* over = rightView->Outline()->viewport();
        QDragEnterEvent enter(QPoint(over->width() / 2, over->height() / 2), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(over, &enter);
        // Asking for the direct-save format is what would start the extraction. Over the program's
        // own pane the answer has to stay empty.
        EXPECT_TRUE(data->data(directSave).isEmpty());
        EXPECT_FALSE(local.LocalZipInProgress());

        // Out to the file manager, which names the folder at its drop.
        QDragLeaveEvent leave;
        QApplication::sendEvent(over, &leave);
        // The answer is the address of a file, and its folder is what counts: "sub" has to land
        // beside one.bin though it isn't named.
        desktop.answer = QUrl::fromLocalFile(QString::fromStdString(target + "/one.bin")).toString();
        // "S" is the direct-save protocol's reply for success. It comes before the files are
        // complete; the extraction goes on after DragEnded.
        EXPECT_EQ(data->data(directSave), "S");
        leftView->Outline()->Drops()->DragEnded(local);
        // The file's presence alone isn't enough, as it may exist while the program still writes.
        // The bytes are compared only after the program has ended.
        ASSERT_TRUE(Served([&] { return !local.LocalZipInProgress() && fs::exists(target + "/sub/inner.txt"); }));
        EXPECT_EQ(ReadAll(target + "/one.bin"), oneBytes) << "the member's bytes as the archive holds them";
        EXPECT_EQ(ReadAll(target + "/sub/inner.txt"), "inner text\n");
        EXPECT_TRUE(local.ShowsArchive()) << "the listing stays as it was";
        // Leaves the source folder with just the two items, as the next round expects it.
        fs::remove(files + "/" + kind.archive);
    }
    window->Panes().Commands().DragOut().SetDirectSave(nullptr);
}

}  // namespace
