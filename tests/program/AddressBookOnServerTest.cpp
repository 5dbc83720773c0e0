// The address book's parts of a document window as the user meets them,
// against the test vsftpd: quick connect connects the right pane and keeps
// the server in "Quick Connect", a remote folder made a favourite reopens
// from the favourites menu after a restart, and a double click in the mini
// address book connects the pane beside its drawer, and files dropped on
// the queue window go to the server and folder the upload sheet chose.
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "RunningProgram.h"
#include "addressbook/AddressBookDB.h"
#include "addressbook/ui/AddressBookProgram.h"
#include "addressbook/ui/MiniAddressBookView.h"
#include "addressbook/ui/NFavorEntry.h"
#include "addressbook/ui/QuickConnectSheet.h"
#include "addressbook/window/NFavorites.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/DocumentPanes.h"
#include "app/PaneCommands.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/RowStates.h"
#include "services/NPrefs.h"
#include "services/ui/NTMUpload.h"
#include "app/PaneServerButtons.h"
#include "app/WindowAddressBook.h"
#include "app/WndController.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "browser/NFileBrowserRow.h"
#include "browser/PasteboardFormats.h"
#include "browser/PathFacts.h"
#include "window/PaneDrops.h"
#include "window/PaneNavigation.h"

namespace programtest {
namespace {

// Tag under which the window's controller keeps the action that opens the quick connect sheet;
// OpenQuickConnect() triggers that action by this number.
constexpr int kQuickConnectTag = 12;

// Gives each test its own home, an offscreen application and a fresh folder on the test server.
// Members are built in the order home, app, server, fFolder and destroyed in reverse. A
// RunningProgram is a local of the test body, so it is gone before any of them; keep it that way,
// since it works on this home and application.
class AddressBookOnServer : public testing::Test {
protected:
    // A fatal failure in here makes GoogleTest leave out the test body, which is why the tests use
    // fFolder without a null check.
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        fFolder = std::make_unique<testsupport::ServerFolder>(server, "abook");
        ASSERT_TRUE(fFolder->ok()) << fFolder->error();
        ASSERT_TRUE(fFolder->makeFolder("deep"));
        ASSERT_TRUE(fFolder->writeFile("deep/inside.txt", "inside\n"));
        // Listed before it, so choosing "inside.txt" is not the listing's own first choice.
        ASSERT_TRUE(fFolder->writeFile("deep/a-first.txt", "first\n"));
    }

    // Finds the window's address book parts by type and dereferences them unchecked, so a window
    // must already be open: each test first serves the program until it has one.
    WindowAddressBook& Parts(RunningProgram& program) { return *program.Window().findChild<WindowAddressBook*>(); }
    // The database the running program itself uses, so a test sees changes at once, and
    // HasChanges() on its store tells whether they still wait to be saved.
    CAddressBookDB& DB(RunningProgram& program) { return program.Get().AddressBook().Book().DB(); }

    // Ctrl+K's action, then the sheet as the user fills it in.
    QuickConnectSheet* OpenQuickConnect(RunningProgram& program) {
        // The sheet is looked up straight after the trigger, with no events served between, so the
        // action has to create it before it returns. The result is null if it did not, and the
        // callers check for that.
        program.Window().Controller().ActionForTag(kQuickConnectTag)->trigger();
        return program.Window().findChild<QuickConnectSheet*>(QStringLiteral("quickConnectSheet"));
    }
    // Sends key presses, so the field's own handling of typed text runs. The assertion ends only
    // this helper, not the test that called it, as is the case for every ASSERT in a void helper.
    void Type(QWidget* sheet, const char* field, const std::string& text) {
        QWidget* widget = sheet->findChild<QWidget*>(QString::fromLatin1(field));
        ASSERT_NE(widget, nullptr) << field;
        // A combo box is typed into through its inner line edit, so the keys have to go there.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) widget = combo->lineEdit();
        QTest::keyClicks(widget, QString::fromStdString(text));
    }
    // Used as a condition for Serve(): the remote side must be idle as well as on the path, so
    // that a test does not go on in the middle of a command. The paths are compared as whole
    // strings, so the same folder spelt with a trailing slash would not match.
    bool ShowsFolder(RunningProgram& program, const std::string& remote) {
        return program.RemoteIdle() && program.Right().RemotePath().toStdString() == remote;
    }
    // Takes the program from no connection to the right pane standing idle on the test folder.
    // Address and port go into the one host field joined by a colon, the form in which the stored
    // entry is later compared. A failed wait ends only this helper, and the test then fails at its
    // next own check.
    void QuickConnectToTheFolder(RunningProgram& program) {
        QuickConnectSheet* sheet = OpenQuickConnect(program);
        ASSERT_NE(sheet, nullptr);
        Type(sheet, "quickHost", "127.0.0.1:" + std::to_string(server.port));
        Type(sheet, "quickUser", server.user);
        Type(sheet, "quickPassword", server.password);
        Type(sheet, "quickRemote", fFolder->remote());
        sheet->findChild<QPushButton*>(QStringLiteral("quickOK"))->click();
        ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, fFolder->remote()); }));
    }

    testsupport::TempHome home;
    OffscreenApp app;
    // The empty TestServer only lets the member be built when no such server is found; SetUp()
    // asks for the server before anything uses these values.
    testsupport::TestServer server = testsupport::FindTestServer("vsftpd").value_or(testsupport::TestServer{});
    std::unique_ptr<testsupport::ServerFolder> fFolder;
};

