// The program as the user runs it, against the real test servers: the
// window main() builds, its two real panes and the real engine. Each test is
// one thing the README says the program does.
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <fstream>

#include "RunningProgram.h"
#include "window/PaneNavigation.h"
#include "addressbook/ui/AddressBookProgram.h"
#include "addressbook/ui/AddressBookView.h"
#include "addressbook/window/NNewAddrBook.h"
#include "app/NMainProgress.h"
#include "app/PaneCommands.h"
#include "app/PaneServerButtons.h"
#include "app/PaneTabSlot.h"
#include "app/SideTabs.h"
#include "app/WindowAddressBook.h"
#include "app/WndController.h"
#include "browser/ui/NTabs.h"
#include "seams/Strings.h"
#include "window/MainWndFtp.h"
#include "app/TransferQueueHost.h"
#include "browser/BrowserTypes.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/ColumnMenu.h"
#include "core/XFileInfo.h"
#include "queue/NMTM.h"
#include "queue/NMTMRow.h"
#include "queue/QueueWindowRules.h"
#include "queue/RowStates.h"
#include "queue/ui/NMTMWindow.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace programtest {

std::string URLOf(const std::string& scheme, const std::string& user, const std::string& password, int port,
                  const std::string& folder) {
    const auto part = [](const std::string& text) { return QUrl::toPercentEncoding(QString::fromStdString(text)).toStdString(); };
    std::string url = scheme + "://" + part(user) + ":" + part(password) + "@127.0.0.1:" + std::to_string(port) + "/";
    if (!folder.empty()) url += part(folder) + "/";
    return url;
}

namespace {

std::string URLOf(const testsupport::TestServer& server, const std::string& folder) {
    return programtest::URLOf("ftp", server.user, server.password, server.port, folder);
}

bool WriteLocal(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return bool(out);
}

// A program test against the test vsftpd, in a server folder of its own.
class ProgramOnServer : public testing::Test {
protected:
    void SetUp() override { OSTREL_REQUIRE_SERVER("vsftpd"); }
    // Makes the test's folder on the server; ok() of the result says whether it stands.
    testsupport::ServerFolder& Folder(std::string_view label) {
        folder = std::make_unique<testsupport::ServerFolder>(server, label);
        return *folder;
    }
    // The URL that opens the folder in the right pane.
    std::string URL() const { return URLOf(server, folder ? folder->name() : std::string()); }

    testsupport::TempHome home;
    OffscreenApp app;
    testsupport::TestServer server = testsupport::FindTestServer("vsftpd").value_or(testsupport::TestServer{});
    std::unique_ptr<testsupport::ServerFolder> folder;
};

TEST(Program, BuildsItsWindowWithEveryServiceAndTwoRealPanes) {
    testsupport::TempHome home;
    OffscreenApp app;
    // The program's wiring: a window built with a service missing would throw here.
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));

    DocumentWindow& window = program.Window();
    EXPECT_EQ(program.Left().Type(), browser::kPaneLocal);
    EXPECT_EQ(program.Right().Type(), browser::kPaneLocal);
    EXPECT_EQ(window.Document().LeftBrowser(), static_cast<DocumentPane*>(&program.Left()));
    EXPECT_EQ(program.Left().Opposite(), static_cast<DocumentPane*>(&program.Right()));
    EXPECT_EQ(program.Left().CurrentLocalFolder(), home.path()) << "the left pane opens on the home folder";
    EXPECT_EQ(program.LeftOutline().Pane(), &program.Left()) << "the view shows the document's pane";
    EXPECT_EQ(program.Selector(true).currentText().toStdString(),
              std::filesystem::path(home.path()).filename().string());

    // Window > Transfers reveals the queue window.
    auto* transfers = window.findChild<QAction*>(QStringLiteral("transfersAction"));
    ASSERT_NE(transfers, nullptr);
    EXPECT_FALSE(program.Get().Queue().Window().isVisible());
    transfers->trigger();
    EXPECT_TRUE(program.Get().Queue().Window().isVisible());
}

