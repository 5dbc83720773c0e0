// The address book as the program runs it, with the program's own document
// windows on the offscreen platform: it shows in the front window's left
// pane (as in the pane's tab), moves to its own window and back, survives
// its window closing, and against the test vsftpd a double click connects
// the window, whose pane lists the server's folder while the server joins
// "Recent".
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "BookFixture.h"
#include "addressbook/TempHome.h"
#include "addressbook/ui/ABTabSlot.h"
#include "addressbook/ui/AddressBookProgram.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/ui/NAnonymous.h"
#include "seams/SheetRequest.h"
#include "addressbook/ui/ServerDetailsView.h"
#include "addressbook/window/ABDragPayload.h"
#include "app/WndController.h"
#include "app/DocumentWindow.h"
#include "app/DocumentWindows.h"
#include "app/IdleSleepInhibitor.h"
#include "app/NMain.h"
#include "app/DocumentServices.h"
#include "app/PaneTabSlot.h"
#include "seams/ClientFactory.h"
#include "seams/ManualScheduler.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/MacFS.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"

namespace {

using abui::Settle;

// Runs the address book inside the whole program: delegate, document windows and book are wired to
// one another through callbacks, and the tests act on the real widgets and look at the store.
// Program builds that wiring anew for a test; DamagedStoreProgram puts a bad file in place before
// it. A connection goes from the book through the delegate to a window, and a successful one comes
// back through storeRecentConnection into the book. The clock is manual, so waiting for a server
// means advancing it while running Qt's events and the run loop, here for up to this many seconds.
constexpr double kServerSeconds = 60.0;

class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return true; }
    void Release() override {}
};

// Makes a new FTP session for each request, whatever number it is asked with, so the windows here
// connect with plain CFtpSession objects and no scripted replies.
class PlainFtpFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override { return std::make_shared<CFtpSession>(); }
};

// What main() makes, in the same order: the delegate, the address book, the
// document windows told to keep connections in "Recent".
class Program : public ::testing::Test {
protected:
    // What a test puts in place before the program starts.
    virtual void BeforeTheProgram() {}

    // The pieces refer to one another, so order matters. The delegate comes first because the
    // book's connect callback uses it; the book comes before the windows because their environment
    // calls it. The callbacks that need the windows are given to the book before the windows
    // exist, and so test the pointer when they run. The application-start calls come after all of
    // this, when everything is connected.
    void SetUp() override {
        abui::App();
        MakeSharedTextConverters();
        BeforeTheProgram();
        store = std::make_unique<plat::UserDefaults>(home.Root() + "/Defaults.plist");
        delegate = std::make_unique<NMain>(NMain::Services{*store, clock, inhibitor}, kLaunchNormal);
        addressBook = std::make_unique<AddressBookProgram>(
            *store, clock,
            [this](const CServerInfo* record, const std::string& path, bool folder, DocumentPane* pane) {
                delegate->MakeConnection(record, path, folder, false, pane);
            },
            [this]() -> IABTabSlot* {
                // Worked out at the moment of use: null while there is no window, otherwise the
                // front window's slot as it is then, so this callback does not hold on to a closed
                // window.
                if (!windows || windows->Windows().empty()) return nullptr;
                return windows->Windows().front()->AddressBookSlot();
            },
            AddressBookProgram::Authorizer{},
            AddressBookProgram::WindowsTold{
                [this](const std::string& formerURI, const std::string& newURI) {
                    if (windows) windows->ABServerMoved(formerURI, newURI);
                },
                [this](const std::string& uri) {
                    if (windows) windows->ABServerRemoving(uri);
                }});
        NDocument::Environment environment = documentServices.Environment(*store, clock, engines);
        // Set before the environment goes to DocumentWindows, so that the windows have the way
        // back into Recent.
        environment.storeRecentConnection = [this](const CServerInfo& record) {
            addressBook->Book().ServerConnected(record);
        };
        windows = std::make_unique<DocumentWindows>(environment, *delegate);
        QObject::connect(windows.get(), &DocumentWindows::addressBookRequested, [this] { addressBook->ShowAddrBook(); });
        delegate->SetDocumentHost(windows.get());
        delegate->ApplicationDidStarted();
        addressBook->ApplicationDidStart();
        ASSERT_FALSE(windows->Windows().empty());
        window = windows->Windows().front();
        window->show();
        Settle();
    }
    void TearDown() override {
        if (windows) windows->CloseAll();
        // Closed windows may be deleted with deleteLater, which processEvents leaves alone while
        // no event loop is running; asking for that event type carries the deletions out while the
        // book and delegate still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows.reset();
        addressBook.reset();
        delegate.reset();
    }

