// The address-book view in its own window and in a tab, and the server
// editor for FTP and S3, and the outline of the computers publishing their
// book: what the controls show and allow, and pictures.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <cstdio>

#include "support/QuietBookServices.h"
#include "BookFixture.h"
#include "addressbook/FakeServiceDiscovery.h"
#include "addressbook/PublishedBook.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/ui/ServerDetailsView.h"
#include "addressbook/window/ABDragPayload.h"
#include "platform/Encoding.h"
#include "platform/RunLoop.h"
#include "seams/Strings.h"
#include "support/WaitFor.h"

namespace {

using abui::BookFixture;
using abui::Screenshot;
using abui::Settle;

// The centre of the row's first cell, in the viewport's coordinates, so a click at this point has
// to be sent to table->viewport(). The row must belong to the model and be laid out, or the
// rectangle is empty.
QPoint RowCentre(QTableView* table, int row) { return table->visualRect(table->model()->index(row, 0)).center(); }

// The book, the database and the list of connections that the tests count all come from
// BookFixture; this class gives the suite its name.
class AddressBookViewTest : public BookFixture {};

TEST_F(AddressBookViewTest, TheWindowShowsGroupsAndServersAndADoubleClickConnects) {
    AddServer("Files", "files.example");
    AddServer("Mirror", "127.0.0.1:2121");
    // Added last but expected in the first row, which shows that the table sorts and does not
    // follow the order of insertion. The 11 is the protocol number under which the editor's pop-up
    // lists S3.
    AddServer("Backups", "s3.amazonaws.com", 11);
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    book->setPNABOpenState(kABInWindow);
    AddressBookView* view = window.View();
    QTest::mouseClick(view->GroupsTable()->viewport(), Qt::LeftButton, {}, RowCentre(view->GroupsTable(), GroupRow(kGroupMyServers)));
    Settle();
    ASSERT_EQ(book->SelectedGroups().size(), 1u);
    ASSERT_EQ(view->ServersTable()->model()->rowCount(), 3);
    // Sorted by name: Backups, Files, Mirror.
    EXPECT_TRUE(view->ServersTable()->model()->index(0, 0).data().toString().startsWith("Backups"));
    // Row 1 is Files, the middle one of the three sorted names.
    QTest::mouseClick(view->ServersTable()->viewport(), Qt::LeftButton, {}, RowCentre(view->ServersTable(), 1));
    Settle();
    Screenshot(&window, "addressbook-window");
    QTest::mouseDClick(view->ServersTable()->viewport(), Qt::LeftButton, {}, RowCentre(view->ServersTable(), 1));
    // The plain click above must not connect, so both clicks together give one connection. It is
    // an ASSERT because the next lines index into the list.
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_TRUE(connections[0].record);
    EXPECT_EQ(connections[0].record->addr.str(), "files.example");
    // A header click turns the order round.
    QTest::mouseClick(view->ServersTable()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    Settle();
    EXPECT_TRUE(view->ServersTable()->model()->index(0, 0).data().toString().startsWith("Mirror"));
}

// "Local Network" shows an outline of the computers publishing their book in
// the servers table's place; a double click opens one, whose book (a real
// publisher on 127.0.0.1) comes under it, and a double click on one of its
// servers connects.
TEST_F(AddressBookViewTest, LocalNetworkListsAComputerAndTheServersOfItsBookOnceOpened) {
    // Builds a server as the publisher would send it. The name stays as set, because the record is
    // taken from the node itself.
    const auto record = [](const char* name, const char* address, std::int64_t protocol) {
        NServerNode1 node;
        node.setName(name);
        node.setAddress(address);
        node.Attributes().user = "anna";
        node.Attributes().protocol = protocol;
        // EXPECT and not ASSERT, as ASSERT returns without a value and would not compile in a
        // lambda that gives back a record. The password is set so that its absence at the end of
        // the test means something.
        EXPECT_TRUE(node.Attributes().SetPlainPassword("secret"));
        return node.CServerInfo().record;
    };
    CPublishedBookServer publisher;
    // The stream is handed over before publishing starts, so the first reader already finds both
    // servers.
    publisher.SetStream(PublishedBookStream(
        {record("Office FTP", "ftp.office.example", 0), record("Build box", "build.office.example", 1)}));
    // Passing 0 leaves the port open. The one given back goes into the found host below, so the
    // tests need no fixed port.
    const int port = publisher.StartPublishingAB(0);
    ASSERT_GT(port, 0);

    AddressBookWindow window(*book, seams::DefaultStrings());
    window.resize(760, 440);
    window.show();
    book->setPNABOpenState(kABInWindow);
    AddressBookView* view = window.View();
    QTest::mouseClick(view->GroupsTable()->viewport(), Qt::LeftButton, {},
                      RowCentre(view->GroupsTable(), GroupRow(kGroupLocalNetwork)));
    Settle();
    // The outline and the servers table share one place, so of the two one is visible and the
    // other not, here and after the switch back at the end.
    QTreeView* outline = view->PublishedOutline();
    EXPECT_TRUE(outline->isVisible());
    EXPECT_FALSE(view->ServersTable()->isVisible());
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("search"));
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isEnabled()) << "the search narrows the servers table only";