// F5 keeps the selection; going up by the path selector or by Back selects
// the folder left on the way, as going up with Backspace does.
TEST(Program, RefreshKeepsTheSelectionAndEveryWayUpSelectsTheFolderLeft) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string deep = home.path() + "/outer/inner/deepest";
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(WriteLocal(home.path() + "/outer/kept.txt", "kept\n"));
    RunningProgram program(home);
    ASSERT_TRUE(program.PanesShown());
    browser::NFileBrowser& pane = program.Left();
    PaneNavigation& navigation = program.Window().Panes().Commands().Navigation();
    const auto selectedName = [&] {
        const auto rows = pane.SelectedRows();
        return rows.size() == 1 ? rows.front()->iName : QStringLiteral("(%1 rows)").arg(rows.size());
    };
    const auto shows = [&](const std::string& folder) {
        return program.Serve([&] { return !pane.LocalReadsPending() && pane.CurrentLocalFolder() == folder; });
    };

    ASSERT_TRUE(navigation.OpenFolder(&pane, QString::fromStdString(home.path() + "/outer")));
    ASSERT_TRUE(shows(home.path() + "/outer"));
    ASSERT_TRUE(program.Select(true, QStringLiteral("kept.txt")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F5);
    ASSERT_TRUE(program.PanesShown());
    EXPECT_EQ(selectedName(), QStringLiteral("kept.txt")) << "F5";

    ASSERT_TRUE(navigation.OpenFolder(&pane, QString::fromStdString(deep)));
    ASSERT_TRUE(shows(deep));
    // The selector's entries run from the folder shown (0) up to the top: 2 is "outer".
    PathSelector& selector = program.Selector(true);
    ASSERT_GT(selector.count(), 2);
    emit selector.activated(2);
    ASSERT_TRUE(shows(home.path() + "/outer"));
    EXPECT_EQ(selectedName(), QStringLiteral("inner")) << "the path selector";

    navigation.GoBack(&pane);
    ASSERT_TRUE(shows(deep));
    navigation.GoBack(&pane);
    ASSERT_TRUE(shows(home.path() + "/outer"));
    EXPECT_EQ(selectedName(), QStringLiteral("inner")) << "Back";
}

TEST_F(ProgramOnServer, AURLConnectsTheRightPaneAtItsFolderAndTheRootEntryOfItsSelectorListsTheRoot) {
    testsupport::ServerFolder& folder = Folder("sub dir");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("hello.txt", "hello\n"));

    RunningProgram program(home, {URL()});
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("hello.txt"); }));
    const QString name = QString::fromStdString(folder.name());
    EXPECT_EQ(program.Right().RemotePath(), QString::fromStdString(folder.remote()));
    PathSelector& selector = program.Selector(false);
    EXPECT_EQ(selector.currentText(), name) << "the selector shows the folder the pane lists";
    EXPECT_TRUE(program.Window().windowTitle().contains(QStringLiteral("127.0.0.1")))
        << program.Window().windowTitle().toStdString();

    const int root = selector.findText(QStringLiteral("/"));
    ASSERT_GE(root, 0) << "the selector offers the server's root";
    emit selector.activated(root);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().RemotePath() == "/"; }));
    EXPECT_TRUE(program.Right().GetRowNamed(name)) << "the root lists the test's folder";
    EXPECT_EQ(selector.currentText(), QStringLiteral("/"));
}

// The right pane started on the home folder: once it shows a server, a change
// in that local folder (a download arriving, a file deleted), during a rename
// or not, never puts local rows into it.
TEST_F(ProgramOnServer, ARemotePaneNeverShowsTheLocalFolderItStartedOn) {
    testsupport::ServerFolder& folder = Folder("stays remote");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("on the server.txt", "1\n"));

    RunningProgram program(home, {URL()});
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("on the server.txt"); }));
    EXPECT_TRUE(program.Right().WatchedPaths().isEmpty()) << program.Right().WatchedPaths().join(',').toStdString();
    for (bool renaming : {false, true}) {
        program.Right().SetEditing(renaming);
        const std::string local = home.path() + (renaming ? "/while renaming.txt" : "/arrived here.txt");
        ASSERT_TRUE(WriteLocal(local, "local\n"));
        ASSERT_TRUE(program.Serve([&] { return program.Left().GetRowNamed(QString::fromStdString(
                                                   std::filesystem::path(local).filename().string())); }));
        program.Right().SetEditing(false);
        program.Right().FolderChanged(program.Right().CurrentPathString());
        EXPECT_TRUE(program.Right().GetRowNamed("on the server.txt")) << renaming;
        EXPECT_FALSE(program.Right().GetRowNamed(QString::fromStdString(std::filesystem::path(local).filename().string())))
            << renaming;
    }
}

