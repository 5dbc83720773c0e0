// Every item of the document window's menus, by its objectName, in each
// state a pane can be in: a local folder with one item, none or two
// selected, the volume list, a pane on an FTP server (one, none, two), one
// on an SFTP server, and a pane whose listing still runs. The menus ask one
// source of rules; this walks all their items against the table of what
// each state enables, and the titles that follow the state.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "RunningProgram.h"
#include "SshTrust.h"
#include "app/PaneCommands.h"
#include "app/UpdateCheck.h"
#include "browser/NFileBrowser.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"

namespace programtest {
namespace {

// A folder's states have one item selected unless they say otherwise.
enum EState {
    kLocal,
    kLocalNone,
    kLocalSeveral,
    kVolumes,
    kFtp,
    kFtpNone,
    kFtpSeveral,
    kSftp,
    kBusy,
    kStateCount
};
const char* const kStateNames[kStateCount] = {
    "local folder",          "local folder, nothing selected", "local folder, two selected",
    "volume list",           "FTP pane",                       "FTP pane, nothing selected",
    "FTP pane, two selected", "SFTP pane",                      "busy"};

// Each item's enabled state in the states, in the order above ('+' enabled).
struct SExpected {
    const char* name;
    const char* states;
};
const SExpected kExpected[] = {
    // File
    {"newWindowAction", "+++++++++"},
    {"newTabAction", "+++++++++"},
    {"closeTabAction", "---------"},  // one tab a side: nothing to close
    {"nextTabAction", "+++++++++"},
    {"previousTabAction", "+++++++++"},
    {"closeWindowAction", "+++++++++"},
    {"renameAction", "+-+-+-++-"},
    {"compareAction", "++++-----"},
    {"getInfoAction", "+-+++-++-"},
    {"findAction", "++++++++-"},
    {"rawCommandAction", "----+++--"},
    {"setDefUploadPermAction", "----+++--"},
    {"newFileAction", "+++-++++-"},
    {"toolNewFolder", "+++-++++-"},
    {"toolDelete", "+-+-+-++-"},
    {"toolCalcSize", "---+-----"},
    {"toolView", "+-+++-++-"},
    {"toolCopy", "+-+-+-++-"},
    {"toolMail", "+-+++-+++"},
    {"openAction", "+-+++-++-"},
    {"openWithMenu", "+-+++-++-"},
    {"duplicateItemsAction", "+-+------"},
    {"makeAliasAction", "+-+------"},
    {"listingAsTextAction", "+++-++++-"},
    {"packAction", "+-+------"},
    {"unpackAction", "---------"},
    {"burnAction", "++++-----"},
    {"eraseAction", "+++++++++"},
    // A droplet stands for an address-book server; these servers were opened by their URLs.
    {"makeDropletAction", "---------"},
    {"duplicateWindowAction", "+++++++++"},
    {"quitAction", "+++++++++"},
    // Edit: the one pane file is selected, so Select All and Select Matching have nothing to add there.
    {"cutAction", "+-+-+-++-"},
    {"copyAction", "+-+++-++-"},
    // Nothing was cut or copied yet.
    {"pasteAction", "---------"},
    {"copyPathAction", "+-+++-+++"},
    {"copyWebLinkAction", "+-+++-+++"},
    {"selectAllAction", "++++++--+"},
    {"selectNoneAction", "+-+++-+++"},
    {"selectPatternAction", "++++++--+"},
    {"deselectPatternAction", "+-+++-+++"},
    {"invertSelectionAction", "+++++++++"},
    {"collapseFoldersAction", "+++++++++"},
    {"preferencesAction", "+++++++++"},
    // View
    {"toolRefresh", "++++++++-"},
    {"linkPanesAction", "+++++++++"},
    {"showRightSideAction", "+++++++++"},
    // Go
    {"goUpAction", "+++-++++-"},
    {"goBackAction", "---------"},
    {"goForwardAction", "---------"},
    {"goToFolderAction", "++++++++-"},
    {"goRootAction", "+++-++++-"},
    {"goHomeAction", "++++++++-"},
    {"goApplicationsAction", "++++-----"},
    {"goDocumentsAction", "++++-----"},
    {"goDesktopAction", "++++-----"},
    {"goFavoritesMenu", "++++++++-"},
    {"goToAppMenu", "+++++++++"},
    // A server opened by its URL is no address-book server.
    {"defaultFolderAction", "---------"},
    // Server
    {"stopAction", "--------+"},
    {"toolDisconnect", "----+++++"},
    {"downloadItemAction", "----++++-"},
    // A server's folder with the local folder beside it, neither busy.
    {"synchronizeAction", "----++++-"},
    {"transferTypeMenu", "+++++++++"},
    // Window
    {"transfersAction", "+++++++++"},
    {"historyAction", "+++++++++"},
    {"bonjourWindowAction", "+++++++++"},
    {"burnWindowAction", "+++++++++"},
    {"previewDrawerAction", "+++++++++"},
    {"queueDrawerAction", "+++++++++"},
    // Help
    {"manualAction", "+++++++++"},
    {"connectingHelpAction", "+++++++++"},
    {"aboutAction", "+++++++++"},
    // The test build names no download location.
    {"checkUpdatesAction", "---------"},
    {"supportAction", "+++++++++"},
    {"reportBugAction", "+++++++++"},
    {"onlineAction", "+++++++++"},
};

// The items whose title follows the state, a title for each state in the order above, and the
// title they take back once their menu closes (the toolbar shows the same action).
struct STitled {
    const char* name;
    const char* titles[kStateCount];
    const char* own;
};
const STitled kTitles[] = {
    // Delete stands for Eject where a local pane has no file selected: nothing, or volumes alone.
    {"toolDelete", {"Delete", "Eject", "Delete", "Eject", "Delete", "Delete", "Delete", "Delete", "Delete"}, "Delete"},
};

struct SShown {
    bool enabled = false;
    std::string title;
};

// Every item of every menu as it shows when its menu opens: its name, whether it is enabled, its title.
std::map<std::string, SShown> WalkMenus(DocumentWindow& window, std::vector<std::string>& unnamed) {
    std::map<std::string, SShown> items;
    for (QAction* top : window.menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu) continue;
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            const QString name = action->menu() ? action->menu()->objectName() : action->objectName();
            if (name.isEmpty()) unnamed.push_back(menu->objectName().toStdString() + ": " + action->text().toStdString());
            items[name.toStdString()] = {action->isEnabled(), action->text().toStdString()};
        }
        emit menu->aboutToHide();
    }
    return items;
}

