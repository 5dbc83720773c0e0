// The tab strips of the whole window, offscreen, against the test vsftpd:
// Ctrl+T and Ctrl+W, a connection that goes on in a tab behind the shown one
// while the shown one lists a folder, the connect actions with Ctrl held, the
// tabs with their folders and servers after a restart, and a server tab's tool
// windows, which go with it.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QPointer>
#include <QPushButton>
#include <QDir>
#include <QLineEdit>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "PanesShown.h"
#include "DocumentServices.h"
#include "ServedWindow.h"
#include "ServedWindowRig.h"
#include "TempHome.h"
#include "addressbook/ServerConversion.h"
#include "app/DocumentPanes.h"
#include "app/DocumentTools.h"
#include "app/DocumentWindow.h"
#include "addressbook/ui/ABTabSlot.h"
#include "app/NDocument.h"
#include "app/PaneCommands.h"
#include "app/SideTabs.h"
#include "app/TransferQueueHost.h"
#include "app/WndController.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "browser/ui/NTabs.h"
#include "engine/EngineServices.h"
#include "platform/UserDefaults.h"
#include "queue/NNewHistoryLog.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "tools/ui/NFindFile.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NRawTextView.h"
#include "window/MainWndFtp.h"

namespace {

constexpr double kServerSeconds = 60.0;

class WindowTabsServers : public ::testing::Test, protected apptest::ServedWindowRig {
protected:
    void SetUp() override {
        MakeSharedTextConverters();
        SetHistoryLogService(history.EngineService());
        std::filesystem::create_directories(home.path() + "/work/inner");
    }
    void TearDown() override {
        Close();
        SetHistoryLogService(nullptr);
    }
    void Open(int number = 0) {
        window = new DocumentWindow(
            std::make_unique<NDocument>(services.Environment(store, clock, engines, &queue.HandOver()), false, number));
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        EXPECT_TRUE(apptest::PanesShown(*window));
    }
    void Close() {
        if (!window) return;
        window->Document().SetWindowIsClosing();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
    SideTabs& Side(bool left) { return window->Side(left); }
    QAction* Action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    bool Served(const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, kServerSeconds); }
    void Focus(bool left) {
        browser::BrowserPaneView* view = window->Panes().ViewOf(left ? window->Panes().Left() : window->Panes().Right());
        QApplication::setActiveWindow(window);
        view->Outline()->setFocus();
        QApplication::processEvents();
    }
    void Shot(const char* name) { ServedWindowRig::Shot(*window, name); }