TEST_F(ProgramOnServer, F5ListsAFileAddedOnTheServerAfterTheFolderWasShown) {
    testsupport::ServerFolder& folder = Folder("refresh");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("first.txt", "1\n"));

    RunningProgram program(home, {URL()});
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("first.txt"); }));
    ASSERT_TRUE(folder.writeFile("added later.txt", "2\n"));
    ASSERT_TRUE(program.Select(false, QStringLiteral("first.txt")));
    QTest::keyClick(&program.RightOutline(), Qt::Key_F5);
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("added later.txt"); }));
    // The rows merge: what was selected stays selected.
    const auto selected = program.Right().SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->iName, QStringLiteral("first.txt"));
}

TEST_F(ProgramOnServer, AnUploadIntoTheShownRemoteFolderAppearsThereAndIdleSleepWaitsForIt) {
    testsupport::ServerFolder& folder = Folder("upload");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(WriteLocal(home.path() + "/going up.txt", "up she goes\n"));

    // The queued notice opens the queue window; the window's transfer type goes with the item.
    constexpr int kTextType = 2;
    RunningProgram program(home, {URL()}, [](plat::UserDefaults& store) {
        store.Set("openTQ2", plat::Value(true));
        store.Set("transferType", plat::Value(kTextType));
    });
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Left().GetRowNamed("going up.txt"); }));
    ASSERT_FALSE(program.Get().Queue().Window().isVisible());
    ASSERT_TRUE(program.Select(true, QStringLiteral("going up.txt")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);

    NMTM& queue = program.Get().Queue().Queue();
    // Queued once the pane's worker looked at the file.
    ASSERT_TRUE(program.Serve([&] { return !queue.Rows().empty(); }));
    ASSERT_EQ(queue.Rows().size(), 1u) << "F6 queued one upload";
    EXPECT_TRUE(program.Get().Queue().Window().isVisible()) << "\"openTQ2\" shows the queue";
    FileInfoClass* header = nullptr;
    int index = 0;
    ASSERT_TRUE(queue.Rows().front()->Param() && const_cast<CFileInfoList*>(queue.Rows().front()->Param())->Get(header, index));
    EXPECT_EQ(header->size, std::uint64_t(kTextType));

    ASSERT_TRUE(program.Serve([&] {
        return queue.Rows().front()->State() == kRowFinished && program.RemoteIdle() &&
               program.Right().GetRowNamed("going up.txt");
    })) << "the pane showing the folder lists it again, without F5";
    EXPECT_GE(program.inhibitor.acquired, 1) << "idle sleep waited while the upload ran";
    ASSERT_TRUE(program.Serve([&] { return !program.inhibitor.held; }));
    EXPECT_TRUE(std::filesystem::exists(folder.local("going up.txt")));
}

// The queue's Show in Folder on a finished upload: the window's local pane goes to the
// source's folder with the file selected.
TEST_F(ProgramOnServer, ShowInFolderOfAQueueRowSelectsItsFileInTheLocalPane) {
    testsupport::ServerFolder& folder = Folder("reveal");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(WriteLocal(home.path() + "/shown.txt", "here\n"));
    RunningProgram program(home, {URL()});
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Left().GetRowNamed("shown.txt"); }));
    ASSERT_TRUE(program.Select(true, QStringLiteral("shown.txt")));
    QTest::keyClick(&program.LeftOutline(), Qt::Key_F6);
    NMTM& queue = program.Get().Queue().Queue();
    ASSERT_TRUE(program.Serve([&] { return !queue.Rows().empty(); }));
    ASSERT_EQ(queue.Rows().size(), 1u);
    ASSERT_TRUE(program.Serve([&] { return queue.Rows().front()->State() == kRowFinished; }));

    // The pane has moved on since.
    ASSERT_TRUE(program.Left().OpenLocalFolder("/", ""));
    ASSERT_TRUE(program.Serve([&] { return program.Left().CurrentLocalFolder() == "/" && !program.Left().LocalReadsPending(); }));
    NMTMWindow& transfers = program.Get().Queue().Window();
    ASSERT_NE(transfers.ContextMenuFor(0), nullptr);
    transfers.ContextAction(kContextShowInFolder);
    ASSERT_TRUE(program.Serve([&] {
        const browser::NFileBrowserRow* selected = program.Left().SelectedRow();
        return program.Left().CurrentLocalFolder() == home.path() && selected &&
               selected->RelativePath() == QLatin1String("shown.txt");
    })) << "the local pane shows " << program.Left().CurrentLocalFolder();
}