    NNewAddrBook& Book() { return addressBook->Book(); }
    AddressBookView* View() { return addressBook->Window().View(); }
    PaneTabSlot* Slot() { return window->findChild<PaneTabSlot*>(QStringLiteral("leftPaneSlot")); }
    QLabel* Heading() { return window->findChild<QFrame*>(QStringLiteral("leftPane"))->findChild<QLabel*>(); }
    void PressAddressBookKey() {
        QAction* item = window->findChild<QAction*>(QStringLiteral("toolAddressBook"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+B")));
        // The action is triggered directly, so the test does not depend on the offscreen window
        // having keyboard focus; the shortcut is checked separately above.
        item->trigger();
        Settle();
    }
    int GroupRow(std::int64_t sortIndex) { return *Book().Groups().RowOf(*Book().DB().GetEntryFromTable(sortIndex)); }

    TempHome home;
    std::unique_ptr<plat::UserDefaults> store;
    seams::ManualScheduler clock;
    PlainFtpFactory engines;
    NoInhibitor inhibitor;
    apptest::DocumentServices documentServices;
    std::unique_ptr<NMain> delegate;
    std::unique_ptr<AddressBookProgram> addressBook;
    std::unique_ptr<DocumentWindows> windows;
    DocumentWindow* window = nullptr;
};

void Type(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
    emit field->editingFinished();
}

TEST_F(Program, TheKeyShowsTheBookInTheLeftPanesPlaceAndTheSwitchMovesItToItsWindowAndBack) {
    const QString paneTitle = Heading()->text();
    PressAddressBookKey();
    ASSERT_EQ(Book().pNABOpenState(), kABInTab);
    EXPECT_TRUE(window->isAncestorOf(View()));
    EXPECT_TRUE(Slot()->ShowsAddressBook());
    EXPECT_EQ(Slot()->currentWidget(), View());
    EXPECT_EQ(Heading()->text(), seams::DefaultStrings().Localized("ABook"));
    EXPECT_FALSE(addressBook->Window().isVisible());
    abui::Screenshot(window, QStringLiteral("addressbook-in-pane-tab"));

    // Its switch button: into its own window, remembered; then back into the pane.
    QTest::mouseClick(View()->findChild<QPushButton*>("switchWindow"), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Book().pNABOpenState(), kABInWindow);
    EXPECT_TRUE(addressBook->Window().isVisible());
    EXPECT_TRUE(addressBook->Window().isAncestorOf(View()));
    EXPECT_FALSE(Slot()->ShowsAddressBook());
    EXPECT_EQ(Heading()->text(), paneTitle);
    // value_or is given the opposite of what is expected, here and at the later check, so a
    // preference that was not written fails as well as a wrong one.
    EXPECT_TRUE(store->GetBool("ABinWindow").value_or(false));
    QTest::mouseClick(View()->findChild<QPushButton*>("switchWindow"), Qt::LeftButton);
    Settle();
    ASSERT_EQ(Book().pNABOpenState(), kABInTab);
    EXPECT_TRUE(window->isAncestorOf(View()));
    EXPECT_FALSE(addressBook->Window().isVisible());
    EXPECT_FALSE(store->GetBool("ABinWindow").value_or(true));

    // The key again closes it, and the pane is back under its own title.
    PressAddressBookKey();
    EXPECT_EQ(Book().pNABOpenState(), kABClosed);
    EXPECT_FALSE(Slot()->ShowsAddressBook());
    EXPECT_EQ(Heading()->text(), paneTitle);
    EXPECT_FALSE(window->isAncestorOf(View()));

    // With the window chosen, the key opens the book there.
    store->Set("ABinWindow", plat::Value(true));
    PressAddressBookKey();
    EXPECT_EQ(Book().pNABOpenState(), kABInWindow);
    EXPECT_TRUE(addressBook->Window().isVisible());
    PressAddressBookKey();
    EXPECT_EQ(Book().pNABOpenState(), kABClosed);
    EXPECT_FALSE(addressBook->Window().isVisible());
}

TEST_F(Program, TheBookOutlivesTheWindowThatShowedIt) {
    PressAddressBookKey();
    ASSERT_EQ(Book().pNABOpenState(), kABInTab);
    AddressBookView* view = View();
    window->Document().SetWindowIsClosing();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Settle();
    EXPECT_EQ(Book().pNABOpenState(), kABClosed);
    // The same view object, not a new one: had it still been a child of the window, Qt would have
    // deleted it along with the window.
    EXPECT_EQ(View(), view);
    EXPECT_TRUE(addressBook->Window().isAncestorOf(view)) << "the view went back to its own window";
    // The window may be gone by now and the pointer would dangle; TearDown works through the
    // windows object and does not use it.
    window = nullptr;
}

TEST_F(Program, ADoubleClickInThePaneConnectsTheWindowWhichListsTheFolderAndTheServerJoinsRecent) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "abprogram");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("hello.txt", "hello"));

    PressAddressBookKey();
    ASSERT_EQ(Book().pNABOpenState(), kABInTab);
    Book().SelectGroups({GroupRow(kGroupMyServers)});
    Settle();
    QTest::mouseClick(View()->findChild<QPushButton*>("newServer"), Qt::LeftButton);
    ASSERT_TRUE(View()->DetailsShown());
    ServerDetailsView* details = View()->Details();
    Type(details->NameField(), "Test server");
    Type(details->AddressField(), QString::fromStdString(server.host + ":" + std::to_string(server.port)));
    Type(details->findChild<QLineEdit*>("user"), QString::fromStdString(server.user));
    Type(details->findChild<QLineEdit*>("password"), QString::fromStdString(server.password));
    Type(details->findChild<QLineEdit*>("remote"), QString::fromStdString(folder.remote()));
    QTest::mouseClick(details->findChild<QPushButton*>("ok"), Qt::LeftButton);
    Settle();

    QTableView* servers = View()->ServersTable();
    ASSERT_EQ(servers->model()->rowCount(), 1);
    const QPoint row = servers->visualRect(servers->model()->index(0, 0)).center();
    QTest::mouseClick(servers->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(servers->viewport(), Qt::LeftButton, {}, row);
    Settle();
    EXPECT_EQ(Book().pNABOpenState(), kABClosed) << "the double click gives the pane back";
    EXPECT_FALSE(Slot()->ShowsAddressBook());

    auto* right = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
    ASSERT_NE(right, nullptr);
    browser::NFileBrowser& remote = *right->Outline()->Pane();
    // Three things have to move for the listing to arrive: the manual clock, Qt's event queue and
    // the run loop. A turn advances the clock by 5 ms and gives the run loop up to 0.005 s, so the
    // condition is looked at again soon after it becomes true.
    const bool listed = testsupport::WaitFor([&] {
        clock.advance(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
        return plat::RunLoop::Current().RunUntil(
            [&] {
                // The pane being remote is not enough: no command may be running and the file has
                // to be in the rows, so the checks after this see a finished listing.
                return remote.Type() == browser::kPaneRemote && remote.AsyncCommand() == 0 &&
                       remote.GetRowNamed(QStringLiteral("hello.txt"));
            },
            0.005);
    }, kServerSeconds);
    ASSERT_TRUE(listed) << "the right pane lists the server's folder";
    EXPECT_EQ(remote.ConnectInfo().user.str(), server.user);
    abui::Screenshot(window, QStringLiteral("addressbook-connected-window"));

    // The connection put the server into "Recent", once.
    Book().SelectGroups({GroupRow(kGroupRecent)});
    ASSERT_EQ(Book().Servers().rowCount(), 1);
    EXPECT_EQ(Book().Servers().Rows()[0].node.Attributes().name, "Test server");
    EXPECT_EQ(Book().Servers().Rows()[0].node.Attributes().address, server.host + ":" + std::to_string(server.port));

    if (remote.Ftp()) remote.Ftp()->Disconnect();
}

}  // namespace