    DocumentWindow* window = nullptr;
};

TEST_F(WindowTabsServers, CtrlTOpensColouredTabsEachWithItsOwnPaneAndCtrlWClosesTheRightmostForItsNeighbour) {
    Open();
    Focus(true);
    browser::NFileBrowser* first = &window->Panes().Left();
    QAction* closeWindow = Action("closeWindowAction");
    ASSERT_NE(closeWindow, nullptr);
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    EXPECT_TRUE(closeWindow->shortcuts().contains(ctrlW)) << "one tab: Ctrl+W closes the window";
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(Side(true).Count(), 3);
    ASSERT_TRUE(apptest::PanesShown(*window));
    EXPECT_EQ(Side(true).Selected(), 2);
    EXPECT_EQ(Side(false).Count(), 1);
    // Each tab its own pane and view, the new one in front, the colours handed out in order.
    std::set<browser::BrowserPaneView*> views;
    for (int index = 0; index < 3; ++index) {
        views.insert(window->Panes().ViewOf(*Side(true).PaneAt(index)));
        EXPECT_EQ(Side(true).Strip().Colour(index), browser::tabrules::ColourTable()[index]);
    }
    EXPECT_EQ(views.size(), 3u);
    EXPECT_EQ(&window->Panes().Left(), Side(true).PaneAt(2));
    EXPECT_EQ(window->Panes().Left().CurrentDirSpec().path, home.path());
    EXPECT_FALSE(closeWindow->shortcuts().contains(ctrlW)) << "Ctrl+W is the tab's now";
    // The new tab goes elsewhere on its own; the first tab stays where it was.
    ASSERT_TRUE(window->Panes().Left().ShowLocalFolder(plat::FSSpec{1, home.path() + "/work"}));
    EXPECT_EQ(first->CurrentDirSpec().path, home.path());
    EXPECT_EQ(Side(true).Strip().Title(2), QStringLiteral("work"));
    // Each tab its own search field: it filters that tab's pane only.
    std::filesystem::create_directories(home.path() + "/work/other");
    ASSERT_TRUE(window->Panes().Left().ShowLocalFolder(plat::FSSpec{1, home.path() + "/work"}));
    QLineEdit* filter = window->Panes().ViewOf(window->Panes().Left())->FilterField();
    ASSERT_TRUE(filter->isVisible());
    QTest::keyClicks(filter, QStringLiteral("INN"));
    EXPECT_NE(window->Panes().Left().GetRowNamed(QStringLiteral("inner")), nullptr);
    EXPECT_EQ(window->Panes().Left().VisibleRows().size(), 1u);
    EXPECT_TRUE(first->Filter().isEmpty());
    EXPECT_NE(first->GetRowNamed(QStringLiteral("work")), nullptr);
    Shot("tab-strip-three-tabs");
    // A tab dragged to the front takes its pane along; the stored order follows the strip.
    browser::NFileBrowser* moved = Side(true).PaneAt(2);
    Side(true).Strip().moveTab(2, 0);
    EXPECT_EQ(Side(true).PaneAt(0), moved);
    EXPECT_EQ(Side(true).PaneAt(1), first);
    EXPECT_EQ(Side(true).Tabs()[0].pane, moved);
    EXPECT_EQ(Side(true).Tabs()[0].title, QStringLiteral("work"));
    Side(true).Strip().moveTab(0, 2);
    EXPECT_EQ(Side(true).PaneAt(2), moved);

    Focus(true);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(Side(true).Count(), 2);
    EXPECT_EQ(Side(true).Selected(), 1) << "the rightmost closed: its left neighbour";
    EXPECT_EQ(&window->Panes().Left(), Side(true).PaneAt(1));
    EXPECT_TRUE(window->isVisible());
    // Closing any other tab selects its right neighbour.
    Side(true).Select(0);
    browser::NFileBrowser* right = Side(true).PaneAt(1);
    ASSERT_TRUE(Side(true).CloseSelected());
    EXPECT_EQ(Side(true).Count(), 1);
    EXPECT_EQ(&window->Panes().Left(), right);
    EXPECT_FALSE(Side(true).CloseSelected()) << "the last tab of a side stays";
    EXPECT_TRUE(closeWindow->shortcuts().contains(ctrlW));
}

// The File menu opened and closed leaves Close Tab disabled while the side has one tab, so
// Ctrl+W stays the window's alone (two enabled items of one key would both stay deaf).
TEST_F(WindowTabsServers, TheFileMenuOpenedAndClosedLeavesCtrlWToTheWindowWithOneTab) {
    Open();
    Focus(true);
    QAction* closeTab = Action("closeTabAction");
    QAction* closeWindow = Action("closeWindowAction");
    ASSERT_NE(closeTab, nullptr);
    const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
    auto* file = window->menuBar()->findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_NE(file, nullptr);
    for (const int tabs : {1, 2, 1}) {
        SCOPED_TRACE(tabs);
        while (Side(true).Count() < tabs) QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
        if (Side(true).Count() > tabs) {
            ASSERT_TRUE(Side(true).CloseSelected());
        }
        Focus(true);
        file->popup(window->mapToGlobal(QPoint(10, 10)));
        QApplication::processEvents();
        EXPECT_EQ(closeTab->isEnabled(), tabs > 1) << "as the open menu shows it";
        file->close();
        QApplication::processEvents();
        EXPECT_EQ(closeTab->isEnabled(), tabs > 1);
        EXPECT_EQ(closeWindow->shortcuts().contains(ctrlW), tabs == 1);
    }
}

TEST_F(WindowTabsServers, ANewTabShowsTheCurrentFolderAndCtrlPageDownAndUpWrapAround) {
    Open();
    Focus(false);
    ASSERT_TRUE(window->Panes().Right().ShowLocalFolder(plat::FSSpec{1, home.path() + "/work"}));
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(Side(false).Count(), 2);
    ASSERT_TRUE(apptest::PanesShown(*window));
    EXPECT_EQ(Side(true).Count(), 1) << "the tab opens on the side that has the focus";
    EXPECT_EQ(window->Panes().Right().CurrentDirSpec().path, home.path() + "/work");
    EXPECT_EQ(Side(false).Strip().Title(1), QStringLiteral("work"));
    QTest::keyClick(window, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Side(false).Selected(), 0) << "past the last tab: the first";
    QTest::keyClick(window, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Side(false).Selected(), 1) << "before the first tab: the last";
    EXPECT_EQ(&window->Panes().Commands().Current(), Side(false).PaneAt(1));
}

TEST_F(WindowTabsServers, ATabBehindTheShownOneConnectsAndListsWhileTheShownOneListsAFolder) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "tabbehind");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("behind.txt", "listed in the background\n"));
    Open();
    CServerInfo record = apptest::RecordOf(server);
    record.remote = folder.remote().c_str();
    // The connect action with Ctrl held: a tab of its own on the right side.
    window->ConnectInNewTab(record, window::kConnectAddressBook, false);
    ASSERT_EQ(Side(false).Count(), 2);
    browser::NFileBrowser* remote = Side(false).PaneAt(1);
    // The user goes back to the first tab at once and lists a folder there meanwhile.
    Side(false).Select(0);
    browser::NFileBrowser* shown = &window->Panes().Right();
    EXPECT_NE(shown, remote);
    ASSERT_TRUE(shown->ShowLocalFolder(plat::FSSpec{1, home.path() + "/work"}));
    EXPECT_TRUE(Side(false).Strip().Busy(1)) << "the tab behind shows that it is at work";
    ASSERT_TRUE(Served([&] {
        return apptest::RemoteIdle(*remote) && remote->GetRowNamed(QStringLiteral("behind.txt")) != nullptr;
    })) << "the connection ended in its own tab, behind the shown one";
    EXPECT_FALSE(Side(false).Strip().Busy(1));
    EXPECT_EQ(remote->RemotePath(), QString::fromStdString(folder.remote()));
    EXPECT_EQ(shown->Type(), browser::kPaneLocal);
    EXPECT_NE(shown->GetRowNamed(QStringLiteral("inner")), nullptr);
    EXPECT_EQ(&window->Panes().Right(), shown);
    EXPECT_EQ(window->Document().GetBrowserForConnectFromAB(), static_cast<DocumentPane*>(shown))
        << "the shown tab, local and idle, takes the next address-book connection";
    // The tab is named after its server; coming in front it shows its listing and is the left pane's opposite.
    Side(false).Select(1);
    EXPECT_EQ(window->Panes().Layer().Opposite(&window->Panes().Left()), remote);
    EXPECT_EQ(window->Panes().ViewOf(*remote)->isVisible(), true);
    Shot("tab-behind-connected");
    // Closing the connected tab ends its connection; the other tab takes the side.
    ASSERT_TRUE(Side(false).CloseTab(1));
    EXPECT_EQ(&window->Panes().Right(), shown);
    EXPECT_EQ(window->Panes().Layer().Panes().size(), 2u);
    // The side's first tab may close too: what named its pane follows the tab shown instead.
    Focus(false);
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    Side(false).Select(0);
    ASSERT_TRUE(Side(false).CloseSelected());
    ASSERT_EQ(Side(false).Count(), 1);
    EXPECT_NE(&window->Panes().Right(), shown);
    EXPECT_EQ(window->AddressBookSlot()->Pane(), static_cast<DocumentPane*>(&window->Panes().Right()));
    EXPECT_EQ(window->Document().GetBrowserForConnectFromAB(), static_cast<DocumentPane*>(&window->Panes().Right()));
}