// The queue's transfers show in the window's strip (paced by the queue):
// held at the overwrite question, the download shows its name and bar there
// while the drawer toggles stay; replaced, the file arrives whole.
TEST_F(ProgramOnServer, ADownloadShowsItsNameAndBarInTheStatusStripWhileTheDrawerTogglesStay) {
    testsupport::ServerFolder& folder = Folder("download");
    ASSERT_TRUE(folder.ok()) << folder.error();
    constexpr std::size_t kBytes = 1u << 20;
    ASSERT_TRUE(folder.writeFile("large.bin", std::string(kBytes, 'x')));
    ASSERT_TRUE(WriteLocal(home.path() + "/large.bin", "an older copy"));

    RunningProgram program(home, {URL()});
    ASSERT_TRUE(program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed("large.bin"); }));
    NMainWndStatus& strip = program.Strip();
    ASSERT_TRUE(program.Select(false, QStringLiteral("large.bin")));
    QTest::keyClick(&program.RightOutline(), Qt::Key_F6);
    NMTM& queue = program.Get().Queue().Queue();
    // Queued once the local folder was found there, looked for on the pane's worker.
    ASSERT_TRUE(program.Serve([&] { return !queue.Rows().empty(); }));
    ASSERT_EQ(queue.Rows().size(), 1u);
    ASSERT_TRUE(program.Serve([&] {
        return strip.StatusText().contains(QStringLiteral("large.bin")) && strip.Progress()->isVisible();
    })) << "the strip names the queued file with its bar; it shows \"" << strip.StatusText().toStdString() << "\"";
    EXPECT_TRUE(strip.iToggle()->isVisible() && strip.iToggle2()->isVisible()) << "the drawer toggles stay";
    EXPECT_GE(program.inhibitor.acquired, 1) << "idle sleep waits while the row runs";

    QPushButton* replace = nullptr;
    ASSERT_TRUE(program.Serve([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* button = top->findChild<QPushButton*>(QStringLiteral("BtnReplace")); button && button->isVisible())
                replace = button;
        return replace != nullptr;
    })) << "the queue asks before it replaces the older copy";
    replace->click();
    ASSERT_TRUE(program.Serve([&] { return queue.Rows().front()->State() == kRowFinished; }));
    EXPECT_EQ(std::filesystem::file_size(home.path() + "/large.bin"), kBytes);
    ASSERT_TRUE(program.Serve([&] { return !strip.StatusText().contains(QStringLiteral("large.bin")); }))
        << "the strip lets go of the finished transfer";
    EXPECT_TRUE(strip.iToggle()->isVisible() && strip.iToggle2()->isVisible());
}