TEST_F(AddressBookOnServer, QuickConnectConnectsTheRightPaneAndKeepsTheServer) {
    RunningProgram program(home);
    // Left(), Right() and Parts() all reach into the first window, so nothing else may be asked of
    // the program before it exists.
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    QuickConnectToTheFolder(program);

    const auto group = DB(program).GetEntryFromTable(kGroupQuickConnect);
    ASSERT_TRUE(group);
    const auto servers = DB(program).Store().ServersOf(*group);
    ASSERT_EQ(servers.size(), 1u);
    const auto kept = DB(program).Store().ReadServer(servers.front());
    EXPECT_EQ(kept->address, "127.0.0.1:" + std::to_string(server.port));
    EXPECT_EQ(kept->rfolder, fFolder->remote());
    // Nothing is pending here, before Quit(), so the entry was saved when it was made and not on
    // the way out.
    EXPECT_FALSE(DB(program).Store().HasChanges());

    ASSERT_TRUE(program.Quit());
}

// A pane busy with a local copy keeps it: with both sides copying, quick
// connect opens the server in a new tab beside the chosen pane rather than
// doing nothing.
TEST_F(AddressBookOnServer, QuickConnectDuringALocalCopyOpensTheServerInANewTab) {
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    browser::NFileBrowser& left = program.Left();
    browser::NFileBrowser& right = program.Right();
    ASSERT_EQ(left.Type(), browser::kPaneLocal);
    ASSERT_EQ(right.Type(), browser::kPaneLocal);
    // No file is copied here: the two locks alone put the panes in the state of a running local
    // copy. With only one of them locked, the other pane would be free to take the connection and
    // no tab would be needed.
    left.LockForLocal();
    right.LockForLocal();
    QuickConnectSheet* sheet = OpenQuickConnect(program);
    ASSERT_NE(sheet, nullptr);
    Type(sheet, "quickHost", "127.0.0.1:" + std::to_string(server.port));
    Type(sheet, "quickUser", server.user);
    Type(sheet, "quickPassword", server.password);
    Type(sheet, "quickRemote", fFolder->remote());
    sheet->findChild<QPushButton*>(QStringLiteral("quickOK"))->click();
    ASSERT_TRUE(program.Serve([&] {
        // PanesOf(true) gives the tabs of the left side; two of them means that one was added
        // beside the locked pane.
        if (program.Window().Panes().PanesOf(true).size() != 2) return false;
        // Left() is asked again on each round and answers the tab now in front, while left still
        // refers to the pane from the start. Different addresses therefore show that the
        // connection lives in the new tab.
        browser::NFileBrowser& front = program.Left();
        return &front != &left && front.Type() == browser::kPaneRemote && front.ClientConnected() &&
               front.AsyncCommand() == 0 && front.RemotePath().toStdString() == fFolder->remote();
    }));
    EXPECT_EQ(left.Type(), browser::kPaneLocal) << "the copying pane is not turned into a connection";
    EXPECT_EQ(right.Type(), browser::kPaneLocal);
    // No real copy ends here to release the panes, so the locks are taken off by hand before the
    // program is asked to quit.
    left.UnlockForLocal();
    right.UnlockForLocal();
    ASSERT_TRUE(program.Quit());
}

TEST_F(AddressBookOnServer, ARemoteFavouriteReopensFromTheMenuAfterARestart) {
    const std::string deep = fFolder->remote("deep");
    {
        // The first run has a block of its own, so it is wholly destroyed before the second starts
        // on the same home. The favourite seen later can then only come from what this run saved.
        RunningProgram program(home);
        ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
        QuickConnectToTheFolder(program);
        ASSERT_TRUE(program.Window().Panes().Commands().Navigation().OpenFolder(&program.Right(), QString::fromStdString(deep)));
        // OpenFolder() returning true is not yet arrival. The favourite is made from the folder
        // the pane shows, so the listing must be finished first.
        ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, deep); }));
        Parts(program).RightButtons().AddFavorFolder();
        auto* sheet = program.Window().findChild<NFavorEntry*>(QStringLiteral("favorEntry"));
        ASSERT_NE(sheet, nullptr);
        // setText() replaces the name the sheet suggests, where typed keys would be added to it.
        sheet->findChild<QLineEdit*>(QStringLiteral("favorName"))->setText(QStringLiteral("Deep one"));
        sheet->findChild<QPushButton*>(QStringLiteral("favorOK"))->click();
        ASSERT_TRUE(program.Quit());
    }
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    // The side stood on a server of the address book (its quick-connect entry): it comes back on
    // the folder it showed; from the server's folder the favourite leads there again.
    ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, deep); }));
    // The pane has to leave the folder first: if it still stood there, the later wait for it would
    // be met at once, whatever the favourite did.
    ASSERT_TRUE(program.Window().Panes().Commands().Navigation().OpenFolder(
        &program.Right(), QString::fromStdString(fFolder->remote())));
    ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, fFolder->remote()); }));

    QMenu menu;
    Parts(program).RightButtons().FillFavoritesMenu(menu);
    EXPECT_EQ(menu.title(), QStringLiteral("FVReR"));
    QAction* favourite = nullptr;
    // A remote entry's data is its type letter followed directly by the path, so a folder
    // /srv/deep is found as "D/srv/deep". Searching by data leaves the name to be checked on its
    // own below.
    for (QAction* action : menu.actions())
        if (action->data().toString() == QString::fromStdString("D" + deep)) favourite = action;
    ASSERT_NE(favourite, nullptr);
    EXPECT_EQ(favourite->text(), QStringLiteral("Deep one"));
    favourite->trigger();
    ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, deep); }));
    // A row from inside the folder shows that its listing arrived, and not only that the path
    // changed.
    ASSERT_NE(program.Right().GetRowNamed(QStringLiteral("inside.txt")), nullptr);

    // A file favourite opens its folder with the file chosen.
    ASSERT_TRUE(favorites::AddRemoteFavor(program.Get().AddressBook().Book(), program.Right().ConnectInfo(),
                                          fFolder->remote("deep/inside.txt"), "inside", favorites::kTypeFile));
    // Back to the parent once more, so that the file favourite has to change the folder as well as
    // choose the row.
    ASSERT_TRUE(program.Window().Panes().Commands().Navigation().OpenFolder(
        &program.Right(), QString::fromStdString(fFolder->remote())));
    ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, fFolder->remote()); }));
    // The first menu was filled before the file favourite was added, so a new one is filled.
    QMenu files;
    Parts(program).RightButtons().FillFavoritesMenu(files);
    QAction* file = nullptr;
    for (QAction* action : files.actions())
        if (action->data().toString() == QString::fromStdString("F" + fFolder->remote("deep/inside.txt"))) file = action;
    ASSERT_NE(file, nullptr);
    file->trigger();
    ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, deep); }));
    EXPECT_EQ(program.RightOutline().currentIndex().data().toString(), QStringLiteral("inside.txt"));
}