TEST_F(WindowTabsServers, TabsComeBackWithTheirFoldersColoursAndServerAfterARestart) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "tabsrestart");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.makeFolder("deeper"));
    ASSERT_TRUE(folder.writeFile("deeper/kept.txt", "still here\n"));
    const ABObjectID entry{EABEntity::Server, 11};
    CServerInfo record =
        ServerInfoFromAttributes(AttributesFromServerInfo(apptest::RecordOf(server)), EServerNameRule::kRecordAsIs, entry)
            .record;
    record.remote = folder.remote("deeper").c_str();
    services.servers[entry.URI()] = record;
    Open(1);
    Focus(true);
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(window->Panes().Left().ShowLocalFolder(plat::FSSpec{1, home.path() + "/work/inner"}));
    window->ConnectInNewTab(record, window::kConnectAddressBook, true);
    browser::NFileBrowser* remote = Side(true).PaneAt(2);
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(*remote) && remote->GetRowNamed(QStringLiteral("kept.txt")); }));
    Side(true).Select(1);
    const browser::STabColour second = Side(true).Strip().Colour(1);
    window->Controller().SaveWindowSettings(1);
    Close();

    Open(1);
    ASSERT_EQ(Side(true).Count(), 3);
    EXPECT_EQ(Side(true).Selected(), 1);
    EXPECT_EQ(Side(true).PaneAt(1)->CurrentDirSpec().path, home.path() + "/work/inner");
    EXPECT_EQ(Side(true).Strip().Title(1), QStringLiteral("inner"));
    EXPECT_EQ(Side(true).Strip().Colour(1), second);
    browser::NFileBrowser* restored = Side(true).PaneAt(2);
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(*restored) && restored->GetRowNamed(QStringLiteral("kept.txt")); }))
        << "the server tab came back on its server and folder";
    EXPECT_EQ(restored->RemotePath(), QString::fromStdString(folder.remote("deeper")));
    Shot("tabs-after-restart");
}