// With the address book in a tab, every button of its row is whole in a
// window 1100 or 1280 points wide, on either side.
TEST(Program, TheAddressBooksButtonsAreWholeInATabOfANarrowOrAWideWindow) {
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    DocumentWindow& window = program.Window();
    window.show();
    QWidget* bookView = program.Get().AddressBook().Window().View();
    WindowAddressBook& parts = *window.findChild<WindowAddressBook*>();
    struct SCase {
        int width;
        bool left;
        bool secondTab;  // in a tab added beside the side's first
    };
    // The right side first: it opens to show the book, and stays open for the left side's
    // turns; the book moves from tab to tab as the user asks for it, closed at each width's end.
    const SCase cases[] = {{1100, false, false}, {1100, true, true}, {1100, true, false},
                           {1280, false, false}, {1280, true, true}, {1280, true, false}};
    browser::NFileBrowser* second = nullptr;
    for (const SCase& c : cases) {
        const std::string label =
            std::to_string(c.width) + (c.left ? "-left" : "-right") + (c.secondTab ? "-second-tab" : "");
        SCOPED_TRACE(label);
        if (window.width() != c.width) window.resize(c.width, 680);
        QCoreApplication::processEvents();
        if (c.secondTab && !second) {
            second = window.Side(true).AddTab(QStringLiteral("second"), true, QString());
            window.Side(true).Select(0);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(!c.secondTab || second);
        browser::NFileBrowser& pane = c.secondTab ? *second : c.left ? window.Panes().Left() : window.Panes().Right();
        PaneServerButtons* buttons = parts.ButtonsOf(pane);
        ASSERT_NE(buttons, nullptr);
        QMenu menu;
        buttons->FillServerMenu(menu);
        for (QAction* action : menu.actions())
            if (action->data().toInt() != 0) action->trigger();
        // The side's width settles once the book is laid out in its tab.
        program.Serve([] { return false; }, 0.1);
        ASSERT_TRUE(bookView->isVisible());
        ASSERT_GT(window.Controller().Split()->sizes().value(c.left ? 1 : 0), 0) << "both sides show";
        for (QPushButton* button : bookView->findChildren<QPushButton*>()) {
            if (!button->isVisible() || button->text().isEmpty()) continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " is cut";
            EXPECT_GE(button->mapTo(&window, QPoint(button->width(), 0)).x(), 0);
            EXPECT_LE(button->mapTo(&window, QPoint(button->width(), 0)).x(), window.width());
        }
        std::filesystem::create_directories(OSTREL_SCREENSHOT_DIR);
        EXPECT_TRUE(window.grab().save(QString::fromStdString(OSTREL_SCREENSHOT_DIR "/addressbook-buttons-" + label + ".png")));
        if (!c.left || c.secondTab) continue;
        program.Get().AddressBook().Book().Close();
        QCoreApplication::processEvents();
    }
}

// A tab's address-book item shows the one address book in that tab: a right
// tab, then a second left tab, which takes it from the first; the tab comes
// in front titled "Address Book" and its side never collapses meanwhile.
// Closing the tab it shows in closes it.
TEST(Program, TheAddressBookShowsInTheTabWhoseButtonAsksAndClosesWithThatTab) {
    testsupport::TempHome home;
    OffscreenApp app;
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    DocumentWindow& window = program.Window();
    window.show();
    QCoreApplication::processEvents();
    NNewAddrBook& book = program.Get().AddressBook().Book();
    QWidget* bookView = program.Get().AddressBook().Window().View();
    WindowAddressBook& parts = *window.findChild<WindowAddressBook*>();
    QSplitter* split = window.Controller().Split();
    const QString bookTitle = seams::DefaultStrings().Localized("ABook");
    // The address-book item of the pane's server menu.
    const auto ask = [&](browser::NFileBrowser& pane) {
        PaneServerButtons* buttons = parts.ButtonsOf(pane);
        ASSERT_NE(buttons, nullptr);
        QMenu menu;
        buttons->FillServerMenu(menu);
        QAction* item = nullptr;
        for (QAction* action : menu.actions())
            if (action->data().toInt() != 0) item = action;
        ASSERT_NE(item, nullptr);
        item->trigger();
        QCoreApplication::processEvents();
    };
    const auto showsOver = [&](browser::NFileBrowser& pane) {
        auto* slot = dynamic_cast<PaneTabSlot*>(window.AddressBookSlotOf(pane));
        return slot && slot->ShowsAddressBook() && slot->isAncestorOf(bookView) && bookView->isVisible();
    };
    const auto shot = [&](const char* name) {
        std::filesystem::create_directories(OSTREL_SCREENSHOT_DIR);
        EXPECT_TRUE(window.grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name))));
    };

    // The right side's tab.
    browser::NFileBrowser& right = window.Panes().Right();
    const QString rightTitle = window.Side(false).Strip().Title(0);
    ask(right);
    ASSERT_EQ(book.pNABOpenState(), kABInTab);
    EXPECT_TRUE(showsOver(right));
    EXPECT_FALSE(showsOver(window.Panes().Left()));
    EXPECT_EQ(window.Side(false).Strip().Title(0), bookTitle);
    EXPECT_FALSE(split->isCollapsible(1));
    EXPECT_TRUE(split->isCollapsible(0));
    EXPECT_GT(split->sizes().value(1), 0) << "a collapsed right side opens to show it";
    EXPECT_EQ(window.AddressBookSlotOf(right)->Pane(), static_cast<DocumentPane*>(&right))
        << "a server chosen there connects the right tab's own pane";
    shot("addressbook-in-right-tab");

    // A second left tab takes it; the right tab has its own title back.
    browser::NFileBrowser* second = window.Side(true).AddTab(QStringLiteral("second"), true, QString());
    ASSERT_NE(second, nullptr);
    window.Side(true).Select(0);
    QCoreApplication::processEvents();
    const QString secondTitle = window.Side(true).Strip().Title(1);
    ask(*second);
    ASSERT_EQ(book.pNABOpenState(), kABInTab);
    EXPECT_TRUE(showsOver(*second));
    EXPECT_FALSE(showsOver(right));
    EXPECT_EQ(window.Side(false).Strip().Title(0), rightTitle);
    EXPECT_EQ(window.Side(true).Selected(), 1) << "the tab that shows it comes in front";
    EXPECT_EQ(&window.Panes().Commands().Current(), second) << "the window's keys act on that tab";
    EXPECT_EQ(window.Side(true).Strip().Title(1), bookTitle);
    EXPECT_FALSE(split->isCollapsible(0));
    EXPECT_TRUE(split->isCollapsible(1));
    EXPECT_EQ(window.AddressBookSlotOf(*second)->Pane(), static_cast<DocumentPane*>(&window.Panes().Right()))
        << "from a left tab a server connects the right side";
    shot("addressbook-in-second-left-tab");

    // Asked again in its own tab, it stays; a new title meanwhile waits under it; closed
    // there, the tab shows its newest title.
    ask(*second);
    EXPECT_TRUE(showsOver(*second));
    emit window.Panes().Layer().tabTitleChanged(second, QStringLiteral("/somewhere/renamed"));
    EXPECT_EQ(window.Side(true).Strip().Title(1), bookTitle);
    book.Close();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Side(true).Strip().Title(1), QStringLiteral("renamed"));
    EXPECT_NE(secondTitle, QStringLiteral("renamed"));
    EXPECT_TRUE(split->isCollapsible(0));

    // Shown in a tab that closes: the book closes and no side stays held.
    ask(*second);
    ASSERT_TRUE(showsOver(*second));
    ASSERT_TRUE(window.Side(true).CloseTab(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(book.pNABOpenState(), kABClosed);
    EXPECT_TRUE(split->isCollapsible(0));
    EXPECT_TRUE(split->isCollapsible(1));
    EXPECT_FALSE(window.isAncestorOf(bookView));
}

TEST(Program, AColumnTurnedOffAndTheFoldersOfBothPanesStayAfterARestart) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string leftFolder = home.path() + "/left side";
    const std::string rightFolder = home.path() + "/right side";
    ASSERT_TRUE(std::filesystem::create_directory(leftFolder) && std::filesystem::create_directory(rightFolder));
    const int sizeColumn = browser::kColumnSize - 1;
    {
        RunningProgram program(home);
        ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
        ASSERT_TRUE(program.Left().OpenLocalFolder(leftFolder, std::string()));
        ASSERT_TRUE(program.Right().OpenLocalFolder(rightFolder, std::string()));
        ASSERT_TRUE(program.PanesShown());
        ASSERT_FALSE(program.LeftOutline().isColumnHidden(sizeColumn));
        EXPECT_EQ(program.Left().Layout().sortColumn, browser::kColumnName) << "a first window starts sorted by name";
        // The column menu of the heading, as the user uses it.
        auto* columns = program.LeftOutline().header()->findChild<browser::ColumnMenu*>();
        ASSERT_NE(columns, nullptr);
        std::unique_ptr<QMenu> menu(columns->Build());
        QAction* size = menu->actions().value(0);
        ASSERT_TRUE(size && size->isChecked());
        size->trigger();
        EXPECT_TRUE(program.LeftOutline().isColumnHidden(sizeColumn));
        EXPECT_TRUE(program.RightOutline().isColumnHidden(sizeColumn)) << "every pane follows the preference";
        ASSERT_TRUE(program.Quit());
    }
    RunningProgram again(home);
    ASSERT_TRUE(again.Serve([&] { return !again.Get().Windows().Windows().empty(); }));
    ASSERT_TRUE(again.PanesShown());
    EXPECT_EQ(again.Left().CurrentLocalFolder(), leftFolder);
    EXPECT_EQ(again.Right().CurrentLocalFolder(), rightFolder);
    EXPECT_TRUE(again.LeftOutline().isColumnHidden(sizeColumn));
    EXPECT_TRUE(again.RightOutline().isColumnHidden(sizeColumn));
    const std::optional<plat::Dictionary> layout = again.Store().GetDictionary("B1Browser2");
    ASSERT_TRUE(layout) << "the column layout of window 1 was kept";
    EXPECT_TRUE(layout->count("XSort")) << "with its sort column";
}