    // Room for the 15 characters of the line and its closing null: four dashes, the port
    // right-aligned in five columns, then "    0 ". Port 2121 gives "---- 2121    0 ".
    char text[32];
    std::snprintf(text, sizeof text, "----%5d    0 ", port);
    // The host goes straight into the database, where otherwise a discovery would have put it.
    // Address and port are those of the publisher above, so opening the host reaches a real
    // socket.
    db->AddFoundHost(SFoundHost{"colleague", "local", text, "127.0.0.1", port}, kPublishedBooksUserData);
    Settle();
    QAbstractItemModel* shown = outline->model();
    ASSERT_EQ(shown->rowCount(), 1);
    EXPECT_TRUE(shown->index(0, 0).data().toString().startsWith("colleague"));
    EXPECT_FALSE(book->IsReadingPublishedHost("colleague")) << "nothing is read before the host is opened";

    // A real double click is a click and then the double click.
    const QPoint hostPoint = outline->visualRect(shown->index(0, 0)).center();
    // Both events go to the same point, taken once before the host opens and its row gets
    // children.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, hostPoint);
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, hostPoint);
    EXPECT_TRUE(book->IsReadingPublishedHost("colleague")) << "opened by the double click";
    ASSERT_TRUE(testsupport::WaitFor([&] {
        // The test holds this thread while it waits, so it has to turn both loops itself: Qt's
        // events and the work queued on the platform's run loop. Without that the read might never
        // be seen to end.
        QCoreApplication::processEvents();
        plat::RunLoop::Current().ProcessPending();
        // Becomes true when the reading stops, whether it went well or not. The count of two rows
        // below is what proves that the servers came.
        return !book->IsReadingPublishedHost("colleague");
    }));
    Settle();
    // Asked for anew, because a plain QModelIndex must not be kept across changes to the model,
    // and the arrival of the servers is such a change.
    const QModelIndex host = shown->index(0, 0);
    ASSERT_EQ(shown->rowCount(host), 2);
    EXPECT_TRUE(outline->isExpanded(host)) << "the host stays open when its servers arrive";
    // The servers stand in the order they were published, not by name, or Build box would come
    // before Office FTP.
    EXPECT_TRUE(shown->index(0, 0, host).data().toString().startsWith("Office FTP"));
    EXPECT_TRUE(shown->index(1, 0, host).data().toString().startsWith("Build box"));
    EXPECT_TRUE(connections.empty()) << "a host does not connect";
    Screenshot(&window, "addressbook-local-network");

    // A child has a rectangle on screen while its host is expanded; under a closed host it would
    // be empty and the clicks would miss.
    const QPoint serverPoint = outline->visualRect(shown->index(1, 0, host)).center();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, serverPoint);
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, serverPoint);
    ASSERT_EQ(connections.size(), 1u);
    // Checked before the two lines that read through the record.
    ASSERT_TRUE(connections[0].record);
    EXPECT_EQ(connections[0].record->addr.str(), "build.office.example");
    EXPECT_EQ(connections[0].record->pass.str(), "") << "no password comes with a published server";

    QTest::mouseClick(view->GroupsTable()->viewport(), Qt::LeftButton, {},
                      RowCentre(view->GroupsTable(), GroupRow(kGroupMyServers)));
    Settle();
    EXPECT_FALSE(outline->isVisible());
    EXPECT_TRUE(view->ServersTable()->isVisible());
    EXPECT_TRUE(search->isEnabled());
    // Stopped after the last read, when both servers have long been taken into the outline.
    publisher.StopPublishingAB();
}