// A local tab comes back at the rows it showed, though each pane selects its
// first row as it lists: the shown tab as the window opens, a tab behind it
// when it comes in front.
TEST_F(WindowTabsServers, LocalTabsComeBackAtTheRowsTheyShowedAfterARestart) {
    const std::string many = home.path() + "/work/many";
    std::filesystem::create_directories(many);
    for (int i = 1; i <= 300; ++i) {
        std::ofstream file(many + "/" + QStringLiteral("file-%1.txt").arg(i, 3, 10, QLatin1Char('0')).toStdString());
        file << i << "\n";
    }
    const auto outline = [&](int tab) { return window->Panes().ViewOf(*Side(true).PaneAt(tab))->Outline(); };
    // The name of the row at the top of a tab's outline.
    const auto topRow = [&](int tab) {
        QTreeView* view = outline(tab);
        return view->indexAt(QPoint(4, 4)).siblingAtColumn(0).data().toString().toStdString();
    };
    Open(1);
    Focus(true);
    ASSERT_TRUE(window->Panes().Left().ShowLocalFolder(plat::FSSpec{1, many}));
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(Side(true).Count(), 2);
    ASSERT_TRUE(apptest::PanesShown(*window));
    const int scrolled[] = {120, 200};
    std::string shown[2];
    for (int tab : {0, 1}) {
        Side(true).Select(tab);
        QApplication::processEvents();
        outline(tab)->verticalScrollBar()->setValue(scrolled[tab]);
        QApplication::processEvents();
        shown[tab] = topRow(tab);
    }
    ASSERT_NE(shown[0], shown[1]);
    ASSERT_NE(shown[1], "file-001.txt");
    window->Controller().SaveWindowSettings(1);
    Close();

    Open(1);
    ASSERT_EQ(Side(true).Count(), 2);
    ASSERT_EQ(Side(true).Selected(), 1);
    QApplication::processEvents();
    EXPECT_EQ(topRow(1), shown[1]) << "the shown tab";
    Side(true).Select(0);
    QApplication::processEvents();
    EXPECT_EQ(topRow(0), shown[0]) << "the tab behind, once in front";
    Shot("tab-scroll-after-restart");
    // The point goes only once: after it, selecting a row scrolls to it again.
    Side(true).PaneAt(0)->SelectOnly(0);
    QApplication::processEvents();
    EXPECT_EQ(topRow(0), "file-001.txt");
}

// A folder that lost rows since the tab was stored: the tab comes back at its
// last rows, and the next selection scrolls as always.
TEST_F(WindowTabsServers, ALocalTabWhoseFolderShrankComesBackAtItsLastRows) {
    const std::string shrinking = home.path() + "/work/shrinking";
    std::filesystem::create_directories(shrinking);
    const auto name = [](int i) { return QStringLiteral("row-%1.txt").arg(i, 3, 10, QLatin1Char('0')).toStdString(); };
    for (int i = 1; i <= 200; ++i) std::ofstream(shrinking + "/" + name(i)) << i << "\n";
    const auto outline = [&] { return window->Panes().ViewOf(window->Panes().Left())->Outline(); };
    Open(1);
    ASSERT_TRUE(window->Panes().Left().ShowLocalFolder(plat::FSSpec{1, shrinking}));
    QApplication::processEvents();
    outline()->verticalScrollBar()->setValue(150);
    QApplication::processEvents();
    window->Controller().SaveWindowSettings(1);
    Close();
    for (int i = 41; i <= 200; ++i) std::filesystem::remove(shrinking + "/" + name(i));

    Open(1);
    QApplication::processEvents();
    QTreeView* view = outline();
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    window->Panes().Left().SelectOnly(0);
    QApplication::processEvents();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "the point is given up once the rows showed";
}