// Each switch of the heading's menu shows its column in both panes and takes
// it away again; the columns a first start hides come when asked too (the
// header once took a column it hid itself while relaying out for gone), and
// the permissions column has its texts without a refresh.
TEST(Program, EachColumnOfTheHeadingsMenuComesAndGoesInBothPanes) {
    testsupport::TempHome home;
    OffscreenApp app;
    const std::string folder = home.path() + "/listed";
    ASSERT_TRUE(std::filesystem::create_directory(folder) && WriteLocal(folder + "/a.txt", "a"));
    ::chmod((folder + "/a.txt").c_str(), 0640);
    RunningProgram program(home);
    ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
    ASSERT_TRUE(program.Left().OpenLocalFolder(folder, std::string()));
    ASSERT_TRUE(program.PanesShown());
    ASSERT_TRUE(program.Serve([&] { return program.Left().rowCount() == 1; }));
    const auto permissions = [&] {
        return program.Left().data(program.Left().index(0, browser::kColumnAttributes - 1), Qt::DisplayRole).toString();
    };
    EXPECT_TRUE(permissions().isEmpty()) << "a first start shows no permissions";
    struct Case {
        int item;  // place in the menu
        int column;
    };
    const Case cases[] = {{3, browser::kColumnAttributes}, {2, browser::kColumnKind}, {0, browser::kColumnSize}};
    auto* columns = program.LeftOutline().header()->findChild<browser::ColumnMenu*>();
    ASSERT_NE(columns, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<QMenu> menu(columns->Build());
            QAction* item = menu->actions().value(c.item);
            ASSERT_NE(item, nullptr);
            const bool wasOn = item->isChecked();
            EXPECT_EQ(program.LeftOutline().isColumnHidden(c.column - 1), !wasOn);
            item->trigger();
            for (auto* outline : {&program.LeftOutline(), &program.RightOutline()}) {
                EXPECT_EQ(outline->isColumnHidden(c.column - 1), wasOn);
                if (!wasOn) {
                    EXPECT_GE(outline->header()->sectionSize(c.column - 1), 16) << "wide enough to see";
                }
            }
            // The folder is read again for the texts the column shows.
            if (c.column == browser::kColumnAttributes && !wasOn) {
                EXPECT_TRUE(program.Serve([&] { return permissions() == QStringLiteral("-rw-r-----"); }))
                    << permissions().toStdString();
            }
        }
    }
    ASSERT_TRUE(program.Quit());
}