// Go > "Open This Folder at Each Connection" on a deeper folder: the stored
// server opens it from now on, also from the pane's own record; a local pane
// beside no server has nothing to set.
TEST_F(AddressBookOnServer, TheDefaultFolderActionKeepsTheShownFolderForTheServer) {
    const std::string deep = fFolder->remote("deep");
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    auto* go = program.Window().findChild<QMenu*>(QStringLiteral("goMenu"));
    auto* action = program.Window().findChild<QAction*>(QStringLiteral("defaultFolderAction"));
    ASSERT_TRUE(go && action);
    // The menu brings its actions up to date when it is about to show. Emitting the signal does
    // that without opening the menu; without it the action's state would be an old one. Both panes
    // are still local here, hence disabled.
    emit go->aboutToShow();
    EXPECT_FALSE(action->isEnabled());

    QuickConnectToTheFolder(program);
    ASSERT_TRUE(program.Window().Panes().Commands().Navigation().OpenFolder(&program.Right(), QString::fromStdString(deep)));
    ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, deep); }));
    // From the local pane too: the server's pane is the one beside it.
    program.LeftOutline().setFocus();
    // The focus change is worked off before the menu asks which pane is the current one.
    QCoreApplication::processEvents();
    emit go->aboutToShow();
    ASSERT_TRUE(action->isEnabled());
    action->trigger();

    const auto servers = DB(program).Store().ServersOf(*DB(program).GetEntryFromTable(kGroupQuickConnect));
    ASSERT_EQ(servers.size(), 1u);
    // Quick connect had stored fFolder->remote() here, so the deeper path can only have come from
    // the action.
    EXPECT_EQ(DB(program).Store().ReadServer(servers.front())->rfolder, deep);
    EXPECT_FALSE(DB(program).Store().HasChanges());
    // The pane keeps its own copy of the connection's data; if only the store were changed, the
    // two would disagree about the folder to open.
    EXPECT_EQ(program.Right().ConnectInfo().remote.ToUTF8(), deep);
    ASSERT_TRUE(program.Quit());
}

