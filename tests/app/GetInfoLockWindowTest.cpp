// Get Info on a selection of local files in the whole window, offscreen: the
// two lock cells show whether none, some or all of the items are locked, and
// each cell locks or unlocks every item that is not so already; a permission
// change of a selection holding a link leaves the link's target alone.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "PanesShown.h"
#include "DocumentServices.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/MacFS.h"
#include "platform/UserDefaults.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NPermService.h"
#include "seams/Strings.h"

namespace {

// Opens Get Info on real files in a temporary home folder and compares what the panel shows with
// the modes found on disk. SetUp makes the files first and the application, defaults store and
// window after them, so the left pane lists the files from the start. Each test then selects rows
// in that pane, gives it the focus, triggers the menu action and works the panel's boxes. TearDown
// takes the window down before the store, and the application last.
apptest::DocumentServices documentServices;

// Asks lstat, so a link would answer with its own mode and not its target's. A missing file leaves
// the struct zeroed and gives 0, which none of the expected modes equals.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// QApplication keeps references to argc and argv, so both are members declared before it: they are
// built first and destroyed last. The converters are made in the body, when the application
// already exists.
struct App {
    App() : app(argc, argv) { MakeSharedTextConverters(); }
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app;
};

class GetInfoLockWindow : public testing::Test {
protected:
    void SetUp() override {
        // Qt reads this variable when the QApplication is constructed, so it has to be set before
        // App is made below.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        home = std::make_unique<testsupport::TempHome>();
        for (const char* name : {"open.txt", "shut.txt"}) std::ofstream(home->path() + "/" + name) << name;
        // Without its write bits shut.txt counts as locked, while open.txt keeps the owner's write
        // bit and counts as unlocked.
        chmod((home->path() + "/shut.txt").c_str(), 0444);
        for (const char* name : {"plain.txt", "target.txt"}) {
            std::ofstream(home->path() + "/" + name) << name;
            // The temporary stream is closed at the end of the line above, so the text is written
            // by now. Setting the mode outright keeps the tests independent of the umask the
            // process runs with.
            chmod((home->path() + "/" + name).c_str(), 0644);
        }
        // A relative target is resolved from the link's own folder, so this names the target.txt
        // beside it.
        symlink("target.txt", (home->path() + "/link").c_str());
        app = std::make_unique<App>();
        store = std::make_unique<plat::UserDefaults>(home->defaultsFile());
        window = new DocumentWindow(std::make_unique<NDocument>(documentServices.Environment(*store, clock, engines), false, 0));
        window->resize(1280, 800);
        window->show();
        // A fatal failure here skips the test body but not TearDown, which is why TearDown asks
        // whether there is a window.
        ASSERT_TRUE(apptest::PanesShown(*window));
        QApplication::setActiveWindow(window);
        leftView = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
        ASSERT_NE(leftView, nullptr);
    }
    void TearDown() override {
        if (window) {
            window->Document().SetWindowIsClosing();
            window->close();
            // No event loop runs here, so deletions put off with deleteLater happen only if they
            // are sent by hand. They must be done before the store the window was built on goes
            // away.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        store.reset();
        home.reset();
        app.reset();
    }

    std::unique_ptr<App> app;
    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<plat::UserDefaults> store;
    // Moves only when a test advances it, so timed work of the window and its panels runs at a
    // known line.
    seams::ManualScheduler clock;
    apptest::PlainFtpFactory engines;
    DocumentWindow* window = nullptr;
    browser::BrowserPaneView* leftView = nullptr;
};

}  // namespace

// Each further panel opens 40 points down and to the right of the one
// before it, so none hides another.
TEST_F(GetInfoLockWindow, GetInfoPanelsOpenCascaded) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    // Room on the screen for both panels: near the window's right edge they would stop at the screen's.
    window->setGeometry(0, 0, 700, 300);
    // The menu action works on the pane that has the focus.
    leftView->Outline()->setFocus();
    auto* getInfo = window->findChild<QAction*>(QStringLiteral("getInfoAction"));
    ASSERT_NE(getInfo, nullptr);
    // Positions of the panels already seen. A visible panel at none of them is the new one: in the
    // first round any visible panel will do, in the second the one at places[0] is passed over.
    // Two panels at the same spot would leave newest null and fail the test.
    std::vector<QPoint> places;
    for (const char* name : {"open.txt", "shut.txt"}) {
        local.UnselectAll();
        local.SelectItem(QString::fromLatin1(name));
        getInfo->trigger();
        QWidget* newest = nullptr;
        for (NGetInfo* panel : window->findChildren<NGetInfo*>())
            if (panel->isVisible() && std::find_if(places.begin(), places.end(), [&](const QPoint& p) {
                                          return p == panel->pos();
                                      }) == places.end())
                newest = panel;
        ASSERT_NE(newest, nullptr) << name;
        places.push_back(newest->pos());
    }
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[1] - places[0], QPoint(40, 40));
}