// A first start shows both sides, each with its folder; View's Show Right
// Side hides the right one, and the next start keeps it hidden until the
// item shows it again.
TEST(Program, AFirstStartShowsBothSidesAndTheRightSideStaysAsTheUserLeftIt) {
    testsupport::TempHome home;
    OffscreenApp app;
    const auto rightWidth = [](RunningProgram& program) {
        return program.Window().Controller().Split()->sizes().value(1);
    };
    {
        RunningProgram program(home);
        ASSERT_TRUE(program.Serve([&] { return !program.Get().Windows().Windows().empty(); }));
        DocumentWindow& window = program.Window();
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(program.PanesShown());
        QCoreApplication::processEvents();
        EXPECT_GT(program.Window().Controller().Split()->sizes().value(0), 0);
        EXPECT_GT(rightWidth(program), 0) << "a first start shows the right side";
        EXPECT_TRUE(program.RightOutline().isVisible());
        EXPECT_FALSE(program.Selector(false).currentText().isEmpty());
        std::filesystem::create_directories(OSTREL_SCREENSHOT_DIR);
        EXPECT_TRUE(window.grab().save(QStringLiteral(OSTREL_SCREENSHOT_DIR "/first-start-both-sides.png")));
        auto* item = window.findChild<QAction*>(QStringLiteral("showRightSideAction"));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked());
        EXPECT_FALSE(item->shortcut().isEmpty());
        program.RightOutline().setFocus();
        item->trigger();
        EXPECT_EQ(rightWidth(program), 0);
        EXPECT_FALSE(item->isChecked());
        EXPECT_TRUE(program.LeftOutline().hasFocus() || !window.isActiveWindow()) << "the keys go to the left side";
        ASSERT_TRUE(program.Quit());
    }
    RunningProgram again(home);
    ASSERT_TRUE(again.Serve([&] { return !again.Get().Windows().Windows().empty(); }));
    DocumentWindow& window = again.Window();
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(rightWidth(again), 0) << "the hidden side stays hidden";
    auto* item = window.findChild<QAction*>(QStringLiteral("showRightSideAction"));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_GT(rightWidth(again), 0);
    EXPECT_TRUE(item->isChecked());
}

}  // namespace
}  // namespace programtest