// A server row dragged onto its own pane's favourites button asks for a name
// and files the row's path with its type ("D" a folder, "F" a file); the
// button of the other (local) pane refuses the row.
TEST_F(AddressBookOnServer, RowsDraggedOntoTheFavouritesButtonBecomeRemoteFavourites) {
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    QuickConnectToTheFolder(program);
    PaneServerButtons& right = Parts(program).RightButtons();
    window::PaneDrops& drops = program.Window().Panes().Commands().Drops();

    // Plays one drag of a named row from the right pane to a button and answers whether the drop
    // was taken. It returns early only before WriteRows(); from there on DragEnded() is reached on
    // every path, refused drags included, so no drag is left open for the next call.
    auto dragOnto = [&](QToolButton* button, const char* name) {
        browser::NFileBrowserRow* row = program.Right().GetRowNamed(QString::fromLatin1(name));
        // An ASSERT returns without a value and would not compile in a lambda that returns bool,
        // so the check and the return are written apart.
        EXPECT_NE(row, nullptr) << name;
        if (!row) return false;
        std::unique_ptr<QMimeData> data = drops.WriteRows(program.Right(), {row}, browser::EPasteboardUse::kDrag);
        // The dragged row is made the pane's only selection, as it is when a user drags a single
        // row.
        program.Right().UnselectAll();
        program.Right().SelectItem(QString::fromLatin1(name));
        // The event only points at the mime data; data owns it and must live until both events
        // have been handled.
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &enter);
        bool dropped = false;
        // Qt sends a drop only to a widget that accepted the drag on entering. Events sent by hand
        // go past that rule, so it is kept here.
        if (enter.isAccepted()) {
            QDropEvent drop(QPointF(2, 2), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &drop);
            dropped = drop.isAccepted();
        }
        drops.DragEnded(program.Right());
        return dropped;
    };
    auto nameIt = [&](const char* name) {
        auto* sheet = program.Window().findChild<NFavorEntry*>(QStringLiteral("favorEntry"));
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QLineEdit*>(QStringLiteral("favorName"))->setText(QString::fromLatin1(name));
        sheet->findChild<QPushButton*>(QStringLiteral("favorOK"))->click();
        // A sheet closed with deleteLater() is really destroyed here. Otherwise the next
        // findChild() for "favorEntry" could return the old sheet, and the second name would go
        // into that one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    EXPECT_FALSE(dragOnto(Parts(program).LeftButtons().FavoritesButton(), "deep"));
    ASSERT_TRUE(dragOnto(right.FavoritesButton(), "deep"));
    nameIt("Deep by drag");
    // The pane listed this folder before the file existed, so it is opened again. The wait asks
    // for the row too, since the path may be right before the new listing is in.
    ASSERT_TRUE(fFolder->writeFile("top.txt", "top\n"));
    ASSERT_TRUE(program.Window().Panes().Commands().Navigation().OpenFolder(
        &program.Right(), QString::fromStdString(fFolder->remote())));
    ASSERT_TRUE(program.Serve([&] { return ShowsFolder(program, fFolder->remote()) && program.Right().GetRowNamed("top.txt"); }));
    ASSERT_TRUE(dragOnto(right.FavoritesButton(), "top.txt"));
    nameIt("Top file");

    QMenu menu;
    right.FillFavoritesMenu(menu);
    // Collects "name=data" for the entries that carry data and passes over separators and plain
    // commands. The dragged folder gives "Deep by drag=D" followed by its path, so one comparison
    // covers name, type and path together.
    QStringList kept;
    for (QAction* action : menu.actions())
        if (!action->data().toString().isEmpty()) kept << action->text() + "=" + action->data().toString();
    EXPECT_TRUE(kept.contains(QString::fromStdString("Deep by drag=D" + fFolder->remote("deep")))) << kept.join(", ").toStdString();
    EXPECT_TRUE(kept.contains(QString::fromStdString("Top file=F" + fFolder->remote("top.txt")))) << kept.join(", ").toStdString();
}

TEST_F(AddressBookOnServer, ADoubleClickInTheMiniAddressBookConnectsThePaneBesideIt) {
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    CAddressBookDB& db = DB(program);
    const ABObjectID stored = *db.InsertNewServer(*db.GetEntryFromTable(kGroupMyServers));
    // The new entry is read, changed and written back whole, so fields not set here keep what
    // InsertNewServer() gave them.
    SServerAttributes attributes = *db.Store().ReadServer(stored);
    attributes.name = "test vsftpd";
    attributes.address = "127.0.0.1:" + std::to_string(server.port);
    attributes.user = server.user;
    attributes.SetPlainPassword(server.password);
    attributes.rfolder = fFolder->remote();
    db.Store().WriteServer(stored, attributes);
    ASSERT_TRUE(db.QuickSave());

    QDockWidget* drawer = program.Window().Controller().AddressBookDrawer();
    // The table must be shown and laid out before visualRect() can give a cell that a click will
    // hit.
    drawer->show();
    MiniAddressBookView& mini = Parts(program).MiniAB();
    // The server was written straight to the store, so the view is told to read its groups and
    // servers again.
    mini.RefreshMiniAB();
    auto* groups = mini.findChild<QComboBox*>(QStringLiteral("miniABGroups"));
    // findText() answers -1 when there is no such group, which the next check catches before the
    // index is used.
    const int myServers = groups->findText(QStringLiteral("My Servers"));
    ASSERT_GE(myServers, 0);
    mini.ABGroupChange(myServers);
    ASSERT_EQ(mini.Servers().rowCount(), 1);
    QTableView* table = mini.Table();
    // The rectangle is in the coordinates of the table's viewport, which is why the clicks go to
    // the viewport and not to the table.
    const QRect cell = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // The reference is taken before the wait, so it is this very pane that has to become remote; a
    // connection opened in a new tab would not meet the condition.
    browser::NFileBrowser& left = program.Left();
    ASSERT_TRUE(program.Serve([&] {
        return left.Type() == browser::kPaneRemote && left.ClientConnected() && left.AsyncCommand() == 0 &&
               left.RemotePath().toStdString() == fFolder->remote();
    }));

    // Chosen again while the pane shows a server: asked first; New Tab opens a tab beside it,
    // Replace connects the pane itself, Cancel does neither.
    const auto leftTabs = [&] { return program.Window().Panes().PanesOf(true).size(); };
    // A closed dialog can remain a child of the window until it is deleted, so only a visible one
    // counts as a question still open. Null means that nothing is being asked.
    const auto question = [&]() -> QDialog* {
        for (QDialog* dialog : program.Window().findChildren<QDialog*>(QStringLiteral("Question")))
            if (dialog->isVisible()) return dialog;
        return nullptr;
    };
    // The counts build on one another, so the order matters. The left side starts with one tab;
    // Cancel leaves 1, New Tab makes it 2, and Replace reuses a pane and stays at 2.
    const struct {
        const char* button;
        std::size_t tabs;
    } answers[] = {{"BtnCancel", 1}, {"BtnNewTab", 2}, {"BtnReplaceConnection", 2}};
    for (const auto& answer : answers) {
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QDialog* asked = nullptr;
        // The assignment inside the condition keeps the dialog that ended the wait, for use after
        // it.
        ASSERT_TRUE(program.Serve([&] { return (asked = question()) != nullptr; })) << answer.button;
        EXPECT_TRUE(asked->findChild<QLabel*>(QStringLiteral("iMessage"))->text().contains(QStringLiteral("test vsftpd")));
        // The picture is a by-product: neither result is checked, so a folder that cannot be
        // written does not fail the test.
        QDir().mkpath(QStringLiteral(OSTREL_SCREENSHOT_DIR));
        asked->grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/new-tab-or-replace.png"));
        QPushButton* button = RunningProgram::Button(*asked, answer.button);
        ASSERT_NE(button, nullptr) << answer.button;
        button->click();
        ASSERT_TRUE(program.Serve([&] {
            // The count alone cannot tell when Replace is done, as it is 2 before and after. The
            // wait therefore also wants the question closed and each left pane connected with no
            // command running, which after Cancel shows that the old connection was kept.
            if (question() || leftTabs() != answer.tabs) return false;
            for (browser::NFileBrowser* pane : program.Window().Panes().PanesOf(true))
                if (!pane->ClientConnected() || pane->AsyncCommand() != 0) return false;
            return true;
        })) << answer.button;
    }

    // A server the address book adds shows in the open drawer at once.
    NNewAddrBook& book = program.Get().AddressBook().Book();
    // NewServer() adds to the selected group, and the group is selected by its row, so the table
    // entry is first turned into one.
    book.SelectGroups({*book.Groups().RowOf(*db.GetEntryFromTable(kGroupMyServers))});
    ASSERT_TRUE(book.NewServer());
    // Neither RefreshMiniAB() nor Serve() is called in between, so the view has to hear of the new
    // server directly.
    EXPECT_EQ(mini.Servers().rowCount(), 2);
}

