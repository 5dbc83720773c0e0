// The window's address-book views on the offscreen platform: the
// quick-connect sheet, the favourite's name sheet and the mini address book,
// each driven as the user does and written as a screenshot.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "BookFixture.h"
#include "addressbook/ui/MiniAddressBookView.h"
#include "addressbook/ui/NFavorEntry.h"
#include "addressbook/ui/QuickConnectSheet.h"
#include "platform/UserDefaults.h"
#include "services/NPrefs.h"

namespace abui {
namespace {

// Adds nothing to the base but a suite name; the db, settings and home the tests use come from
// BookFixture.
class AddressBookParts : public BookFixture {};

TEST_F(AddressBookParts, TheQuickConnectSheetFollowsItsProtocolAndKeepsWhatWasTyped) {
    QuickConnectSheet sheet(NQuickConn::Services{*db, settings, {}}, seams::DefaultStrings());
    sheet.resize(sheet.sizeHint());
    sheet.show();
    // Typed key by key, because setText would not send the textEdited signal that a user's typing
    // does.
    QTest::keyClicks(sheet.findChild<QComboBox*>("quickHost")->lineEdit(), "files.example:2121");
    QTest::keyClicks(sheet.findChild<QLineEdit*>("quickUser"), "me");
    auto* protocol = sheet.findChild<QComboBox*>("quickProtocol");
    auto* name = sheet.findChild<QLabel*>("quickProtocolName");
    auto* passive = sheet.findChild<QCheckBox*>("quickPassive");
    // Nothing has been chosen yet, so this pins down that a new sheet starts on FTP.
    EXPECT_EQ(name->text(), QStringLiteral("File Transfer Protocol"));
    EXPECT_TRUE(passive->isEnabled());
    Screenshot(&sheet, QStringLiteral("quick-connect-ftp"));

    // S3: the service's host replaces the address, the passive switch goes.
    protocol->setCurrentIndex(protocol->findData(QVariant::fromValue<qlonglong>(kProtocolS3)));
    // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the test emits
    // it itself.
    emit protocol->activated(protocol->currentIndex());
    EXPECT_EQ(sheet.findChild<QComboBox*>("quickHost")->currentText(), QStringLiteral("s3.amazonaws.com"));
    EXPECT_FALSE(passive->isEnabled());
    Screenshot(&sheet, QStringLiteral("quick-connect-s3"));
    // And back: the typed address returns.
    protocol->setCurrentIndex(protocol->findData(QVariant::fromValue<qlonglong>(kProtocolFTP)));
    emit protocol->activated(protocol->currentIndex());
    EXPECT_EQ(sheet.findChild<QComboBox*>("quickHost")->currentText(), QStringLiteral("files.example:2121"));

    // The spy has to be attached before the click, as it records signals from then on.
    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.findChild<QPushButton*>("quickOK")->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.front().front().toInt(), int(QDialog::Accepted));
    // The port stays part of the address just as it was typed; it is not split off.
    EXPECT_EQ(sheet.Controller().ServerInfo().addr.str(), "files.example:2121");
    EXPECT_EQ(sheet.Controller().ServerInfo().user.str(), "me");
}

// Three stored quick-connect servers, oldest first.
class QuickConnectStore : public BookFixture {
protected:
    void SetUp() override {
        // The base goes first, because the lines below already need its database.
        BookFixture::SetUp();
        const ABObjectID group = *db->GetEntryFromTable(kGroupQuickConnect);
        const struct {
            const char* address;
            const char* user;
            std::int64_t protocol;
        } servers[] = {{"127.0.0.1:2121", "ann", kProtocolFTP},
                       {"127.0.0.1:45022", "bob", kProtocolSFTP},
                       {"s3.amazonaws.com", "cat", kProtocolS3}};
        double date = 1000;
        for (const auto& server : servers) {
            const ABObjectID id = *db->InsertNewServer(group);
            SServerAttributes s = *db->Store().ReadServer(id);
            s.name = "";
            s.address = server.address;
            s.user = server.user;
            s.protocol = server.protocol;
            // The dates come out as 1010, 1020 and 1030, so no two servers tie when they are
            // ordered by date.
            s.date = plat::Date{date += 10};
            // A fatal failure in SetUp makes googletest skip the test body, so no test runs on a
            // half-filled store.
            ASSERT_TRUE(db->Store().WriteServer(id, s));
            ids.push_back(id);
        }
        ASSERT_TRUE(db->QuickSave());
        // Read back from the store and not collected in the loop, so later comparisons set one
        // read against another.
        before = Stored();
        ASSERT_EQ(before.size(), 3u);
    }

