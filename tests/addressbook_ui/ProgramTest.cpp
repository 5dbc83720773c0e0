// The address book as the program runs it, with the program's own document
// windows on the offscreen platform: it shows in the front window's left
// pane (as in the pane's tab), moves to its own window and back, survives
// its window closing, and against the test vsftpd a double click connects
// the window, whose pane lists the server's folder while the server joins
// "Recent".
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

#include "BookFixture.h"
#include "addressbook/TempHome.h"
#include "addressbook/ui/ABTabSlot.h"
#include "addressbook/ui/AddressBookProgram.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/ui/ServerDetailsView.h"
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
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"

namespace {

using abui::Settle;

constexpr double kServerSeconds = 60.0;

class NoInhibitor final : public IdleSleepInhibitor {
public:
    bool Acquire() override { return true; }
    void Release() override {}
};

class PlainFtpFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override { return std::make_shared<ZIziClient>(); }
};

// What main() makes, in the same order: the delegate, the address book, the
// document windows told to keep connections in "Recent".
class Program : public ::testing::Test {
protected:
    void SetUp() override {
        abui::App();
        MakeSharedTextConverters();
        store = std::make_unique<plat::UserDefaults>(home.Root() + "/Defaults.plist");
        delegate = std::make_unique<NMain>(NMain::Services{*store, clock, inhibitor}, kLaunchNormal);
        addressBook = std::make_unique<AddressBookProgram>(
            *store, clock,
            [this](const CServerInfo* record, const std::string& path, bool folder, DocumentPane* pane) {
                delegate->MakeConnection(record, path, folder, false, pane);
            },
            [this]() -> IABTabSlot* {
                if (!windows || windows->Windows().empty()) return nullptr;
                return windows->Windows().front()->AddressBookSlot();
            });
        NDocument::Environment environment = documentServices.Environment(*store, clock, engines);
        environment.storeRecentConnection = [this](const CServerInfo& record) {
            addressBook->Book().ServerConnected(record);
        };
        windows = std::make_unique<DocumentWindows>(environment, *delegate);
        QObject::connect(windows.get(), &DocumentWindows::addressBookRequested, [this] { addressBook->ShowAddrBook(); });
        delegate->SetDocumentHost(windows.get());
        delegate->ApplicationDidStarted();
        ASSERT_FALSE(windows->Windows().empty());
        window = windows->Windows().front();
        window->show();
        Settle();
    }
    void TearDown() override {
        if (windows) windows->CloseAll();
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
    EXPECT_EQ(View(), view);
    EXPECT_TRUE(addressBook->Window().isAncestorOf(view)) << "the view went back to its own window";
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
    const bool listed = testsupport::WaitFor([&] {
        clock.advance(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
        return plat::RunLoop::Current().RunUntil(
            [&] {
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