// The search field shows the servers whose name or address holds the text,
// in any case; cleared, all of them again, and it holds across a reload.
TEST_F(AddressBookViewTest, TheSearchFieldNarrowsTheServersShown) {
    AddServer("Files", "files.example");
    AddServer("Mirror", "127.0.0.1:2121");
    AddServer("Backups", "s3.amazonaws.com", 11);
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    book->setPNABOpenState(kABInWindow);
    AddressBookView* view = window.View();
    // Chosen through the controller and not with the mouse; this test is about the search and not
    // about the clicks.
    book->SelectGroups({GroupRow(kGroupMyServers)});
    Settle();
    QTableView* servers = view->ServersTable();
    ASSERT_EQ(servers->model()->rowCount(), 3);
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("search"));
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->placeholderText().isEmpty());
    // Lists what the user sees, from top to bottom. The search hides rows of the view and leaves
    // the model alone, so the model's row count stays at 3 and rows have to be asked one by one. A
    // cell's text goes on after the name, so the part before the first line break is taken.
    const auto shown = [&] {
        QStringList names;
        for (int row = 0; row < servers->model()->rowCount(); ++row)
            if (!servers->isRowHidden(row)) names << servers->model()->index(row, 0).data().toString().section(u'\n', 0, 0);
        return names;
    };
    // "mir" is found in a name and "FILES" in spite of its case. "2121" and "amazonaws" occur in
    // an address and in no name, so each of these proves that addresses are searched as well. The
    // unmatched text stands before the empty one, so the last case has to bring back all three
    // rows from none.
    const struct {
        const char* typed;
        QStringList names;
    } cases[] = {
        {"mir", {"Mirror"}},
        {"FILES", {"Files"}},
        {"2121", {"Mirror"}},
        {"amazonaws", {"Backups"}},
        {"nothing like it", {}},
        {"", {"Backups", "Files", "Mirror"}},
    };
    for (const auto& c : cases) {
        // For the last case keyClicks has no key to send, so clearing the field must by itself
        // show the servers again.
        search->clear();
        QTest::keyClicks(search, QString::fromLatin1(c.typed));
        EXPECT_EQ(shown(), c.names) << c.typed;
    }
    // The field is empty after the last case, so the search is for "e" alone. Files is the one
    // server with that letter in its name or address, and the picture shows a narrowed table.
    QTest::keyClicks(search, QStringLiteral("e"));
    Screenshot(&window, "addressbook-search");
    // A chosen server the search hides is chosen no more.
    search->clear();
    // Row 1 is Files in the order Backups, Files, Mirror, and "mirror" is found neither in its
    // name nor in its address.
    book->SelectServers({1});
    Settle();
    ASSERT_EQ(book->SelectedServerRows(), std::vector<int>{1});
    search->setText(QStringLiteral("mirror"));
    // Read without a Settle() in between, so the choice has to be gone as soon as the text
    // changes.
    EXPECT_TRUE(book->SelectedServerRows().empty());
    // Another sort reloads the rows: the search still holds.
    search->setText(QStringLiteral("mirror"));
    QTest::mouseClick(servers->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    Settle();
    // Sorted downwards, Mirror moves from row 2 to row 0. Had the view kept hiding rows 0 and 1 by
    // number, Backups would be the one shown.
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Mirror")});
}

TEST_F(AddressBookViewTest, ADropOnAGroupRowOfTheTableReachesTheController) {
    const ABObjectID server = AddServer("Files", "files.example");
    AddressBookView view(*book, seams::DefaultStrings());
    view.show();
    book->SelectGroups({GroupRow(kGroupMyServers)});
    Settle();
    QAbstractItemModel* servers = view.ServersTable()->model();
    QAbstractItemModel* groups = view.GroupsTable()->model();
    // The servers model makes the payload, as it does when a drag starts in the view. The caller
    // owns what mimeData returns, hence the unique_ptr.
    std::unique_ptr<QMimeData> drag(servers->mimeData({servers->index(0, 0)}));
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->hasFormat(kABDragInfoType));
    const QModelIndex favorites = groups->index(GroupRow(kGroupLocalFavorites), 0);
    const QModelIndex quick = groups->index(GroupRow(kGroupQuickConnect), 0);
    // A valid parent with row and column -1 is how Qt says "on this item". The next line gives a
    // row and no parent, which stands for the gap between two rows. Local Favorites refuses a
    // server, and Quick Connect takes it when the drop is on the row itself.
    EXPECT_FALSE(groups->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, favorites));
    EXPECT_FALSE(groups->canDropMimeData(drag.get(), Qt::MoveAction, quick.row(), 0, QModelIndex())) << "between rows";
    EXPECT_TRUE(groups->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, quick));
    EXPECT_TRUE(groups->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, quick));
    // The move does not carry the old ID along: the server is gone under it, and one server is
    // found in the other group.
    EXPECT_FALSE(db->Store().Exists(server));
    EXPECT_EQ(db->Store().ServersOf(*db->GetEntryFromTable(kGroupQuickConnect)).size(), 1u);
}

