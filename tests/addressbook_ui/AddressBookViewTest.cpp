// The address-book view in its own window and in a tab, and the server
// editor for FTP and S3: what the controls show and allow, and pictures.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "BookFixture.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/ui/ServerDetailsView.h"
#include "addressbook/window/ABDragPayload.h"
#include "seams/Strings.h"
#include "support/WaitFor.h"

namespace {

using abui::BookFixture;
using abui::Screenshot;
using abui::Settle;

QPoint RowCentre(QTableView* table, int row) { return table->visualRect(table->model()->index(row, 0)).center(); }

class AddressBookViewTest : public BookFixture {};

TEST_F(AddressBookViewTest, TheWindowShowsGroupsAndServersAndADoubleClickConnects) {
    AddServer("Files", "files.example");
    AddServer("Mirror", "127.0.0.1:2121");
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
    QTest::mouseClick(view->ServersTable()->viewport(), Qt::LeftButton, {}, RowCentre(view->ServersTable(), 1));
    Settle();
    Screenshot(&window, "addressbook-window");
    QTest::mouseDClick(view->ServersTable()->viewport(), Qt::LeftButton, {}, RowCentre(view->ServersTable(), 1));
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_TRUE(connections[0].record);
    EXPECT_EQ(connections[0].record->addr.str(), "files.example");
    // A header click turns the order round.
    QTest::mouseClick(view->ServersTable()->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    Settle();
    EXPECT_TRUE(view->ServersTable()->model()->index(0, 0).data().toString().startsWith("Mirror"));
}

TEST_F(AddressBookViewTest, ADropOnAGroupRowOfTheTableReachesTheController) {
    const ABObjectID server = AddServer("Files", "files.example");
    AddressBookView view(*book, seams::DefaultStrings());
    view.show();
    book->SelectGroups({GroupRow(kGroupMyServers)});
    Settle();
    QAbstractItemModel* servers = view.ServersTable()->model();
    QAbstractItemModel* groups = view.GroupsTable()->model();
    std::unique_ptr<QMimeData> drag(servers->mimeData({servers->index(0, 0)}));
    ASSERT_TRUE(drag);
    EXPECT_TRUE(drag->hasFormat(kABDragInfoType));
    const QModelIndex favorites = groups->index(GroupRow(kGroupLocalFavorites), 0);
    const QModelIndex quick = groups->index(GroupRow(kGroupQuickConnect), 0);
    EXPECT_FALSE(groups->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, favorites));
    EXPECT_FALSE(groups->canDropMimeData(drag.get(), Qt::MoveAction, quick.row(), 0, QModelIndex())) << "between rows";
    EXPECT_TRUE(groups->canDropMimeData(drag.get(), Qt::MoveAction, -1, -1, quick));
    EXPECT_TRUE(groups->dropMimeData(drag.get(), Qt::MoveAction, -1, -1, quick));
    EXPECT_FALSE(db->Store().Exists(server));
    EXPECT_EQ(db->Store().ServersOf(*db->GetEntryFromTable(kGroupQuickConnect)).size(), 1u);
}

TEST_F(AddressBookViewTest, TheViewSitsInAPanesTab) {
    AddServer("Files", "files.example");
    QTabWidget tabs;
    auto* local = new QLabel("Local files");
    tabs.addTab(local, "Home");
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
    book->SelectServers({*book->Servers().RowOf(ftp)});
    AddressBookView* view = window.View();
    book->AnimateDown(true);  // the Edit button
    ServerDetailsView* details = view->Details();
    ASSERT_TRUE(view->DetailsShown());
    Settle();
    EXPECT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return !details->Light()->property("light").toString().isEmpty();
    }));
    EXPECT_EQ(details->Light()->property("light").toString(), "greendot");
    EXPECT_TRUE(details->Control(kTagPassive)->isEnabled());
    EXPECT_FALSE(details->Control(kTagProtectData)->isEnabled());
    EXPECT_FALSE(details->Control(kTagKeyFile)->isEnabled());
    EXPECT_EQ(details->UserLabel()->text(), seams::DefaultStrings().Localized("UserLabel"));
    Screenshot(&window, "details-ftp");

    // Choosing S3 fills in the service host and relabels the fields.
    QComboBox* protocols = details->ProtocolCombo();
    const int s3 = protocols->findData(QVariant::fromValue<qlonglong>(11));
    protocols->setCurrentIndex(s3);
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
    EXPECT_EQ(details->AddressField()->text(), "ftp://localhost:21");

    // A typed name is stored when the field is left; OK saves.
    details->NameField()->setText("Renamed");
    emit details->NameField()->editingFinished();
    QTest::mouseClick(details->findChild<QWidget*>("ok"), Qt::LeftButton);
    EXPECT_FALSE(view->DetailsShown());
    EXPECT_EQ(db->Store().ReadServer(ftp)->name, "Renamed");
    EXPECT_FALSE(db->Store().HasChanges());
}

}  // namespace