// The arguments are the kept index and the number of groups. With 0 kept out of 7 the answer is 4,
// the fifth group, so 0 counts as nothing kept. Index 2 of 7 is used as it is, 7 of 7 is one past
// the end and gives 0, and with 3 groups there is no fifth, so 0 and -1 both give 0.
TEST(MiniAddressBook, OpensOnTheKeptGroupOrTheFifthOrTheFirst) {
    EXPECT_EQ(MiniABInitialGroup(0, 7), 4);
    EXPECT_EQ(MiniABInitialGroup(2, 7), 2);
    EXPECT_EQ(MiniABInitialGroup(7, 7), 0);
    EXPECT_EQ(MiniABInitialGroup(0, 3), 0);
    EXPECT_EQ(MiniABInitialGroup(-1, 3), 0);
}

}  // namespace
}  // namespace programtest

namespace programtest {
namespace {

// A favourite on a mount that hangs: the menu opens at once and lists it,
// since nothing on the main thread waits for the disk; once the disk answers
// that the folder is gone, the menu drops it.
TEST(PaneFavourites, AFavouriteWhoseDiskHangsNeverHoldsUpTheMenu) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string folder = home.path() + "/slow share";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    PaneServerButtons& buttons = program.Window().findChild<WindowAddressBook*>()->LeftButtons();
    // This only opens the name sheet; the favourite is filed once its OK is pressed. The suggested
    // name, the folder's last part, is left as it is, and the menu is searched for it below.
    ASSERT_TRUE(buttons.AddLocalFavor(folder));
    program.Window().findChild<NFavorEntry*>(QStringLiteral("favorEntry"))->findChild<QPushButton*>(
        QStringLiteral("favorOK"))->click();