TEST_F(AddressBookViewTest, TheViewSitsInAPanesTab) {
    AddServer("Files", "files.example");
    QTabWidget tabs;
    auto* local = new QLabel("Local files");
    tabs.addTab(local, "Home");
    // Made with new and not deleted here, because the tab widget becomes the owner of its pages.
    auto* view = new AddressBookView(*book, seams::DefaultStrings());
    tabs.addTab(view, seams::DefaultStrings().Localized("AddressBook"));
    tabs.setCurrentIndex(1);
    tabs.resize(760, 440);
    tabs.show();
    EXPECT_TRUE(book->ShowForTab(false));
    book->SelectGroups({GroupRow(kGroupMyServers)});
    Settle();
    EXPECT_EQ(view->ServersTable()->model()->rowCount(), 1);
    Screenshot(&tabs, "addressbook-in-tab");
}

TEST_F(AddressBookViewTest, TheEditorForFtpAndForS3) {
    const ABObjectID ftp = AddServer("Files", "ftp://localhost:21");
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    book->SelectGroups({GroupRow(kGroupMyServers)});
    // RowOf looks in the servers listed at the moment and gives an empty optional for others, so
    // the group has to be chosen before it is dereferenced.
    book->SelectServers({*book->Servers().RowOf(ftp)});
    AddressBookView* view = window.View();
    book->AnimateDown(true);  // the Edit button
    ServerDetailsView* details = view->Details();
    ASSERT_TRUE(view->DetailsShown());
    Settle();
    // The light gets its value some time after the editor opens, so the test first waits for a
    // value and then checks which one it is. Events are processed on each try, or nothing could
    // arrive.
    EXPECT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return !details->Light()->property("light").toString().isEmpty();
    }));
    EXPECT_EQ(details->Light()->property("light").toString(), "greendot");
    // FTP allows the passive switch, while protected data and the key file are not offered for it.
    EXPECT_TRUE(details->Control(kTagPassive)->isEnabled());
    EXPECT_FALSE(details->Control(kTagProtectData)->isEnabled());
    EXPECT_FALSE(details->Control(kTagKeyFile)->isEnabled());
    EXPECT_EQ(details->UserLabel()->text(), seams::DefaultStrings().Localized("UserLabel"));
    Screenshot(&window, "details-ftp");

    // Choosing S3 fills in the service host and relabels the fields.
    QComboBox* protocols = details->ProtocolCombo();
    // Looked up by the protocol number the item carries, so the test does not depend on the order
    // of the pop-up.
    const int s3 = protocols->findData(QVariant::fromValue<qlonglong>(11));
    protocols->setCurrentIndex(s3);
    // setCurrentIndex does not send activated, the signal of a user's choice, so it follows by
    // hand with the same index.
    emit protocols->activated(s3);
    Settle();
    EXPECT_EQ(details->AddressField()->text().toStdString(), kS3ServiceHost);
    EXPECT_EQ(details->UserLabel()->text(), seams::DefaultStrings().Localized("UserS3Label"));
    EXPECT_FALSE(details->Control(kTagPassive)->isEnabled());
    EXPECT_FALSE(details->Control(kTagAnonymous)->isEnabled());
    EXPECT_TRUE(details->Control(kTagProxy)->isEnabled());
    Screenshot(&window, "details-s3");

    // Back to FTP: the typed address returns.
    const int ftpIndex = protocols->findData(QVariant::fromValue<qlonglong>(0));
    protocols->setCurrentIndex(ftpIndex);
    emit protocols->activated(ftpIndex);
    Settle();
    // The address comes back whole, with scheme and port, although the field held the S3 host in
    // between.
    EXPECT_EQ(details->AddressField()->text(), "ftp://localhost:21");

    // A typed name is stored when the field is left; OK saves.
    details->NameField()->setText("Renamed");
    // setText changes the field without ending the edit; this stands for the focus leaving it.
    emit details->NameField()->editingFinished();
    QTest::mouseClick(details->findChild<QWidget*>("ok"), Qt::LeftButton);
    EXPECT_FALSE(view->DetailsShown());
    EXPECT_EQ(db->Store().ReadServer(ftp)->name, "Renamed");
    // An edited name can be read from the store before it is saved, so the check above would not
    // be enough. No pending changes left is what shows that OK saved.
    EXPECT_FALSE(db->Store().HasChanges());
}

}  // namespace

