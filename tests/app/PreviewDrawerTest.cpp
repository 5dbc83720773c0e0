// The preview drawer of the whole window, offscreen: a local picture with its
// pixel size, a folder with its counted size, a sound with its duration, a
// text file with its kind, ".." with nothing; moving quickly through a
// thousand rows leaves only the last selection's picture and no thread; a
// server's picture is fetched once, half a second after the last of several
// quick selections, and shown again from the pane's copy without a second
// fetch; a server file above the drawer's limit is not fetched and says so;
// dates and durations read as the pane writes them in another language and zone.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "PanesShown.h"
#include "DocumentServices.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/DocumentPreview.h"
#include "browser/NFileBrowserRow.h"
#include "tools/ui/NGetInfo.h"
#include "tools/ui/NQLPreview.h"
#include "app/PaneCommands.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "app/PreviewViews.h"
#include "app/WndController.h"
#include "app/wnd/PreviewLayout.h"
#include "browser/BrowserFormat.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/MacFS.h"
#include "platform/UserDefaults.h"
#include "support/Locale.h"
#include "support/SoundFiles.h"
#include "support/LocalFolders.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "tools/ui/NImageLoader.h"
#include "window/MainWndFtp.h"
#include "window/TransferTexts.h"

namespace {

// The fixture fills a temporary home with one item of each local kind, opens a document window on
// it and lets the tests change a pane's selection while they read the drawer's slots, mode and
// picture. Selecting only starts the work: image loading runs on a thread and server fetches wait
// for a delay on a manual clock, so results are compared after Served or Settled reports the end.
// Checks made straight after a selection, without a wait, are deliberate and prove what has not
// happened yet. Server tests first connect the right pane and make it the current one.
apptest::DocumentServices documentServices;
// The time limit passed to ServeUntil with each condition, for local waits as well as server ones.
constexpr double kServerSeconds = 60.0;
constexpr int kManyRows = 1000;

// QApplication keeps references to argc and argv for its whole life, so they are members beside
// it. Members are initialised in declaration order, which is why app stands last: placed earlier,
// it would read argc and argv before they had values.
struct App {
    App() : app(argc, argv) { MakeSharedTextConverters(); }
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app;
};

using testsupport::WriteSilence;

// Encodes a plain picture in memory, so the same bytes can be written to a local file or sent to a
// server folder. Tests give each picture its own size and recognise it later by the pixel size in
// slot 6.
std::string PngBytes(QSize size, Qt::GlobalColor colour) {
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels until it is filled.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Holds one window and everything it depends on. The clock and the engines are plain members, so
// they are destroyed after TearDown has run and outlive the window; the store, the home and the
// application are pointers because TearDown must end them in a set order.
class PreviewDrawer : public testing::Test {
protected:
    // The platform variable comes before the application, and the files come before the window, so
    // that the pane's first reading of the home already finds them.
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        home = std::make_unique<testsupport::TempHome>();
        const std::string h = home->path();
        std::ofstream(h + "/notes.txt") << "first line\n";
        std::filesystem::create_directories(h + "/box/inner");
        // The box folder holds 1500 bytes here and 500 one level down, so a counted size of 2000
        // shows that the count goes into subfolders.
        std::ofstream(h + "/box/one.txt") << std::string(1500, 'x');
        std::ofstream(h + "/box/inner/two.txt") << std::string(500, 'y');
        WriteSilence(h + "/tone.wav", 3);
        std::ofstream(h + "/photo.png", std::ios::binary) << PngBytes({40, 30}, Qt::darkGreen);
        app = std::make_unique<App>();
        store = std::make_unique<plat::UserDefaults>(home->defaultsFile());
        // Created with new and not deleted directly: closing it schedules its deletion, which
        // TearDown then carries out.
        window = new DocumentWindow(std::make_unique<NDocument>(documentServices.Environment(*store, clock, engines), false, 0));
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(apptest::PanesShown(*window));
        QApplication::setActiveWindow(window);
        leftView = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
        rightView = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
        ASSERT_TRUE(leftView && rightView);
        window->Controller().PreviewDrawer()->show();
        views = window->Controller().Preview();
        leftView->Outline()->setFocus();
        QCoreApplication::processEvents();
    }
    // Runs even when an assertion in SetUp failed, so the window may still be null. The document
    // is told of the closing before the window closes, and the window must be gone before the
    // store its environment was given.
    void TearDown() override {
        if (window) {
            window->Document().SetWindowIsClosing();
            window->close();
            // A deferred deletion is normally carried out by a running event loop; none runs here,
            // so the event is delivered by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The store's file lies in the home, so the store goes first. The application goes last,
        // since widgets may not outlive it.
        store.reset();
        home.reset();
        app.reset();
    }
    bool Served(const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, kServerSeconds); }
    // The loader's job and its thread ended.
    bool Settled() {
        // Both conditions are needed: a loader with no current job can still have an earlier
        // thread winding down.
        return Served([&] { return !window->Preview().Loader().Running() && NImageLoader::LiveThreads() == 0; });
    }
    // Replaces the whole selection with one row. A name that is not listed gives a negative index
    // and fails here, but the assertion returns only from this helper, so the calling test
    // continues.
    static void Select(browser::NFileBrowser& pane, const QString& name) {
        const int at = pane.GetRowIndexNamed(name);
        ASSERT_GE(at, 0) << name.toStdString();
        pane.selectionModel()->select(pane.index(at, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Connects a pane through the document and waits until it has arrived in the test's folder. It
    // returns false when no pane is offered or the wait fails. The wait watches the right pane, so
    // a connection that landed elsewhere would not count.
    bool ConnectInto(const testsupport::TestServer& server, const testsupport::ServerFolder& folder) {
        DocumentPane* asked = window->Document().GetBrowserForConnectFromAB();
        if (!asked) return false;
        // Set before connecting, so the folder is already known when the login completes.
        asked->SetChangeDirAfterLogin(QString::fromStdString(folder.remote()));
        window->Document().ConnectFtpClient(asked, apptest::RecordOf(server), window::kConnectAddressBook);
        browser::NFileBrowser& remote = *rightView->Outline()->Pane();
        // Idle alone is not enough, because a pane can be idle before it has moved; the path must
        // match as well.
        return Served([&] { return apptest::RemoteIdle(remote) && remote.RemotePath().toStdString() == folder.remote(); });
    }
    void Shot(const char* name) {
        QDir().mkpath(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR));
        // Lets pending layout and paint events run, so the picture shows the current state.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/") + QLatin1String(name)));
    }
    QString Slot(int slot) const { return views->Slot(slot); }

    std::unique_ptr<App> app;
    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<plat::UserDefaults> store;
    seams::ManualScheduler clock;
    apptest::PlainFtpFactory engines;
    // The window and the view pointers below it become invalid together once the window is closed.
    // A test that closes it early must set this one to null, or TearDown would use it again.
    DocumentWindow* window = nullptr;
    browser::BrowserPaneView* leftView = nullptr;
    browser::BrowserPaneView* rightView = nullptr;
    PreviewViews* views = nullptr;
};

// Slots: 1 name, 2 size, 3 date, 4 owner, 5 permissions, 6 pixel size, duration or kind.
TEST_F(PreviewDrawer, EachKindOfLocalItemShowsItsFacts) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    struct SCase {
        const char* name;
        int mode;
        QString size;
        QString sixth;
        bool picture;
    };
    // Built with the formatter itself, so the expected text follows the current language instead
    // of a fixed spelling.
    const QString duration = window::ConvertTimeLeft(3);
    // Expected values come from the files SetUp wrote: "first line" and its newline make 11 bytes,
    // and the box holds 1500 + 500 = 2000. Sizes of the encoded picture and sound are read from
    // disk, as they depend on the encoder.
    const SCase cases[] = {
        {"photo.png", preview::kImage, browser::ConvertSize(std::filesystem::file_size(home->path() + "/photo.png")),
         "40 x 30", true},
        {"box", preview::kGeneral, browser::ConvertSize(2000), "Folder", true},
        {"tone.wav", preview::kSound, browser::ConvertSize(std::filesystem::file_size(home->path() + "/tone.wav")),
         duration, true},
        {"notes.txt", preview::kGeneral, browser::ConvertSize(11), "plain text document", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Select(local, QString::fromLatin1(c.name));
        // Slots are read only after the loader has ended, so a value left by the previous case
        // cannot be taken for this one.
        ASSERT_TRUE(Settled());
        EXPECT_EQ(views->CurrentMode(), c.mode);
        EXPECT_EQ(Slot(1), QLatin1String(c.name));
        EXPECT_EQ(Slot(2), c.size);
        EXPECT_EQ(Slot(6), c.sixth);
        // Guards against a unit written twice, once by the formatter and once by the drawer.
        EXPECT_FALSE(Slot(6).contains(QStringLiteral("sec sec")));
        EXPECT_FALSE(Slot(3).isEmpty());
        EXPECT_TRUE(Slot(4).contains(QLatin1Char('/'))) << Slot(4).toStdString();
        // A permission text has one character for the type and nine for the rights, as in
        // -rw-r--r--.
        EXPECT_EQ(Slot(5).size(), 10) << Slot(5).toStdString();
        EXPECT_EQ(views->HasImage(), c.picture);
        EXPECT_EQ(window->Preview().PreviewPath(), QString::fromStdString(home->path() + "/" + c.name));
        if (c.mode == preview::kImage) Shot("preview-drawer-picture.png");
        if (c.mode == preview::kSound) Shot("preview-drawer-sound.png");
    }
    // Nothing selected, or more than one row: the drawer shows nothing.
    local.UnselectAll();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(views->CurrentMode(), preview::kNone);
    EXPECT_TRUE(Slot(1).isEmpty());
    Select(local, QStringLiteral("photo.png"));
    // Select without Clear adds the second row to the first, giving a selection of two.
    local.selectionModel()->select(local.index(local.GetRowIndexNamed(QStringLiteral("notes.txt")), 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(views->CurrentMode(), preview::kNone);
}

// The drawer's buttons act on the item it shows: the preview panel, Get Info
// and the reveal in a local pane; with nothing shown they are disabled.
TEST_F(PreviewDrawer, TheButtonsOpenThePanelGetInfoAndTheRevealOfTheShownItem) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    WndController& controller = window->Controller();
    QToolButton* quickLook = controller.PreviewQuickLook();
    QToolButton* getInfo = controller.PreviewGetInfo();
    QToolButton* reveal = controller.PreviewReveal();
    local.UnselectAll();
    ASSERT_TRUE(Settled());
    for (QToolButton* button : {quickLook, getInfo, reveal}) EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();

    Select(local, QStringLiteral("photo.png"));
    ASSERT_TRUE(Settled());
    for (QToolButton* button : {quickLook, getInfo, reveal}) EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    Shot("preview-drawer-buttons.png");
    quickLook->click();
    EXPECT_TRUE(NQLPreview::Shared()->isVisible());
    NQLPreview::Shared()->close();
    getInfo->click();
    NGetInfo* info = nullptr;
    // The window may also own hidden Get Info panels, so the visible one is picked.
    for (NGetInfo* panel : window->findChildren<NGetInfo*>())
        if (panel->isVisible()) info = panel;
    ASSERT_NE(info, nullptr) << "Get Info opened on the shown item";
    info->close();
    // Revealed in the local pane of the window: its folder shown, the item selected.
    Select(local, QStringLiteral("box"));
    ASSERT_TRUE(Settled());
    reveal->click();
    // The box was selected before the click too, so the wait also requires that no folder read is
    // pending: the selection has to hold once the reveal has settled.
    ASSERT_TRUE(Served([&] {
        const auto rows = local.SelectedRows();
        return !local.LocalReadsPending() && rows.size() == 1 && rows.front()->iName == QStringLiteral("box");
    }));
}

// The last file alone is 17 x 9 and the other 999 are 3 x 2, so the size in slot 6 tells whose
// picture was shown. The selections follow one another with no wait between them, and a single
// imageLoaded signal for all of them shows that the earlier loads were dropped.
TEST_F(PreviewDrawer, MovingQuicklyThroughAThousandRowsLeavesOnlyTheLastPicture) {
    const std::string many = home->path() + "/many";
    std::filesystem::create_directories(many);
    const std::string small = PngBytes({3, 2}, Qt::red);
    char name[32];
    for (int i = 0; i < kManyRows; ++i) {
        // The slash lets the name be appended to the folder: i = 7 gives /p0007.png. Four digits
        // keep all the names equally long up to p0999.
        std::snprintf(name, sizeof name, "/p%04d.png", i);
        std::ofstream(many + name, std::ios::binary) << (i == kManyRows - 1 ? PngBytes({17, 9}, Qt::blue) : small);
    }
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    ASSERT_TRUE(local.OpenLocalFolder(many, std::string()));
    ASSERT_TRUE(testsupport::WaitForLocalFolders({&local}));
    // The read being finished and the rows being listed are waited for separately, because
    // selecting needs the row to exist.
    ASSERT_TRUE(Served([&] { return local.GetRowIndexNamed(QStringLiteral("p0999.png")) >= 0; }));
    int pictures = 0;
    // Connected after the folder is open and before the first selection, so the count covers this
    // loop's pictures.
    QObject::connect(&window->Preview().Loader(), &NImageLoader::imageLoaded, [&] { ++pictures; });
    for (int i = 0; i < kManyRows; ++i) {
        std::snprintf(name, sizeof name, "p%04d.png", i);
        Select(local, QString::fromLatin1(name));
    }
    ASSERT_TRUE(Settled());
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(Slot(1), QStringLiteral("p0999.png"));
    EXPECT_EQ(Slot(6), QStringLiteral("17 x 9"));
    EXPECT_EQ(NImageLoader::LiveThreads(), 0);
}

TEST_F(PreviewDrawer, AServerPictureIsFetchedOnceAndShownAgainFromItsCopy) {
    // Must stand before the next line, which dereferences the result of the lookup without testing
    // it.
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "drawerpreview");
    ASSERT_TRUE(folder.ok()) << folder.error();
    ASSERT_TRUE(folder.writeFile("first.png", PngBytes({5, 5}, Qt::red)));
    ASSERT_TRUE(folder.writeFile("second.png", PngBytes({6, 6}, Qt::green)));
    ASSERT_TRUE(folder.writeFile("third.png", PngBytes({64, 48}, Qt::blue)));
    ASSERT_TRUE(folder.writeFile("readme.txt", "words"));
    // One byte over the limit, the smallest size that must be refused. The content need not be a
    // picture, since it is never to be read.
    ASSERT_TRUE(folder.writeFile("huge.png", std::string(DocumentPreview::kRemotePreviewLimit + 1, 'x')));
    ASSERT_TRUE(ConnectInto(server, folder));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();
    rightView->Outline()->setFocus();
    // The selections below are made once the remote pane is the current one, so that the drawer is
    // following it.
    ASSERT_TRUE(Served([&] { return &window->Panes().Commands().Current() == &remote; }));
    DocumentPreview& preview = window->Preview();

    // The row of the folder above shows nothing.
    if (remote.GetRowIndexNamed(QStringLiteral("..")) >= 0) {
        Select(remote, QStringLiteral(".."));
        EXPECT_EQ(views->CurrentMode(), preview::kNone);
    }

    // Three quick selections: only the last one is fetched, once its pause has passed.
    for (const char* name : {"first.png", "second.png", "third.png"}) Select(remote, QString::fromLatin1(name));
    // Nothing has served the window or moved the clock since the selections, so no delay can have
    // passed. The name in slot 1 is nevertheless there at once, because it needs no fetch.
    EXPECT_EQ(preview.FetchesBegun(), 0);
    EXPECT_EQ(Slot(1), QStringLiteral("third.png"));
    ASSERT_TRUE(Served([&] { return preview.FetchesEnded() == 1; }));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(preview.FetchesBegun(), 1);
    EXPECT_EQ(views->CurrentMode(), preview::kImage);
    EXPECT_EQ(Slot(6), QStringLiteral("64 x 48"));
    // The path is kept for the end of the test, where the copy's folder is looked for after the
    // window has gone.
    const QString copy = remote.FileExistsInOffline(QStringLiteral("third.png"));
    ASSERT_FALSE(copy.isEmpty());
    Shot("preview-drawer-server-picture.png");

    // Away and back: the copy shows at once, with no fetch.
    Select(remote, QStringLiteral("readme.txt"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(views->CurrentMode(), preview::kGeneral);
    EXPECT_EQ(Slot(1), QStringLiteral("readme.txt"));
    Select(remote, QStringLiteral("third.png"));
    // Asked straight after the selection, before any wait could hide a short fetch.
    EXPECT_FALSE(preview.Fetching());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Slot(6), QStringLiteral("64 x 48"));
    // Twice the delay gives a wrongly scheduled fetch time to begin; the count staying at 1 shows
    // that none was waiting.
    clock.advance(DocumentPreview::kPreviewDelay * 2);
    EXPECT_EQ(preview.FetchesBegun(), 1);

    // Too large to fetch: the drawer says so and nothing is asked of the server.
    Select(remote, QStringLiteral("huge.png"));
    // The limit is named in slot 6, where a fetched picture would have its pixel size.
    EXPECT_TRUE(Slot(6).contains(browser::ConvertSize(DocumentPreview::kRemotePreviewLimit))) << Slot(6).toStdString();
    clock.advance(DocumentPreview::kPreviewDelay * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.FetchesBegun(), 1);
    EXPECT_FALSE(preview.Fetching());

    // The copies go with the pane's server.
    window->Document().SetWindowIsClosing();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window has just been deleted; null keeps TearDown from closing it a second time.
    window = nullptr;
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).path()));
}

TEST_F(PreviewDrawer, TheStopButtonOrANewSelectionEndsAFetchAndTheNewPictureShows) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "drawerrefetch");
    ASSERT_TRUE(folder.ok()) << folder.error();
    // Large enough that its fetch still runs when the next row is chosen.
    QImage big(3000, 2000, QImage::Format_RGB32);
    big.fill(Qt::gray);
    QByteArray raw;
    QBuffer buffer(&raw);
    buffer.open(QIODevice::WriteOnly);
    // BMP is used because it stores the pixels uncompressed. A PNG in a single colour would shrink
    // to a small file and its fetch could end too soon.
    ASSERT_TRUE(big.save(&buffer, "BMP"));
    // At or above the limit this test could not rely on a fetch starting at all.
    ASSERT_LT(std::uint64_t(raw.size()), DocumentPreview::kRemotePreviewLimit);
    ASSERT_TRUE(folder.writeFile("big.bmp", raw.toStdString()));
    // The same bytes under a second name, so the second fetch cannot be answered by a copy of the
    // first.
    ASSERT_TRUE(folder.writeFile("big2.bmp", raw.toStdString()));
    ASSERT_TRUE(folder.writeFile("small.png", PngBytes({12, 34}, Qt::yellow)));
    ASSERT_TRUE(ConnectInto(server, folder));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();
    rightView->Outline()->setFocus();
    ASSERT_TRUE(Served([&] { return &window->Panes().Commands().Current() == &remote; }));
    DocumentPreview& preview = window->Preview();
    // The drawer's stop button ends a running fetch; the drawer keeps the item's facts.
    Select(remote, QStringLiteral("big.bmp"));
    // Waits for the beginning only, so that the controls below are read while the transfer is
    // running.
    ASSERT_TRUE(Served([&] { return preview.FetchesBegun() == 1; }));
    QToolButton* stop = window->Controller().PreviewStop();
    EXPECT_TRUE(stop->isVisible());
    EXPECT_TRUE(window->Controller().PreviewBusy()->isVisible());
    EXPECT_TRUE(window->Controller().PreviewProgress()->text().endsWith(QLatin1Char('%')));
    Shot("preview-drawer-fetching.png");
    stop->click();
    EXPECT_FALSE(stop->isVisible());
    // The count of ended fetches rises whether the stop or the completion came first, so the wait
    // holds for both outcomes.
    ASSERT_TRUE(Served([&] { return preview.FetchesEnded() == 1 && !preview.Fetching(); }));
    const bool kept = !remote.FileExistsInOffline(QStringLiteral("big.bmp")).isEmpty();  // it ended before the stop
    // With a copy kept, the picture may be shown; without one, the drawer must have fallen back to
    // the general view.
    EXPECT_TRUE(kept || views->CurrentMode() == preview::kGeneral);
    EXPECT_EQ(Slot(1), QStringLiteral("big.bmp"));

    // A new choice during a fetch takes over.
    Select(remote, QStringLiteral("big2.bmp"));
    ASSERT_TRUE(Served([&] { return preview.FetchesBegun() == 2; }));
    Select(remote, QStringLiteral("small.png"));
    // Waits for the copy of the last choice, because the end of a fetch could just as well be that
    // of the one it replaced.
    ASSERT_TRUE(Served([&] { return !remote.FileExistsInOffline(QStringLiteral("small.png")).isEmpty() && !preview.Fetching(); }));
    ASSERT_TRUE(Settled());
    // One each for big.bmp, big2.bmp and small.png; the stopped and replaced fetches count as
    // begun too.
    EXPECT_EQ(preview.FetchesBegun(), 3);
    EXPECT_EQ(Slot(1), QStringLiteral("small.png"));
    EXPECT_EQ(Slot(6), QStringLiteral("12 x 34"));
    EXPECT_EQ(views->CurrentMode(), preview::kImage);
}