// The right-click menu of a strip lists the side's tabs after New Tab and
// Close Tab: each by its title, a server's with its folder there as the tool
// tip, the shown one checked; choosing one selects that tab.
TEST_F(WindowTabsServers, TheStripsMenuListsItsTabsAndChoosingOneSelectsIt) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "tablist");
    ASSERT_TRUE(folder.ok()) << folder.error();
    Open();
    Focus(false);
    ASSERT_TRUE(window->Panes().Right().ShowLocalFolder(plat::FSSpec{1, home.path() + "/work"}));
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    CServerInfo record = apptest::RecordOf(server);
    record.remote = folder.remote().c_str();
    window->ConnectInNewTab(record, window::kConnectAddressBook, false);
    ASSERT_EQ(Side(false).Count(), 3);
    browser::NFileBrowser* remote = Side(false).PaneAt(2);
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(*remote) && remote->RemotePath() == QString::fromStdString(folder.remote()); }));

    // The menu a right click on the strip opens.
    auto open = [&]() -> QMenu* {
        browser::NTabs& strip = Side(false).Strip();
        const QPoint at = strip.tabRect(2).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, strip.mapToGlobal(at));
        QApplication::sendEvent(&strip, &click);
        for (QMenu* menu : window->findChildren<QMenu*>(QStringLiteral("tabListMenu")))
            if (menu->isVisible()) return menu;
        return nullptr;
    };
    QMenu* menu = open();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 6) << "New Tab, Close Tab, a line and the three tabs";
    EXPECT_EQ(items[0], Action("newTabAction"));
    EXPECT_EQ(items[1], Action("closeTabAction"));
    EXPECT_TRUE(items[2]->isSeparator());
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(items[3 + index]->text(), Side(false).Strip().Title(index));
        EXPECT_EQ(items[3 + index]->isChecked(), index == Side(false).Selected());
        EXPECT_FALSE(items[3 + index]->icon().isNull());
    }
    EXPECT_EQ(items[4]->toolTip().toStdString(), home.path() + "/work") << "a local tab's folder";
    EXPECT_EQ(items[5]->toolTip(), QString::fromStdString(folder.remote())) << "the server's folder";
    EXPECT_TRUE(menu->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/tab-list-menu.png")));
    items[3]->trigger();
    menu->close();
    EXPECT_EQ(Side(false).Selected(), 0);
    EXPECT_EQ(&window->Panes().Right(), Side(false).PaneAt(0));

    // The menu is made anew each time: a tab closed since is not in it.
    ASSERT_TRUE(Side(false).CloseTab(1));
    menu = open();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 5);
    menu->actions()[4]->trigger();
    menu->close();
    EXPECT_EQ(Side(false).PaneAt(Side(false).Selected()), remote);
}