namespace {

using abui::BookFixture;
using abui::Screenshot;
using abui::Settle;

// Holds the two steps the editor tests share: bringing the editor down on a given server, and
// filling in a field as a user would.
class DetailsFieldsTest : public BookFixture {
protected:
    // The order counts. The group must be chosen before RowOf can find the server, and the server
    // before AnimateDown(true), which opens the editor on the current choice. The pointer returned
    // belongs to the window's view and must not be used after the window is gone. The server has
    // to be one of My Servers.
    ServerDetailsView* OpenEditor(AddressBookWindow& window, const ABObjectID& server) {
        window.show();
        book->SelectGroups({GroupRow(kGroupMyServers)});
        book->SelectServers({*book->Servers().RowOf(server)});
        book->AnimateDown(true);
        Settle();
        return window.View()->Details();
    }
    // Setting the text sends no editingFinished, and it is with that signal that a field's content
    // is stored, so both steps belong together.
    void Type(QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->editingFinished();
    }
};

TEST_F(DetailsFieldsTest, PermissionsShowAsOctalDigitsAndAreStoredAsTheirMask) {
    const ABObjectID server = AddServer("Files", "files.example");
    AddressBookWindow window(*book, seams::DefaultStrings());
    ServerDetailsView* details = OpenEditor(window, server);
    // The cast is unchecked: Control hands back a general widget, and it is up to the caller to
    // know that this tag stands for a line edit.
    auto* permissions = static_cast<QLineEdit*>(details->Control(kTagPermissionsValue));
    EXPECT_EQ(permissions->text(), "755") << "a new server sets 755";
    static_cast<QCheckBox*>(details->Control(kTagPermissions))->setChecked(true);
    Type(permissions, "750");
    // The field shows the permissions and the store keeps what is taken away: 0777 without 0750
    // leaves 027. In the same way 755 is stored as 022.
    EXPECT_EQ(db->Store().ReadServer(server)->chmodVal, 027);
    Type(permissions, "755");
    EXPECT_EQ(db->Store().ReadServer(server)->chmodVal, 022);
    EXPECT_TRUE(db->Store().ReadServer(server)->chmod);
    ASSERT_TRUE(book->AcceptChanges());
    // Made from the stored server after the changes were accepted, so this follows the value from
    // the field through the store to the record.
    const CServerInfo record = db->CServerInfoOf(server).record;
    EXPECT_TRUE(record.setperm);
    EXPECT_EQ(record.permval, 022) << "the record the window connects with carries the mask";
    // Brought down once more for the picture of the second tab.
    book->AnimateDown(true);
    details->Tabs()->setCurrentIndex(1);
    Screenshot(&window, "details-advanced-permissions");
}

// A stored encoding the pop-up has no item for, and a stored password that
// cannot be read: both show for what they are and stay as stored while
// other fields are edited.
TEST_F(DetailsFieldsTest, ReturnInAFieldPressesOKAndKeepsWhatWasTyped) {
    const ABObjectID server = AddServer("Files", "files.example");
    AddressBookWindow window(*book, seams::DefaultStrings());
    ServerDetailsView* details = OpenEditor(window, server);
    ASSERT_TRUE(window.View()->DetailsShown());
    details->NameField()->setFocus();
    // Selects "Files" so that the keys replace it and do not add to it.
    details->NameField()->selectAll();
    // Real keys and not Type(), because here Return alone has to end the edit; no signal is sent
    // by hand.
    QTest::keyClicks(details->NameField(), QStringLiteral("Typed"));
    QTest::keyClick(details->NameField(), Qt::Key_Return);
    EXPECT_FALSE(window.View()->DetailsShown()) << "Return closed the editor as OK does";
    EXPECT_EQ(db->Store().ReadServer(server)->name, "Typed");
}

TEST_F(DetailsFieldsTest, AnEncodingAndAPasswordTheFieldsCannotShowStayAsStored) {
    const ABObjectID server = AddServer("Files", "files.example");
    SServerAttributes stored = *db->Store().ReadServer(server);
    stored.encoding = plat::kEncodingWindowsLatin1;
    // Bytes that cannot be turned back into a plain password; the conversion to a record refuses a
    // server that has them.
    stored.password = plat::Data{'$', '!', '!', '!'};
    // Written and saved before the window exists, so the editor meets these values as something
    // already stored.
    ASSERT_TRUE(db->Store().WriteServer(server, stored));
    ASSERT_TRUE(db->QuickSave());
    AddressBookWindow window(*book, seams::DefaultStrings());
    ServerDetailsView* details = OpenEditor(window, server);
    auto* password = details->findChild<QLineEdit*>("password");
    EXPECT_TRUE(password->text().isEmpty());
    // The field stays empty and says why in its placeholder, so no unreadable text is offered for
    // editing.
    EXPECT_EQ(password->placeholderText(), seams::DefaultStrings().Localized("ABPasswordDamaged"));
    auto* encoding = static_cast<QComboBox*>(details->Control(kTagEncoding));
    // The four include an item for the stored encoding, which is why currentData can give that
    // very number back.
    EXPECT_EQ(encoding->count(), 4);
    EXPECT_EQ(encoding->currentData().toLongLong(), plat::kEncodingWindowsLatin1);
    Screenshot(&window, "details-damaged-password");

    // Two unrelated fields are edited and accepted. An editor that wrote back all its controls
    // would replace the stored password with the empty field.
    Type(details->NameField(), "Renamed");
    Type(details->findChild<QLineEdit*>("user"), "someone");
    ASSERT_TRUE(book->AcceptChanges());
    const SServerAttributes after = *db->Store().ReadServer(server);
    EXPECT_EQ(after.name, "Renamed");
    EXPECT_EQ(after.user, "someone");
    EXPECT_EQ(after.encoding, plat::kEncodingWindowsLatin1);
    // Compared as stored bytes, since there is no plain text to compare.
    EXPECT_EQ(after.password, stored.password);
    book->AnimateDown(true);
    details->Tabs()->setCurrentIndex(1);
    Screenshot(&window, "details-advanced-other-encoding");
}

TEST_F(DetailsFieldsTest, ReturnOnAServerConnectsAndTabMovesBetweenTheViews) {
    AddServer("Files", "files.example");
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    book->setPNABOpenState(kABInWindow);
    AddressBookView* view = window.View();
    // A widget has the focus in Qt's sense while its window is the active one, so the hasFocus
    // checks below need this.
    QApplication::setActiveWindow(&window);
    view->GroupsTable()->selectRow(GroupRow(kGroupMyServers));
    view->GroupsTable()->setFocus();
    Settle();
    ASSERT_EQ(view->ServersTable()->model()->rowCount(), 1);
    QTest::keyClick(view->GroupsTable(), Qt::Key_Tab);
    EXPECT_TRUE(view->ServersTable()->hasFocus()) << "Tab goes from the groups to the servers";
    view->ServersTable()->selectRow(0);
    Settle();
    // The choice has to have reached the controller before Return is pressed, as that is what gets
    // connected.
    ASSERT_EQ(book->SelectedServerRows().size(), 1u);
    QTest::keyClick(view->ServersTable(), Qt::Key_Return);
    ASSERT_EQ(connections.size(), 1u) << "Return connects as a double click does";
    EXPECT_EQ(connections[0].record->addr.str(), "files.example");
    QTest::keyClick(view->ServersTable(), Qt::Key_Backtab);
    EXPECT_TRUE(view->GroupsTable()->hasFocus()) << "and Shift+Tab back";

    // With the editor down, Tab goes through its fields.
    book->AnimateDown(true);
    Settle();
    ServerDetailsView* details = view->Details();
    // Opening the editor moves the focus to the name field without a click. It is an ASSERT
    // because the Tab below starts from there.
    ASSERT_TRUE(details->NameField()->hasFocus());
    QTest::keyClick(details->NameField(), Qt::Key_Tab);
    EXPECT_TRUE(details->ProtocolCombo()->hasFocus());
}

TEST_F(DetailsFieldsTest, RemoveActsOnlyOnWhatCanBeRemoved) {
    const ABObjectID server = AddServer("Files", "files.example");
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    auto* remove = window.View()->findChild<QPushButton*>("remove");
    // My Servers is listed as not removable too: with no server chosen the button would act on the
    // group, and this one cannot be removed.
    const struct {
        std::int64_t group;
        bool enabled;
    } cases[] = {{kGroupRecent, false}, {kGroupBonjour, false}, {kGroupLocalNetwork, false}, {kGroupMyServers, false}};
    QTableView* groups = window.View()->GroupsTable();
    for (const auto& c : cases) {
        groups->selectRow(GroupRow(c.group));
        Settle();
        EXPECT_EQ(remove->isEnabled(), c.enabled) << "group " << c.group;
    }
    // The loop has left My Servers chosen, so its servers are listed and RowOf finds this one. The
    // button, off for the group a moment ago, now acts on the server.
    window.View()->ServersTable()->selectRow(*book->Servers().RowOf(server));
    Settle();
    EXPECT_TRUE(remove->isEnabled()) << "a server of My Servers";
    const std::optional<ABObjectID> user = book->NewGroup();
    ASSERT_TRUE(user);
    Settle();
    // The new group's row is looked up by its ID, so the test does not depend on where it is put
    // among the others.
    groups->selectRow(*book->Groups().RowOf(*user));
    Settle();
    EXPECT_TRUE(remove->isEnabled()) << "a group of the user's";
}

// The Bonjour group shows the hosts as they are found and removed.
TEST_F(DetailsFieldsTest, TheBonjourGroupFollowsTheHostsFound) {
    // The book was built on the old database, so it goes before db is replaced below.
    book.reset();
    // Sized in advance, because the discoveries made below write into these elements and a growing
    // vector would move them. A fifth discovery makes at() throw.
    std::vector<FakeServiceDiscovery::SLog> logs(4);
    std::size_t made = 0;
    SAddressBookServices services;
    services.makeDiscovery = [&]() -> std::unique_ptr<IServiceDiscovery> {
        return std::make_unique<FakeServiceDiscovery>(logs.at(made++));
    };
    db = std::make_unique<CAddressBookDB>(services);
    // The store is opened and prepared before the book is built on the new database.
    ASSERT_TRUE(db->OpenStore());
    db->PrepareDB();
    book = std::make_unique<NNewAddrBook>(testsupport::QuietBookServices(Services()));
    AddressBookWindow window(*book, seams::DefaultStrings());
    window.show();
    book->setPNABOpenState(kABInWindow);
    book->SelectGroups({GroupRow(kGroupBonjour)});
    Settle();
    ASSERT_GE(made, 1u);
    // Through this listener the test plays the part of the network: it calls what a real discovery
    // would call. The group chosen above gets its hosts from the first discovery made.
    IServiceDiscoveryListener* bonjour = logs[0].listener;
    ASSERT_NE(bonjour, nullptr);
    QAbstractItemModel* shown = window.View()->ServersTable()->model();
    EXPECT_EQ(shown->rowCount(), 0);

    // The calls follow the course of a real search: it begins, a service is found, then its
    // address is known. The 1 in ServiceFound and the 1 in ServiceResolved tie the address to the
    // host.
    bonjour->BrowserWillSearch();
    bonjour->ServiceFound({1, "Office FTP", "local"});
    SResolvedService resolved;
    SServiceAddress address;
    address.bytes = {192, 0, 2, 7};
    address.port = 21;
    resolved.addresses.push_back(address);
    bonjour->ServiceResolved(1, resolved);
    Settle();
    ASSERT_EQ(shown->rowCount(), 1) << "a host found shows at once";
    EXPECT_TRUE(shown->index(0, 0).data().toString().startsWith("Office FTP"));
    Screenshot(&window, "addressbook-bonjour-host");
    // The removal carries 0 where the host was found with 1, so the row cannot be matched by that
    // number and has to go by the rest.
    bonjour->ServiceRemoved({0, "Office FTP", "local"});
    Settle();
    EXPECT_EQ(shown->rowCount(), 0) << "and goes when it is removed";
}

}  // namespace