namespace {

using abui::Screenshot;

// The store file's path, and what another program reading it would find.
std::string StorePath() { return CBookmarksStore::DefaultPath(); }

// Reads the row through a second, read-only SQLite connection, which sees committed data and not
// what the program's own connection still holds uncommitted. That is how the tests tell an edit
// from a save. A dash comes back when the file can't be opened, the row is missing or its address
// is NULL, so a failed read does not look like an empty address.
std::string CommittedAddress(const ABObjectID& server) {
    sqlite3* db = nullptr;
    std::string address = "-";
    if (sqlite3_open_v2(StorePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT address FROM Server WHERE id = ?", -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(stmt, 1, server.row);
            // The text belongs to the statement and ends with it, so it is copied into the string
            // before finalize.
            if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr)
                address = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        // SQLite accepts a null statement here, so a failed prepare needs no branch; closing is
        // likewise due even when the open failed.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return address;
}

// Looks for a visible box by its object name, so a box that was closed but not yet deleted counts
// as gone. Null means there is none on screen.
QMessageBox* ProblemBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->objectName() == "addressBookProblem" && box->isVisible())
            return box;
    return nullptr;
}

class DamagedStoreProgram : public Program {
protected:
    // Runs before the book is made, when the store's folder may not exist yet. The file is 4096
    // bytes of 0x5A, the letter Z, so it lacks the header text that starts an SQLite database and
    // can't be opened as one.
    void BeforeTheProgram() override {
        std::filesystem::create_directories(std::filesystem::path(StorePath()).parent_path());
        std::ofstream(StorePath(), std::ios::binary) << std::string(4096, '\x5A');
    }
};