    // The held folder's question waits until the test lets it go; a question
    // asked on the main thread is noted and answered at once, so the test fails instead of hanging.
    struct Hold {
        // Guards both flags, which are used from the main thread and from the thread that asks the
        // disk.
        std::mutex mutex;
        std::condition_variable wake;
        bool released = false;
        bool askedOnMainThread = false;
    };
    // Shared and not a plain local: this variable goes before program does, while the probe kept
    // inside the program may still be called. The probe's own copy keeps the mutex alive until
    // then.
    auto hold = std::make_shared<Hold>();
    QThread* const mainThread = QThread::currentThread();
    // Puts the test's probe in place of the real disk question before the menu is opened, so the
    // first question the menu causes is already held. Other paths pass straight through to
    // StatPath().
    program.Get().PathFacts().SetProbe([hold, folder, mainThread](const std::string& path) {
        std::unique_lock<std::mutex> lock(hold->mutex);
        // Waiting gives the mutex up, so release() and probes of other paths can still get in. The
        // condition on released also covers a release that comes before the wait begins, and
        // wake-ups without cause.
        if (QThread::currentThread() == mainThread) hold->askedOnMainThread = true;
        else if (path == folder) hold->wake.wait(lock, [&] { return hold->released; });
        return browser::PathFacts::StatPath(path);
    });
    // The flag is set under the mutex, so a probe cannot miss it between testing the flag and
    // going to sleep.
    const auto release = [hold] {
        std::lock_guard<std::mutex> lock(hold->mutex);
        hold->released = true;
        hold->wake.notify_all();
    };
    const auto lists = [](QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("slow share")) return true;
        return false;
    };
    // The button's own menu is used, and popup() returns at once where exec() would block, so the
    // test can go on while the menu is open.
    QMenu& menu = *buttons.FavoritesButton()->menu();
    menu.popup(QPoint(10, 10));
    // The disk question has not been released yet, so the entry is listed without an answer to it.
    EXPECT_TRUE(lists(menu));
    // Removed before the release, so the probe finds the folder gone when it wakes. The other way
    // round it could look while the folder was still there, and the entry would rightly stay.
    ASSERT_TRUE(std::filesystem::remove(folder));
    release();
    // The menu is still open during this wait, so the entry has to vanish from the open menu and
    // not only the next time it is filled.
    EXPECT_TRUE(program.Serve([&] { return !lists(menu); }));
    menu.hide();
    std::lock_guard<std::mutex> lock(hold->mutex);
    EXPECT_FALSE(hold->askedOnMainThread);
}

// A drop of one local folder on a local pane's favourites button asks for its
// name and files it first in "LocalFavors"; the same folder again is refused.
TEST(PaneFavourites, AFolderDroppedOnTheButtonBecomesAFavouriteOnce) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string folder = home.path() + "/dropped folder";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    PaneServerButtons& buttons = program.Window().findChild<WindowAddressBook*>()->LeftButtons();
    QToolButton* button = buttons.FavoritesButton();

    // Drops the folder with a drag built anew each time, since the test drops it twice. The data
    // is a local that outlives both events, and the answer is whether the button took the drop.
    auto drop = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder))});
        QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &dropped);
        return dropped.isAccepted();
    };
    ASSERT_TRUE(drop());
    auto* sheet = program.Window().findChild<NFavorEntry*>(QStringLiteral("favorEntry"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QLineEdit*>(QStringLiteral("favorName"))->text(), QStringLiteral("dropped folder"));
    sheet->findChild<QPushButton*>(QStringLiteral("favorOK"))->click();
    QMenu menu;
    buttons.FillFavoritesMenu(menu);
    ASSERT_FALSE(menu.actions().isEmpty());
    // The new favourite stands before everything else in the menu.
    EXPECT_EQ(menu.actions().front()->text(), QStringLiteral("dropped folder"));
    // A local favourite's data is the bare path, without the "D" or "F" that remote entries carry
    // in front.
    EXPECT_EQ(menu.actions().front()->data().toString(), QString::fromStdString(folder));

    // Again: the warning, and no second entry.
    ASSERT_TRUE(drop());
    QCoreApplication::processEvents();
    // The first sheet may still exist, closed but not yet deleted, so the test asks for visibility
    // and not for absence.
    for (NFavorEntry* open : program.Window().findChildren<NFavorEntry*>()) EXPECT_FALSE(open->isVisible());
    auto* warning = program.Window().findChild<QDialog*>(QStringLiteral("Question"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    QMenu again;
    buttons.FillFavoritesMenu(again);
    int named = 0;
    // Each match adds 1, so a second entry of the same name would give 2.
    for (QAction* action : again.actions()) named += action->text() == QStringLiteral("dropped folder");
    EXPECT_EQ(named, 1);

    // Chosen from the menu, the pane shows it.
    again.actions().front()->trigger();
    ASSERT_TRUE(program.PanesShown());
    EXPECT_EQ(program.Left().CurrentLocalFolder(), folder);
}

}  // namespace
}  // namespace programtest

namespace programtest {
namespace {

// A double click on a host Bonjour found opens quick connect on its address.
TEST(PaneFavourites, ABonjourHostOfTheAddressBookOpensQuickConnectOnIt) {
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    NNewAddrBook& book = program.Get().AddressBook().Book();
    // The host is put into the database directly, so the test needs no network and no real Bonjour
    // answer.
    book.DB().AddFoundHost({"nas", "local.", "", std::string("192.0.2.7"), 21}, kBonjourHostsUserData);
    const auto bonjour = book.Groups().RowOf(*book.DB().GetEntryFromTable(kGroupBonjour));
    ASSERT_TRUE(bonjour);
    // Selecting the group fills the list of servers, and row 0 below means a row of that list.
    book.SelectGroups({*bonjour});
    ASSERT_EQ(book.Servers().rowCount(), 1);
    book.SelectServers({0});
    // Acts on what is selected, so both the group and the server have to be chosen first.
    book.DoubleClick();
    // Declared outside the condition, so that the sheet found there is still at hand after the
    // wait.
    QuickConnectSheet* sheet = nullptr;
    ASSERT_TRUE(program.Serve([&] {
        sheet = program.Window().findChild<QuickConnectSheet*>(QStringLiteral("quickConnectSheet"));
        return sheet != nullptr;
    }));
    // Both the controller's choice and the text shown are checked, since the sheet could show one
    // host and connect to another.
    ASSERT_NE(sheet->Controller().Selected(), nullptr);
    EXPECT_EQ(sheet->Controller().Selected()->server.address, "192.0.2.7");
    EXPECT_EQ(sheet->findChild<QComboBox*>(QStringLiteral("quickHost"))->currentText(), QStringLiteral("192.0.2.7"));
}

}  // namespace
}  // namespace programtest