TEST_F(PreviewDrawer, TheDateAndDurationReadAsThePaneWritesThemInAnyLanguageAndZone) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the text that getenv pointed to. After this, zone
    // serves only to tell whether the variable was set.
    const std::string savedZone = zone ? zone : "";
    // This zone is five and a half hours ahead of UTC, so 12:00 UTC reads 17:30 and a time
    // formatted in UTC would differ visibly.
    setenv("TZ", "Asia/Kolkata", 1);
    // Makes the C library read the changed variable.
    tzset();
    {
        testsupport::CLocaleScope other(testsupport::kOtherLocales);
        OSTREL_REQUIRE_LOCALE(other);
        for (const char* name : {"photo.png", "tone.wav"}) {
            SCOPED_TRACE(name);
            Select(local, QString::fromLatin1(name));
            ASSERT_TRUE(Settled());
            const browser::NFileBrowserRow* row = local.GetMainRowNamed(QString::fromLatin1(name));
            ASSERT_TRUE(row && row->ItemID());
            // Both texts are made under the same zone and locale, so they differ only if the
            // drawer formats dates in its own way.
            EXPECT_EQ(Slot(3), browser::ConvertDateTimeFull(row->ItemID()->modTime));
            EXPECT_FALSE(Slot(3).isEmpty());
        }
        // The loop ended on tone.wav, so slot 6 holds the duration of its three seconds.
        EXPECT_EQ(Slot(6), window::ConvertTimeLeft(3));
    }
    // An unset variable is removed again instead of being set to an empty text, which would be a
    // different state for later tests.
    if (zone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

}  // namespace