// A server tab's Find window, the Get Info panels of its rows and of a hit,
// and the console talking to it all let go of its pane when the tab closes:
// the windows close, a hit's Get Info asked meanwhile opens nothing, and a
// line typed into the console reaches no pane that is gone.
TEST_F(WindowTabsServers, ClosingAServerTabClosesItsFindAndGetInfoWindowsAndNothingReachesItsPaneAfter) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "tabtools");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("hit.txt", "found\n"));
    Open();
    CServerInfo record = apptest::RecordOf(server);
    record.remote = folder.remote().c_str();
    window->ConnectInNewTab(record, window::kConnectAddressBook, false);
    ASSERT_EQ(Side(false).Count(), 2);
    browser::NFileBrowser* remote = Side(false).PaneAt(1);
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(*remote) && remote->GetRowNamed(QStringLiteral("hit.txt")); }));
    const std::uint32_t remoteId = remote->BrowserId();
    Focus(false);
    ASSERT_EQ(&window->Panes().Commands().Current(), remote);

    // Find on the server, one hit, and Get Info on it.
    Action("toolFind")->trigger();
    QPointer<NFindFile> finder = window->findChild<NFindFile*>();
    ASSERT_TRUE(finder);
    ASSERT_FALSE(finder->IsLocalFinder());
    finder->findChild<QComboBox*>(QStringLiteral("iSearchFor"))->setCurrentText(QStringLiteral("*.txt"));
    finder->Start();
    ASSERT_TRUE(Served([&] { return !finder->Finding() && apptest::RemoteIdle(*remote); }));
    ASSERT_EQ(finder->ShownHits(), QStringList{QStringLiteral("hit.txt")});
    auto* results = finder->findChild<QTreeView*>(QStringLiteral("iTBrowser"));
    ASSERT_NE(results, nullptr);
    results->setCurrentIndex(results->model()->index(0, 0));
    finder->GetInfo();
    // Get Info on the pane's own row too.
    browser::BrowserPaneView* view = window->Panes().ViewOf(*remote);
    view->Outline()->setCurrentIndex(remote->IndexOfRow(remote->GetRowNamed(QStringLiteral("hit.txt"))));
    auto* tools = window->findChild<DocumentTools*>();
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(tools->GetInfo());
    std::vector<QPointer<NGetInfo>> panels;
    for (NGetInfo* panel : window->findChildren<NGetInfo*>()) panels.emplace_back(panel);
    ASSERT_EQ(panels.size(), 2u);
    for (const QPointer<NGetInfo>& panel : panels) EXPECT_TRUE(panel->isVisible());
    // The console shows the tab's server.
    tools->ConsoleDrawer()->show();
    QApplication::processEvents();
    ASSERT_EQ(tools->Console()->Browser(), std::optional<std::uint32_t>(remoteId));

    ASSERT_TRUE(Side(false).CloseTab(1));
    ASSERT_EQ(Side(false).Count(), 1);
    EXPECT_FALSE(finder && finder->isVisible()) << "the Find window went with its pane";
    for (const QPointer<NGetInfo>& panel : panels) EXPECT_FALSE(panel && panel->isVisible());
    // Until they are gone, asking the Find window for a hit's Get Info opens nothing.
    if (finder) finder->GetInfo();
    int shown = 0;
    for (NGetInfo* panel : window->findChildren<NGetInfo*>()) shown += panel->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 0);
    EXPECT_NE(tools->Console()->Browser(), std::optional<std::uint32_t>(remoteId));
    // A line typed into the console goes to the pane shown now, if to any.
    tools->Console()->setFocus();
    QTest::keyClicks(tools->Console(), QStringLiteral("SYST"));
    QTest::keyClick(tools->Console(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(finder);
    for (const QPointer<NGetInfo>& panel : panels) EXPECT_FALSE(panel);
    EXPECT_EQ(window->Panes().Right().Type(), browser::kPaneLocal);
}

// A pane that connects to a server anew closes the Find window searching its
// old one; a Get Info panel of its old server stays, showing what it had,
// and starts nothing more.
TEST_F(WindowTabsServers, ANewConnectionClosesThePanesFindWindowAndLeavesItsGetInfoPanelIdle) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "tabreconnect");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("kept.txt", "kept\n"));
    Open();
    CServerInfo record = apptest::RecordOf(server);
    record.remote = folder.remote().c_str();
    browser::NFileBrowser* remote = &window->Panes().Right();
    window->Document().ConnectFtpClient(remote, record, window::kConnectAddressBook);
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(*remote) && remote->GetRowNamed(QStringLiteral("kept.txt")); }));
    Focus(false);
    Action("toolFind")->trigger();
    QPointer<NFindFile> finder = window->findChild<NFindFile*>();
    ASSERT_TRUE(finder && !finder->IsLocalFinder());
    browser::BrowserPaneView* view = window->Panes().ViewOf(*remote);
    view->Outline()->setCurrentIndex(remote->IndexOfRow(remote->GetRowNamed(QStringLiteral("kept.txt"))));
    ASSERT_TRUE(window->findChild<DocumentTools*>()->GetInfo());
    QPointer<NGetInfo> panel = window->findChild<NGetInfo*>();
    ASSERT_TRUE(panel);
    auto* set = panel->findChild<QPushButton*>(QStringLiteral("iAttrBtn"));
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(set->isEnabled());

    window->Document().ConnectFtpClient(remote, record, window::kConnectAddressBook);
    EXPECT_FALSE(finder && finder->isVisible()) << "the Find window searched the old connection";
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(set->isEnabled()) << "the panel starts nothing on the new connection";
    EXPECT_EQ(remote->GetInfoWindowCount(), 0u);
    ASSERT_TRUE(Served([&] { return apptest::RemoteIdle(*remote) && remote->GetRowNamed(QStringLiteral("kept.txt")); }));
    panel->close();
}

}  // namespace
