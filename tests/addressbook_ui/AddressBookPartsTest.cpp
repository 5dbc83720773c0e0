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

class AddressBookParts : public BookFixture {};

TEST_F(AddressBookParts, TheQuickConnectSheetFollowsItsProtocolAndKeepsWhatWasTyped) {
    QuickConnectSheet sheet(NQuickConn::Services{*db, settings, {}}, seams::DefaultStrings());
    sheet.resize(sheet.sizeHint());
    sheet.show();
    QTest::keyClicks(sheet.findChild<QComboBox*>("quickHost")->lineEdit(), "files.example:2121");
    QTest::keyClicks(sheet.findChild<QLineEdit*>("quickUser"), "me");
    auto* protocol = sheet.findChild<QComboBox*>("quickProtocol");
    auto* name = sheet.findChild<QLabel*>("quickProtocolName");
    auto* passive = sheet.findChild<QCheckBox*>("quickPassive");
    EXPECT_EQ(name->text(), QStringLiteral("File Transfer Protocol"));
    EXPECT_TRUE(passive->isEnabled());
    Screenshot(&sheet, QStringLiteral("quick-connect-ftp"));

    // S3: the service's host replaces the address, the passive switch goes.
    protocol->setCurrentIndex(protocol->findData(QVariant::fromValue<qlonglong>(kProtocolS3)));
    emit protocol->activated(protocol->currentIndex());
    EXPECT_EQ(sheet.findChild<QComboBox*>("quickHost")->currentText(), QStringLiteral("s3.amazonaws.com"));
    EXPECT_FALSE(passive->isEnabled());
    Screenshot(&sheet, QStringLiteral("quick-connect-s3"));
    // And back: the typed address returns.
    protocol->setCurrentIndex(protocol->findData(QVariant::fromValue<qlonglong>(kProtocolFTP)));
    emit protocol->activated(protocol->currentIndex());
    EXPECT_EQ(sheet.findChild<QComboBox*>("quickHost")->currentText(), QStringLiteral("files.example:2121"));

    QSignalSpy finished(&sheet, &QDialog::finished);
    sheet.findChild<QPushButton*>("quickOK")->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.front().front().toInt(), int(QDialog::Accepted));
    EXPECT_EQ(sheet.Controller().ServerInfo().addr.str(), "files.example:2121");
    EXPECT_EQ(sheet.Controller().ServerInfo().user.str(), "me");
}

TEST_F(AddressBookParts, TheNameSheetGivesTheTypedNameOrThePathAndRemembersTheChoice) {
    // The preference the choice is kept in.
    plat::UserDefaults store{home.Root() + "/Defaults.plist"};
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
        EXPECT_EQ(sheet.Name(), QStringLiteral("Reports"));
    }
    NFavorEntry byPath(seams::DefaultStrings());
    byPath.SetEdit(QStringLiteral("reports"), QStringLiteral("/srv/share/reports"));
    byPath.findChild<QRadioButton*>("favorUsePath")->setChecked(true);
    EXPECT_FALSE(byPath.findChild<QLineEdit*>("favorName")->isEnabled());
    byPath.findChild<QPushButton*>("favorOK")->click();
    EXPECT_EQ(byPath.Name(), QStringLiteral("/srv/share/reports"));
    // The next sheet starts on the path.
    NFavorEntry next(seams::DefaultStrings());
    EXPECT_TRUE(next.findChild<QRadioButton*>("favorUsePath")->isChecked());
}

TEST_F(AddressBookParts, TheMiniAddressBookShowsTheChosenGroupAndHandsOnADoubleClick) {
    AddServer("alpha", "alpha.example");
    AddServer("beta", "beta.example");
    MiniAddressBookView mini(*db, settings, 3);
    mini.resize(260, 420);
    mini.show();
    auto* groups = mini.findChild<QComboBox*>("miniABGroups");
    // A window without a kept group opens on the fifth: "Local Favorites".
    EXPECT_EQ(groups->currentText(), QStringLiteral("Local Favorites"));
    // The separator group is a separator, not an item to choose.
    const int separator = groups->findText(QStringLiteral("-"));
    EXPECT_EQ(separator, -1);
    const int myServers = groups->findText(QStringLiteral("My Servers"));
    ASSERT_GE(myServers, 0);
    mini.ABGroupChange(myServers);
    EXPECT_EQ(settings.integerValue("MiniABGroupSelection3", -1), myServers);
    ASSERT_EQ(mini.Servers().rowCount(), 2);
    Screenshot(&mini, QStringLiteral("mini-address-book"));

    QSignalSpy clicked(&mini, &MiniAddressBookView::serverDoubleClicked);
    QTableView* table = mini.Table();
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().at(0).value<SServerRow>().node.Attributes().name, "beta");

    // The next window of that number opens on the kept group.
    MiniAddressBookView again(*db, settings, 3);
    EXPECT_EQ(again.findChild<QComboBox*>("miniABGroups")->currentText(), QStringLiteral("My Servers"));
}

}  // namespace
}  // namespace abui