class MenuStates : public testing::Test {
protected:
    void SetUp() override {
        OSTREL_REQUIRE_SERVER("vsftpd");
        OSTREL_REQUIRE_SERVER("sshd");
    }
    // The program on `home` (with `urls`), its window shown.
    std::unique_ptr<RunningProgram> Start(const testsupport::TempHome& home, std::vector<std::string> urls = {}) {
        auto program = std::make_unique<RunningProgram>(home, std::move(urls));
        if (!program->Serve([&] { return !program->Get().Windows().Windows().empty(); })) return nullptr;
        program->Window().resize(1280, 800);
        program->Window().show();
        QApplication::setActiveWindow(&program->Window());
        if (!program->PanesShown()) return nullptr;
        return program;
    }
    // The remote pane shows `file` and is the one the menus act on, with the file selected.
    bool ShowsRemote(RunningProgram& program, const QString& file) {
        if (!program.Serve([&] { return program.RemoteIdle() && program.Right().GetRowNamed(file); })) return false;
        program.Window().Panes().Commands().MakeCurrent(program.Right());
        program.Right().SelectItem(file);
        return program.Right().SelectedRow() != nullptr;
    }
    void Check(EState state, DocumentWindow& window) {
        SCOPED_TRACE(kStateNames[state]);
        std::vector<std::string> unnamed;
        const std::map<std::string, SShown> shown = WalkMenus(window, unnamed);
        EXPECT_TRUE(unnamed.empty()) << "an item without a name: " << unnamed.front();
        std::map<std::string, bool> expected;
        for (const SExpected& item : kExpected) expected[item.name] = item.states[state] == '+';
        // A build given a download location checks for updates from any pane.
        if (!upgrade::BuildLocation().empty()) expected["checkUpdatesAction"] = true;
        for (const auto& [name, item] : shown) {
            const auto found = expected.find(name);
            if (found == expected.end()) {
                ADD_FAILURE() << "an item the table does not know: " << name
                              << (item.enabled ? " (enabled)" : " (disabled)");
                continue;
            }
            EXPECT_EQ(item.enabled, found->second) << name;
        }
        for (const auto& [name, enabled] : expected)
            EXPECT_TRUE(shown.count(name)) << "no item " << name;
        for (const STitled& titled : kTitles) {
            const auto found = shown.find(titled.name);
            if (found != shown.end()) {
                EXPECT_EQ(found->second.title, titled.titles[state]) << titled.name;
            }
            if (const QAction* action = window.findChild<QAction*>(QLatin1String(titled.name))) {
                EXPECT_EQ(action->text().toStdString(), titled.own) << titled.name << " once its menu closed";
            }
        }
    }