TEST_F(DamagedStoreProgram, TheDamagedStoreIsSetAsideAndTheUserIsToldWithTheFilesNamed) {
    Settle();
    QMessageBox* box = ProblemBox();
    ASSERT_NE(box, nullptr) << "the user is told on screen";
    EXPECT_EQ(box->parentWidget(), window) << "over the program's first window";
    EXPECT_TRUE(box->text().contains(QString::fromStdString(StorePath()))) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QString::fromStdString(StorePath() + ".damaged"))) << box->text().toStdString();
    EXPECT_TRUE(std::filesystem::exists(StorePath() + ".damaged"));
    box->resize(box->sizeHint());
    Screenshot(box, QStringLiteral("addressbook-damaged-store"));
    box->close();
    Settle();
    EXPECT_EQ(ProblemBox(), nullptr);
    // The book goes on with a new store and its fixed groups.
    EXPECT_TRUE(Book().DB().GetEntryFromTable(kGroupMyServers).has_value());
}

TEST_F(Program, AStoreThatOpensCleanlyTellsNothing) {
    Settle();
    EXPECT_EQ(ProblemBox(), nullptr);
}

// Adds a server to My Servers and commits it. The server is inserted first and its attributes read
// back, so that fields not set here keep their inserted values. The save at the end matters to the
// tests that cancel an edit or make a save fail: it gives them a known state on disk. The EXPECTs
// do not stop the test, and the id is returned either way.
ABObjectID SavedServer(NNewAddrBook& book, const char* name, const std::string& address, const std::string& user = "me",
                       const std::string& password = "secret") {
    CAddressBookDB& db = book.DB();
    const ABObjectID server = *db.InsertNewServer(*db.GetEntryFromTable(kGroupMyServers));
    SServerAttributes s = *db.Store().ReadServer(server);
    s.name = name;
    s.address = address;
    s.user = user;
    EXPECT_TRUE(s.SetPlainPassword(password));
    EXPECT_TRUE(db.Store().WriteServer(server, s));
    EXPECT_TRUE(db.QuickSave());
    return server;
}