TEST_F(GetInfoLockWindow, TheLockCellsOfALocalSelectionShowAndSetEachItemsLock) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    // Checked first, because the clicks below change the modes of whatever files the pane lists.
    ASSERT_EQ(local.CurrentDirSpec().path, home->path());
    local.UnselectAll();
    for (const char* name : {"open.txt", "shut.txt"}) {
        const int at = local.GetRowIndexNamed(name);
        ASSERT_GE(at, 0) << name;
        // Select without Clear adds the row to the selection, so both files are selected after the
        // loop.
        local.selectionModel()->select(local.index(at, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    leftView->Outline()->setFocus();
    auto* getInfo = window->findChild<QAction*>(QStringLiteral("getInfoAction"));
    ASSERT_NE(getInfo, nullptr);
    getInfo->trigger();
    NGetInfo* panel = window->findChild<NGetInfo*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->findChild<QCheckBox*>(QStringLiteral("iLocked"))->isVisibleTo(panel))
        << "a selection has the two cells, not the single box";
    using Cells = std::pair<bool, bool>;
    // The pair holds the lock cell first and the unlock cell second.
    EXPECT_EQ(panel->LockCells(), Cells(true, true)) << "one of two locked: both cells on";
    // Saving a picture does not create its folder, so the folder is made first.
    QDir().mkpath(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR));
    panel->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/getinfo-selection-lock.png"));

    // The cell to click by object name, the modes both files must have afterwards, and the lock
    // and unlock cells then shown.
    struct SCase {
        const char* cell;
        mode_t open, shut;
        Cells shown;
    };
    // The order counts, as each case starts from the one before. Locking takes open.txt to 0444
    // and finds shut.txt there already; unlocking then has two locked files to turn to 0644.
    const SCase cases[] = {
        {"lockCell", 0444, 0444, {true, false}},
        {"unlockCell", 0644, 0644, {false, true}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.cell);
        panel->findChild<QCheckBox*>(QString::fromLatin1(c.cell))->click();
        EXPECT_EQ(ModeOf(home->path() + "/open.txt"), c.open);
        EXPECT_EQ(ModeOf(home->path() + "/shut.txt"), c.shut);
        EXPECT_EQ(panel->LockCells(), c.shown);
        EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("iSmallIcon"))->property("locked").toBool(), c.shown.first && !c.shown.second)
            << "all locked: the icon shows a lock";
        // Half a second of the manual clock lets the panel's timed work run, and that must not
        // change the cells.
        clock.advance(std::chrono::milliseconds(500));
        EXPECT_EQ(panel->LockCells(), c.shown) << "read again a moment later";
    }
    // The last case left both files unlocked, so they are locked again for the picture.
    panel->findChild<QCheckBox*>(QStringLiteral("lockCell"))->click();
    QApplication::processEvents();
    panel->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/getinfo-selection-all-locked.png"));
    panel->close();
}

TEST_F(GetInfoLockWindow, APermissionChangeOfASelectionLeavesALinksTargetAlone) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    local.UnselectAll();
    for (const char* name : {"plain.txt", "link"}) {
        const int at = local.GetRowIndexNamed(name);
        ASSERT_GE(at, 0) << name;
        local.selectionModel()->select(local.index(at, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    leftView->Outline()->setFocus();
    window->findChild<QAction*>(QStringLiteral("getInfoAction"))->trigger();
    NGetInfo* panel = window->findChild<NGetInfo*>();
    ASSERT_NE(panel, nullptr);
    panel->ShowTab(NGetInfo::kPermissionsTab);
    // The link's own rwxrwxrwx is no part of what the boxes show.
    EXPECT_EQ(panel->ShownText("iCHMOD"), QStringLiteral("644"));
    // The boxes count from 0 through owner, group and others, each with read, write and execute,
    // so 6 is others' read. Clearing it takes 0644 to 0640.
    QCheckBox* othersRead = panel->Permissions().Cell(6);
    EXPECT_EQ(othersRead->checkState(), Qt::Checked);
    othersRead->click();
    panel->SetPerm();
    EXPECT_EQ(ModeOf(home->path() + "/plain.txt"), 0640u);
    EXPECT_EQ(ModeOf(home->path() + "/target.txt"), 0644u) << "the link's target keeps its mode";
    EXPECT_EQ(panel->ShownText("iSetOk"), seams::DefaultStrings().Localized("SetOk"));
    panel->close();
}