    OffscreenApp app;
};

TEST_F(MenuStates, EveryMenuItemIsEnabledByThePanesStateAsTheTableSays) {
    const testsupport::TestServer vsftpd = *testsupport::FindTestServer("vsftpd");
    const testsupport::TestServer sshd = *testsupport::FindTestServer("sshd");
    testsupport::ServerFolder ftpFolder(vsftpd, "menu-states");
    ASSERT_TRUE(ftpFolder.ok()) << ftpFolder.error();
    ASSERT_TRUE(ftpFolder.writeFile("a.txt", "a\n"));
    ASSERT_TRUE(ftpFolder.writeFile("b.txt", "b\n"));
    testsupport::ServerFolder sftpFolder(sshd, "menu-states-sftp");
    ASSERT_TRUE(sftpFolder.ok()) << sftpFolder.error();
    ASSERT_TRUE(sftpFolder.writeFile("a.txt", "a\n"));
    const SshTrust trust;
    ASSERT_TRUE(trust.ok());

    {
        testsupport::TempHome home;
        std::ofstream(home.path() + "/file.txt") << "x";
        std::ofstream(home.path() + "/second.txt") << "y";
        const auto program = Start(home);
        ASSERT_TRUE(program);
        program->Left().SelectItem(QStringLiteral("file.txt"));
        ASSERT_TRUE(program->Left().SelectedRow());
        Check(kLocal, program->Window());
        program->Left().UnselectAll();
        ASSERT_TRUE(program->Left().SelectedRows().empty());
        Check(kLocalNone, program->Window());
        ASSERT_EQ(program->Left().SelectGroup(QStringLiteral("*.txt"), true), 2);
        ASSERT_EQ(program->Left().SelectedRows().size(), 2u);
        Check(kLocalSeveral, program->Window());

        program->Left().ShowLocalFolder(plat::FSSpec{0, {}});
        ASSERT_TRUE(program->PanesShown());
        ASSERT_TRUE(program->Left().ShowsVolumeList());
        const QModelIndex first = program->Left().index(0, 0);
        ASSERT_TRUE(first.isValid()) << "a volume";
        program->Left().selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Check(kVolumes, program->Window());
    }
    {
        testsupport::TempHome home;
        const auto program =
            Start(home, {URLOf("ftp", vsftpd.user, vsftpd.password, vsftpd.port, ftpFolder.name())});
        ASSERT_TRUE(program);
        ASSERT_TRUE(ShowsRemote(*program, QStringLiteral("a.txt")));
        Check(kFtp, program->Window());
        program->Right().UnselectAll();
        ASSERT_TRUE(program->Right().SelectedRows().empty());
        Check(kFtpNone, program->Window());
        ASSERT_EQ(program->Right().SelectGroup(QStringLiteral("*.txt"), true), 2);
        ASSERT_EQ(program->Right().SelectedRows().size(), 2u);
        Check(kFtpSeveral, program->Window());
        program->Right().SelectItem(QStringLiteral("a.txt"));
        // The listing is asked for; its end is read on this thread, so it still runs while the menus open.
        program->Window().Panes().Commands().RefreshCurrentPane();
        ASSERT_NE(program->Right().AsyncCommand(), 0);
        Check(kBusy, program->Window());
        ASSERT_TRUE(program->Serve([&] { return program->RemoteIdle(); }));
    }
    {
        testsupport::TempHome home;
        const std::string url =
            "sftp://" + sshd.user + "@127.0.0.1:" + std::to_string(trust.Port()) + sftpFolder.local() + "/";
        const auto program = Start(home, {url});
        ASSERT_TRUE(program);
        ASSERT_TRUE(ShowsRemote(*program, QStringLiteral("a.txt")));
        Check(kSftp, program->Window());
    }
}

}  // namespace
}  // namespace programtest