// Moving a server by a drop changes its URI, removing it takes it away:
// every document window's toolbar item follows.
TEST_F(Program, AMovedOrRemovedServerReachesEveryWindowsToolbar) {
    const ABObjectID server = SavedServer(Book(), "Files", "files.example");
    // The toolbar names a server by its URI, so the item starts out pointing at the id that the
    // drop is about to replace.
    window->Controller().SetToolbarIdentifiers({QString::fromStdString(server.URI())});
    ASSERT_TRUE(window->Controller().ToolbarIdentifiers().contains(QString::fromStdString(server.URI())));

    Book().SelectGroups({GroupRow(kGroupMyServers)});
    Book().SelectServers({*Book().Servers().RowOf(server)});
    const std::unique_ptr<QMimeData> drag = MakeABDrag({CAddressBookDB::ArchiveOfServer(server)}, std::nullopt);
    ASSERT_TRUE(Book().HandleGroupDrop(drag.get(), Qt::MoveAction, GroupRow(kGroupQuickConnect), false, true));
    ASSERT_EQ(Book().Servers().rowCount(), 1);
    // The moved server has a new id, which is taken from the table because the old one no longer
    // leads to it.
    const ABObjectID moved = *Book().Servers().Rows()[0].stored;
    EXPECT_NE(moved, server);
    // Comparing the whole list shows that the item was replaced: the old URI is gone and nothing
    // was added beside the new one.
    EXPECT_EQ(window->Controller().ToolbarIdentifiers(), QStringList{QString::fromStdString(moved.URI())});

    // The removal asks first; its Remove button takes the server and the item.
    Book().SelectServers({0});
    Book().RemoveServer();
    Settle();
    QMessageBox* confirm = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) confirm = box;
    ASSERT_NE(confirm, nullptr);
    // The button is picked by its destructive role, so the test does not depend on its wording or
    // place.
    for (QAbstractButton* button : confirm->buttons())
        if (confirm->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
    Settle();
    EXPECT_FALSE(Book().DB().Store().Exists(moved));
    EXPECT_TRUE(window->Controller().ToolbarIdentifiers().isEmpty());
}

// A save that fails at quit is asked about before the program ends; "no"
// keeps the program running with the edits, which a later save writes.
TEST_F(Program, ASaveThatFailsAtQuitIsAskedAboutAndKeepsTheEdits) {
    const ABObjectID server = SavedServer(Book(), "Files", "files.example");
    Book().SelectGroups({GroupRow(kGroupMyServers)});
    Book().SelectServers({*Book().Servers().RowOf(server)});
    Book().AnimateDown(true);
    SDetailsFields fields = *Book().Editor().Fields();
    fields.address = "typed.example";
    // The edit is in the store from here on but not committed, which is what SaveAtQuit then has
    // to deal with.
    ASSERT_TRUE(Book().Editor().StoreFields(fields));

    // Another program reading the file holds its read lock: no commit can end.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(StorePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // BEGIN alone takes no lock; the SELECT takes the shared lock, and the open transaction keeps
    // it after the SELECT has finished. Without BEGIN the lock would end with the statement and
    // the save could go through.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Server;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<QString> asked;
    // The callback's answer decides: false means do not quit with the edits unsaved, and
    // SaveAtQuit then returns false too. It is asked once, because the save could not be
    // committed.
    EXPECT_FALSE(addressBook->SaveAtQuit([&](const QString& text) {
        asked.push_back(text);
        return false;
    }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], seams::DefaultStrings().Localized("MsgABQuitUnsaved"));
    EXPECT_EQ(Book().DB().Store().ReadServer(server)->address, "typed.example") << "the edit is still there";
    // The editor is closed even though the program stays, so the pending edit lives in the store
    // and not in open fields.
    EXPECT_FALSE(Book().DetailsShown());
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_TRUE(addressBook->SaveAtQuit([&](const QString&) {
        ADD_FAILURE() << "nothing to ask once the save works";
        return true;
    }));
    EXPECT_EQ(CommittedAddress(server), "typed.example");
}