namespace programtest {
namespace {

// Go > Favourites lists the local favourites; one chosen opens in the pane
// that has the focus when it is local.
TEST(PaneFavourites, GoFavouritesOpensALocalFavouriteInTheFocusedLocalPane) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string folder = home.path() + "/kept place";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    PaneServerButtons& buttons = program.Window().findChild<WindowAddressBook*>()->LeftButtons();
    ASSERT_TRUE(buttons.AddLocalFavor(folder));
    auto* sheet = program.Window().findChild<NFavorEntry*>(QStringLiteral("favorEntry"));
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPushButton*>(QStringLiteral("favorOK"))->click();

    // The favourite was filed through the left pane's buttons. Moving the focus to the right pane
    // shows that the focus decides where it opens, and not the side it was filed from.
    program.RightOutline().setFocus();
    QCoreApplication::processEvents();
    // Makes sure that the focus change has reached the commands; otherwise a later failure could
    // not be told from a focus that never moved.
    ASSERT_EQ(&program.Window().Panes().Commands().Current(), &program.Right());
    auto* favorites = program.Window().findChild<QMenu*>(QStringLiteral("goFavoritesMenu"));
    ASSERT_NE(favorites, nullptr);
    ASSERT_TRUE(program.Window().findChild<QMenu*>(QStringLiteral("goMenu"))->actions().contains(favorites->menuAction()));
    // The submenu is filled when it is about to show, so without this signal the new favourite
    // would not be in it yet.
    emit favorites->aboutToShow();
    EXPECT_EQ(favorites->title(), QStringLiteral("Favourites"));
    QAction* kept = nullptr;
    for (QAction* action : favorites->actions())
        if (action->text() == QStringLiteral("kept place")) kept = action;
    ASSERT_NE(kept, nullptr);
    kept->trigger();
    ASSERT_TRUE(program.PanesShown());
    EXPECT_EQ(program.Right().CurrentLocalFolder(), folder);
    // Only the focused pane may move; the left one keeps its folder.
    EXPECT_NE(program.Left().CurrentLocalFolder(), folder);
}

// A folder whose name is not UTF-8 cannot be kept in the favourites list:
// it is refused with a warning that names it, never kept as an empty path.
TEST(PaneFavourites, AFolderWhosePathIsNotTextIsRefusedWithAWarning) {
    testsupport::TempHome home;
    OffscreenApp app;
    // The single byte E9 is an accented e in Latin-1, but in UTF-8 it begins a sequence of three
    // bytes. With nothing after it the name is not valid UTF-8, though Linux file systems accept
    // it.
    const std::string folder = home.path() + "/caf\xE9";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    PaneServerButtons& buttons = program.Window().findChild<WindowAddressBook*>()->LeftButtons();
    EXPECT_FALSE(buttons.AddLocalFavor(folder));
    QCoreApplication::processEvents();
    // The refusal comes before any name is asked for, so no sheet may have been made.
    EXPECT_EQ(program.Window().findChild<NFavorEntry*>(QStringLiteral("favorEntry")), nullptr);
    auto* warning = program.Window().findChild<QDialog*>(QStringLiteral("Question"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisible());
    // The texts of all labels are joined, so the check does not depend on which label holds the
    // explanation.
    QString texts;
    for (QLabel* label : warning->findChildren<QLabel*>()) texts += label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("UTF-8"))) << texts.toStdString();
    QMenu menu;
    buttons.FillFavoritesMenu(menu);
    // Only the readable start of the name is compared, since the last byte may be shown in some
    // replaced form.
    for (QAction* action : menu.actions()) EXPECT_FALSE(action->text().startsWith(QStringLiteral("caf")));
}

// An exported address book is shown where it was written: a local pane
// opens its folder with the copy selected.
TEST(PaneFavourites, AnExportedAddressBookIsShownInALocalPane) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string folder = home.path() + "/exports";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    // The panes finish their first listings before the export, so a late one cannot take the place
    // of the folder the export opens.
    ASSERT_TRUE(program.PanesShown());
    ASSERT_TRUE(program.Get().AddressBook().Book().Export(folder + "/book copy").ok);
    ASSERT_TRUE(program.Serve([&] {
        // Either side may be the one chosen, so both are looked at on each round. The copy must be
        // the only selected row, in a pane that stands on the export's folder.
        for (browser::NFileBrowser* pane : {&program.Left(), &program.Right()}) {
            if (pane->Type() != browser::kPaneLocal || pane->CurrentLocalFolder() != folder) continue;
            const auto selected = pane->SelectedRows();
            if (selected.size() == 1 && selected.front()->iName == QStringLiteral("book copy")) return true;
        }
        return false;
    }));
}

// Gives the file's bytes unchanged, or an empty string if it cannot be opened. A missing upload
// therefore fails the comparison with the expected text instead of stopping the test.
std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char block[4096];
        // Reads until a block comes back empty: a file of 5000 bytes gives 4096, then 904, then 0.
        // Appending by length keeps zero bytes in the text.
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
        std::fclose(file);
    }
    return text;
}