    // Reads in the order of ids, so an element stands for the same server in each snapshot. The
    // count catches a server added to or taken from the group. One that can no longer be read
    // turns into default attributes, and the comparison fails without an empty optional being
    // dereferenced.
    std::vector<SServerAttributes> Stored() {
        std::vector<SServerAttributes> servers;
        EXPECT_EQ(db->Store().ServersOf(*db->GetEntryFromTable(kGroupQuickConnect)).size(), ids.size());
        for (const ABObjectID& id : ids) servers.push_back(db->Store().ReadServer(id).value_or(SServerAttributes{}));
        return servers;
    }

    // Picks a row from the host pop-up with the mouse, as the user does.
    static void Choose(QComboBox* hosts, int row) {
        hosts->showPopup();
        QAbstractItemView* list = hosts->view();
        // A failing ASSERT here returns from this helper and not from the test that called it.
        ASSERT_TRUE(list->isVisible());
        // visualRect counts in the viewport's coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_FALSE(list->isVisible());
        ASSERT_EQ(hosts->currentIndex(), row);
    }

    // Kept in the order of insertion, the same order as before; the test also expects the rows of
    // the pop-up in it.
    std::vector<ABObjectID> ids;
    // The saved state after SetUp, the yardstick for what a sheet may have changed.
    std::vector<SServerAttributes> before;
};

// Cancel runs first and must leave the store untouched, so the Connect pass starts from the same
// three servers and can be measured against the same snapshot.
TEST_F(QuickConnectStore, TheSheetWritesOnlyTheChosenServerAndOnlyOnConnect) {
    // Each case picks every server from the pop-up in turn, ends on the first,
    // types the second's address and a user into it, then ends the sheet.
    for (const bool connect : {false, true}) {
        SCOPED_TRACE(connect ? "Connect" : "Cancel");
        {
            // The sheet lives in an inner block, so it is gone before the store is read again and
            // a write as late as its destructor would be noticed.
            QuickConnectSheet sheet(NQuickConn::Services{*db, settings, {}}, seams::DefaultStrings());
            sheet.resize(sheet.sizeHint());
            sheet.show();
            auto* hosts = sheet.findChild<QComboBox*>("quickHost");
            auto* user = sheet.findChild<QLineEdit*>("quickUser");
            ASSERT_EQ(hosts->count(), 3);
            // Row 0 comes last and is therefore the chosen server when the typing starts. Rows 1
            // and 2 have been shown in the fields before it and must not be written.
            for (const int row : {1, 2, 0}) {
                Choose(hosts, row);
                EXPECT_EQ(hosts->currentText().toStdString(), before[row].address.value());
                EXPECT_EQ(user->text().toStdString(), before[row].user.value());
            }
            // An address equal to another server's, typed and left: the sheet
            // stays on the server chosen.
            hosts->lineEdit()->selectAll();
            QTest::keyClicks(hosts->lineEdit(), "127.0.0.1:45022");
            // The focus does not leave the field here, so the signal for it is sent by hand.
            emit hosts->lineEdit()->editingFinished();
            EXPECT_EQ(hosts->currentIndex(), 0);
            EXPECT_EQ(user->text(), QStringLiteral("ann"));
            user->selectAll();
            QTest::keyClicks(user, "t4eftp");
            // Three choices and two edits later the store is still as it was; writing waits for
            // the button.
            EXPECT_TRUE(Stored() == before);
            if (connect) Screenshot(&sheet, QStringLiteral("quick-connect-typed-over-chosen"));
            sheet.findChild<QPushButton*>(connect ? "quickOK" : "quickCancel")->click();
            if (connect) {
                EXPECT_EQ(sheet.Controller().ServerInfo().addr.str(), "127.0.0.1:45022");
                EXPECT_EQ(sheet.Controller().ServerInfo().user.str(), "t4eftp");
            }
        }
        const std::vector<SServerAttributes> after = Stored();
        ASSERT_EQ(after.size(), 3u);
        if (!connect) {
            EXPECT_TRUE(after == before);
            continue;
        }
        // Only the chosen server took what was typed; the others are as stored.
        EXPECT_EQ(after[0].address, "127.0.0.1:45022");
        EXPECT_EQ(after[0].user, "t4eftp");
        // The typed address is that of the SFTP server, yet the protocol stays that of the chosen
        // server, FTP.
        EXPECT_EQ(after[0].protocol, kProtocolFTP);
        for (const std::size_t row : {1u, 2u}) {
            EXPECT_EQ(after[row].address, before[row].address);
            EXPECT_EQ(after[row].user, before[row].user);
            // Address and user are compared singly above for a readable failure; this takes in the
            // rest, such as name and date.
            EXPECT_TRUE(after[row] == before[row]);
        }
    }
}

TEST_F(AddressBookParts, TheNameSheetGivesTheTypedNameOrThePathAndRemembersTheChoice) {
    // The preference the choice is kept in.
    plat::UserDefaults store{home.Root() + "/Defaults.plist"};
    // Built before the sheets and so destroyed after them. Their constructors are not handed it,
    // just the strings.
    NPrefs prefs(store);
    {
        NFavorEntry sheet(seams::DefaultStrings());
        sheet.SetEdit(QStringLiteral("reports"), QStringLiteral("/srv/share/reports"));
        sheet.resize(sheet.sizeHint());
        sheet.show();
        Screenshot(&sheet, QStringLiteral("favourite-name"));
        auto* field = sheet.findChild<QLineEdit*>("favorName");
        field->setText(QStringLiteral("Reports"));
        sheet.findChild<QPushButton*>("favorOK")->click();
        // The name is still there to read after OK, as the sheet object outlives the click.
        EXPECT_EQ(sheet.Name(), QStringLiteral("Reports"));
    }
    NFavorEntry byPath(seams::DefaultStrings());
    byPath.SetEdit(QStringLiteral("reports"), QStringLiteral("/srv/share/reports"));
    byPath.findChild<QRadioButton*>("favorUsePath")->setChecked(true);
    EXPECT_FALSE(byPath.findChild<QLineEdit*>("favorName")->isEnabled());
    byPath.findChild<QPushButton*>("favorOK")->click();
    // With the path chosen, the second argument of SetEdit comes back and the suggested name
    // "reports" is ignored.
    EXPECT_EQ(byPath.Name(), QStringLiteral("/srv/share/reports"));
    // The next sheet starts on the path.
    NFavorEntry next(seams::DefaultStrings());
    // This sheet gets no SetEdit, so the state of its button comes from the choice kept when the
    // sheet before it was confirmed.
    EXPECT_TRUE(next.findChild<QRadioButton*>("favorUsePath")->isChecked());
}

TEST_F(AddressBookParts, TheMiniAddressBookShowsTheChosenGroupAndHandsOnADoubleClick) {
    AddServer("alpha", "alpha.example");
    AddServer("beta", "beta.example");
    // The 3 is the window's number and ends the settings key read below, "MiniABGroupSelection3",
    // so windows with other numbers keep a group of their own.
    MiniAddressBookView mini(*db, settings, 3);
    mini.resize(260, 420);
    mini.show();
    auto* groups = mini.findChild<QComboBox*>("miniABGroups");
    // A window without a kept group opens on the fifth: "Local Favorites".
    EXPECT_EQ(groups->currentText(), QStringLiteral("Local Favorites"));
    // The separator group is a separator, not an item to choose.
    const int separator = groups->findText(QStringLiteral("-"));
    // findText gives -1 when no item carries the text.
    EXPECT_EQ(separator, -1);
    const int myServers = groups->findText(QStringLiteral("My Servers"));
    ASSERT_GE(myServers, 0);
    mini.ABGroupChange(myServers);
    // What is kept is the position in the pop-up. The fallback -1 cannot pass for it, since the
    // index was just checked to be 0 or more.
    EXPECT_EQ(settings.integerValue("MiniABGroupSelection3", -1), myServers);
    ASSERT_EQ(mini.Servers().rowCount(), 2);
    Screenshot(&mini, QStringLiteral("mini-address-book"));

    QSignalSpy clicked(&mini, &MiniAddressBookView::serverDoubleClicked);
    QTableView* table = mini.Table();
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // The plain click before the double click must not hand anything on, so the two together give
    // one signal.
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().at(0).value<SServerRow>().node.Attributes().name, "beta");

    // The next window of that number opens on the kept group.
    MiniAddressBookView again(*db, settings, 3);
    // The first view still exists here, so the choice must have been written when it was made and
    // not when the view closes.
    EXPECT_EQ(again.findChild<QComboBox*>("miniABGroups")->currentText(), QStringLiteral("My Servers"));
}

}  // namespace
}  // namespace abui