// The editor is open on one server while the window logs in to another,
// which files it in Recent and saves: Cancel still leaves the edited server
// as it was stored.
TEST_F(Program, AnEditCancelledAfterAConnectLeavesTheStoredServerUnchanged) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "abcancel");
    ASSERT_TRUE(folder.ok()) << folder.error();
    // Both servers are saved first, so edited.example is the committed address that Cancel has to
    // bring back.
    const ABObjectID edited = SavedServer(Book(), "Edited", "edited.example");
    const std::string address = server.host + ":" + std::to_string(server.port);
    const ABObjectID connected = SavedServer(Book(), "Test server", address, server.user, server.password);

    PressAddressBookKey();
    ASSERT_EQ(Book().pNABOpenState(), kABInTab);
    Book().SelectGroups({GroupRow(kGroupMyServers)});
    Book().SelectServers({*Book().Servers().RowOf(edited)});
    Settle();
    QTest::mouseClick(View()->findChild<QPushButton*>("edit"), Qt::LeftButton);
    ASSERT_TRUE(View()->DetailsShown());
    Type(View()->Details()->AddressField(), "typed.example");
    // The editor writes to the program's store as soon as a field is finished, without waiting for
    // OK. A save made for Recent in the middle of the edit could therefore carry typed.example to
    // disk, which is what the check after the log-in looks for.
    ASSERT_EQ(Book().DB().Store().ReadServer(edited)->address, "typed.example");
    abui::Screenshot(window, QStringLiteral("addressbook-editing-before-a-connect"));

    // The window connects the other server (as its toolbar item would) and logs in.
    const CServerInfo record = Book().DB().CServerInfoOf(connected).record;
    auto* right = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
    ASSERT_NE(right, nullptr);
    browser::NFileBrowser& remote = *right->Outline()->Pane();
    delegate->MakeConnection(&record, std::string(), false, false);
    const std::optional<ABObjectID> recent = Book().DB().GetEntryFromTable(kGroupRecent);
    // What is awaited is the server's entry in Recent, not the folder listing, because filing it
    // there is the step that comes with the save under test. As in the other connection test, the
    // clock, Qt's events and the run loop are all moved on in a turn.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        clock.advance(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
        return plat::RunLoop::Current().RunUntil([&] { return Book().DB().GetServer(connected, *recent).has_value(); },
                                                 0.005);
    }, kServerSeconds)) << "the log-in files the server in Recent";
    // Two views of one row: ReadServer gave typed.example above, while the file still says
    // edited.example.
    EXPECT_EQ(CommittedAddress(edited), "edited.example") << "Recent's save left the editor's edit out";

    QTest::mouseClick(View()->Details()->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    Settle();
    EXPECT_FALSE(View()->DetailsShown());
    // Cancel has to restore the program's own store as well as leave the file alone, so both are
    // read.
    EXPECT_EQ(Book().DB().Store().ReadServer(edited)->address, "edited.example");
    EXPECT_EQ(CommittedAddress(edited), "edited.example");
    abui::Screenshot(window, QStringLiteral("addressbook-cancelled-after-a-connect"));
    if (remote.Ftp()) remote.Ftp()->Disconnect();
}

// Closing the book while its editor is down keeps the edits and takes the
// editor away, so the book opens on its tables next time.
TEST_F(Program, ClosingTheBookClosesItsEditor) {
    const ABObjectID server = SavedServer(Book(), "Files", "files.example");
    PressAddressBookKey();
    Book().SelectGroups({GroupRow(kGroupMyServers)});
    Book().SelectServers({*Book().Servers().RowOf(server)});
    Book().AnimateDown(true);
    ASSERT_TRUE(View()->DetailsShown());
    QTest::mouseClick(View()->findChild<QPushButton*>("close"), Qt::LeftButton);
    Settle();
    EXPECT_EQ(Book().pNABOpenState(), kABClosed);
    EXPECT_FALSE(Book().DetailsShown());
    EXPECT_FALSE(View()->DetailsShown());
    PressAddressBookKey();
    EXPECT_FALSE(View()->DetailsShown());
}

// The anonymous-login sheet starts from the "AnonPass" preference, and what
// is typed there becomes the preference and the server's log-in.
TEST_F(Program, TheAnonymousSheetStartsFromThePreferenceAndKeepsWhatWasTyped) {
    NPrefs prefs(*store);  // the program's preferences, as its start makes them
    ASSERT_TRUE(prefs.SetAnonPass(plat::UString::Lit("me@example.org")));
    const ABObjectID server = SavedServer(Book(), "Files", "files.example");
    PressAddressBookKey();
    Book().SelectGroups({GroupRow(kGroupMyServers)});
    Book().SelectServers({*Book().Servers().RowOf(server)});
    Book().AnimateDown(true);
    Settle();
    QTest::mouseClick(View()->Details()->findChild<QPushButton*>("anonymous"), Qt::LeftButton);
    Settle();
    NAnonymous* sheet = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<NAnonymous*>(widget); found && found->isVisible()) sheet = found;
    ASSERT_NE(sheet, nullptr);
    auto* field = sheet->findChild<QLineEdit*>("anonymousPassword");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "me@example.org");
    field->setText("guest@here");
    sheet->ButtonPressed(seams::kSheetOK);
    Settle();
    // One typed value ends up in two places: the preference, which the next sheet starts from, and
    // the server, whose user also turns from me into anonymous.
    EXPECT_EQ(prefs.AnonPass().ToUTF8(), "guest@here");
    const SServerAttributes after = *Book().DB().Store().ReadServer(server);
    EXPECT_EQ(after.user, "anonymous");
    EXPECT_EQ(after.PlainPassword(), "guest@here");
}

}  // namespace