// What a file manager's drag of local files carries.
std::unique_ptr<QMimeData> FilesDrag(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data->setUrls(urls);
    return data;
}

// The drag enters the queue window and is dropped; whether the window took it.
bool DropOn(QWidget& window, const QMimeData& data) {
    const QPoint at(window.width() / 2, window.height() / 2);
    // Both copy and move are offered, so the check of the final action below would tell if the
    // window settled on a move, after which a file manager may delete the originals.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

TEST_F(AddressBookOnServer, FilesDroppedOnTheQueueGoWhereTheUploadSheetSaysAndTheNextDropAsksNoMore) {
    ASSERT_TRUE(fFolder->makeFolder("inbox"));
    const std::string local = home.path() + "/outgoing";
    std::filesystem::create_directories(local + "/album");
    // The assertion leaves only this lambda; a file that could not be written shows up later as a
    // failed drop or comparison.
    const auto write = [](const std::string& path, const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    };
    write(local + "/report.txt", "report\n");
    write(local + "/album/one.txt", "one\n");
    write(local + "/later.txt", "later\n");

    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    QuickConnectToTheFolder(program);
    const auto group = DB(program).GetEntryFromTable(kGroupQuickConnect);
    ASSERT_TRUE(group);
    const auto servers = DB(program).Store().ServersOf(*group);
    ASSERT_EQ(servers.size(), 1u);
    // The pop-up offers the user's own groups: the server is kept in one.
    CAddressBookDB& book = DB(program);
    const auto work = book.NewGroupWithName("Work");
    ASSERT_TRUE(work);
    const auto kept = book.InsertNewServer(*work);
    ASSERT_TRUE(kept);
    // The whole quick connect record is copied into the new entry, so it reaches the same server
    // with the same login.
    book.Store().WriteServer(*kept, *book.Store().ReadServer(servers.front()));
    // The sheet's server list carries URIs as item data, and this is how the entry is found there.
    const QString serverURI = QString::fromStdString(kept->URI());

    NMTMWindow& window = program.Get().Queue().Window();
    window.show();
    // What is not a local file is refused whole, and nothing asks.
    auto web = std::make_unique<QMimeData>();
    // One web link beside a real local file: the file alone would be welcome, so this shows that a
    // mixed drag is not taken in part.
    web->setUrls({QUrl(QStringLiteral("https://example.org/a.txt")), QUrl::fromLocalFile(QString::fromStdString(local + "/report.txt"))});
    EXPECT_FALSE(DropOn(window, *web));
    EXPECT_EQ(window.findChild<NTMUpload*>(), nullptr);

    // The drag's data is a temporary that lives until the whole expression ends, so it is still
    // there for both events DropOn() sends.
    ASSERT_TRUE(DropOn(window, *FilesDrag({local + "/report.txt", local + "/album"})));
    NTMUpload* sheet = nullptr;
    ASSERT_TRUE(program.Serve([&] { return (sheet = window.findChild<NTMUpload*>()) && sheet->isVisible(); }))
        << "the first drop asks where uploads go";
    // findData() answers -1 if the server is not offered, and the check keeps that from being set
    // as the current index.
    const int index = sheet->ServerPopup()->findData(serverURI);
    ASSERT_GE(index, 0);
    sheet->ServerPopup()->setCurrentIndex(index);
    sheet->PathField()->setEditText(QString::fromStdString(fFolder->remote("inbox")));
    sheet->UseDefault()->setChecked(true);
    sheet->ButtonPressed(seams::kSheetOK);

    NMTM& queue = program.Get().Queue().Queue();
    // Finished rows stay in the queue, so the exact count matters: the first drop makes 2 rows,
    // with the album and its contents as one, and the later file makes 3. A wait on the states
    // alone would be met by an empty queue.
    const auto allFinished = [&](std::size_t rows) {
        if (queue.Rows().size() != rows) return false;
        for (const auto& row : queue.Rows())
            if (row->State() != kRowFinished) return false;
        return true;
    };
    ASSERT_TRUE(program.Serve([&] { return allFinished(2); }));
    // local() names the same server folder on this machine's disk, so the result is read without
    // going through the program.
    EXPECT_EQ(ReadText(fFolder->local("inbox/report.txt")), "report\n");
    EXPECT_EQ(ReadText(fFolder->local("inbox/album/one.txt")), "one\n");
    EXPECT_EQ(ReadText(local + "/report.txt"), "report\n") << "a copy, never a move";
    ASSERT_TRUE(gPrefs);
    EXPECT_FALSE(gPrefs->TMUploadAgain());

    // Asked not to ask again: the next drop goes to the same place at once.
    ASSERT_TRUE(program.Serve([&] { return window.findChild<NTMUpload*>() == nullptr; }));
    ASSERT_TRUE(DropOn(window, *FilesDrag({local + "/later.txt"})));
    EXPECT_EQ(window.findChild<NTMUpload*>(), nullptr);
    // Nobody answers a sheet from here on, so the third row can finish only if the drop used the
    // kept server and folder.
    ASSERT_TRUE(program.Serve([&] { return allFinished(3); }));
    EXPECT_EQ(ReadText(fFolder->local("inbox/later.txt")), "later\n");

    ASSERT_TRUE(program.Quit());
}

}  // namespace
}  // namespace programtest
