// Space in a pane of the whole window, offscreen: the preview panel shows
// the selected local item (a text's lines, a picture with its pixel size, a
// folder's count of items, another file's kind and size) and follows the
// pane's selection while it is open; a server's file is fetched by the
// pane's command into a temporary copy first, whose folder goes when the
// panel closes.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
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
#include "seams/DocumentPane.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "tools/ui/NQLPreview.h"
#include "window/MainWndFtp.h"

namespace {

// Each test selects rows in a pane, sends a real space key to its outline and then reads the panel
// that NQLPreview::Current returns, which is null while none is open. Content arrives after the
// key, so the tests wait for Loaded before comparing kind, text or caption. Closing the panel only
// schedules its deletion; the deferred delete has to be delivered before Current is null or the
// temporary copy is gone. The server test goes through the same key, with a connection made first.
apptest::DocumentServices documentServices;
constexpr double kServerSeconds = 60.0;

struct App {
    // The shared converters are made once the application exists. The application is the last
    // member because it refers to the argument members above it.
    App() : app(argc, argv) { MakeSharedTextConverters(); }
    int argc = 1;
    char arg0[5] = "test";
    char* argv[2] = {arg0, nullptr};
    QApplication app;
};

// Owns the window's surroundings for one test. Clock and engines outlive the window as plain
// members, while TearDown ends the pointers from the window outwards to the application.
class PreviewWindow : public testing::Test {
protected:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        home = std::make_unique<testsupport::TempHome>();
        const std::string h = home->path();
        std::ofstream(h + "/notes.txt") << "first line\nsecond line\n";
        // The length is given explicitly, because the data starts with a zero byte and would
        // otherwise end as an empty text.
        std::ofstream(h + "/data.bin", std::ios::binary) << std::string("\x00\x01\x02\xff", 4);
        std::filesystem::create_directories(h + "/box/inner");
        // With the inner folder this makes two entries directly in the box, the count the folder
        // case expects.
        std::ofstream(h + "/box/one.txt") << "1";
        app = std::make_unique<App>();
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(h + "/dot.png")));
        store = std::make_unique<plat::UserDefaults>(home->defaultsFile());
        // The window deletes itself after closing, so the fixture keeps a plain pointer and
        // TearDown does not delete it.
        window = new DocumentWindow(std::make_unique<NDocument>(documentServices.Environment(*store, clock, engines), false, 0));
        window->show();
        ASSERT_TRUE(apptest::PanesShown(*window));
        QApplication::setActiveWindow(window);
        leftView = window->findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
        rightView = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
        ASSERT_TRUE(leftView && rightView);
    }
    // The panel is closed first, while the window and pane it was opened from still exist. Each
    // close is followed by delivering its deferred deletion, as no event loop is running to do it.
    void TearDown() override {
        if (NQLPreview* panel = NQLPreview::Current()) {
            panel->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (window) {
            window->Document().SetWindowIsClosing();
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        store.reset();
        home.reset();
        app.reset();
    }
    bool Served(const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, kServerSeconds); }
    // Selects one row and also makes it the current one. The two are separate in Qt: NoUpdate
    // moves the keyboard's position without touching the selection just made. An unknown name
    // fails here but does not stop the calling test.
    static void Select(browser::NFileBrowser& pane, const char* name) {
        pane.UnselectAll();
        const int at = pane.GetRowIndexNamed(name);
        ASSERT_GE(at, 0) << name;
        pane.selectionModel()->select(pane.index(at, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        pane.selectionModel()->setCurrentIndex(pane.index(at, 0), QItemSelectionModel::NoUpdate);
    }
    // Space in the pane's outline, as a person presses it.
    static void Space(browser::BrowserPaneView& view) {
        // Focus first, so the outline is in the state it has when a key reaches it from the
        // keyboard.
        view.Outline()->setFocus();
        QTest::keyClick(view.Outline(), Qt::Key_Space);
    }
    // Asks the document for a pane, sets the folder to enter after login and connects. True means
    // that the right pane is idle and stands in that folder; false means that no pane was offered
    // or the wait ran out.
    bool ConnectInto(const testsupport::TestServer& server, const testsupport::ServerFolder& folder) {
        DocumentPane* asked = window->Document().GetBrowserForConnectFromAB();
        if (!asked) return false;
        asked->SetChangeDirAfterLogin(QString::fromStdString(folder.remote()));
        window->Document().ConnectFtpClient(asked, apptest::RecordOf(server), window::kConnectAddressBook);
        browser::NFileBrowser& remote = *rightView->Outline()->Pane();
        return Served([&] { return apptest::RemoteIdle(remote) && remote.RemotePath().toStdString() == folder.remote(); });
    }
    // Takes the widget as a parameter because the panel is grabbed by itself, not as part of the
    // document window.
    static void Shot(QWidget& widget, const char* name) {
        QDir().mkpath(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR));
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget.grab().save(QStringLiteral(OSTREL_APP_SCREENSHOT_DIR "/") + QLatin1String(name)));
    }

    std::unique_ptr<App> app;
    std::unique_ptr<testsupport::TempHome> home;
    std::unique_ptr<plat::UserDefaults> store;
    seams::ManualScheduler clock;
    apptest::PlainFtpFactory engines;
    DocumentWindow* window = nullptr;
    browser::BrowserPaneView* leftView = nullptr;
    browser::BrowserPaneView* rightView = nullptr;
};

TEST_F(PreviewWindow, SpaceShowsEachKindOfLocalItemAndTheOpenPanelFollowsTheSelection) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    // The cases name files in the home, so the pane has to start there.
    ASSERT_EQ(local.CurrentDirSpec().path, home->path());
    struct SCase {
        const char* name;
        const char* kind;
        QString shown;  // what the panel's text holds (a picture: its caption)
    };
    // The texts are compared whole except for data.bin, where only the name line is fixed here.
    // The picture is 3 x 2 as saved in SetUp, and the box counts its file and its inner folder.
    const SCase cases[] = {
        {"notes.txt", "text", "first line\nsecond line\n"},
        {"dot.png", "image", "dot.png 3 x 2"},
        {"box", "folder", "box\nFolder, 2 item(s)"},
        {"data.bin", "file", "data.bin\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Select(local, c.name);
        Space(*leftView);
        NQLPreview* panel = NQLPreview::Current();
        ASSERT_NE(panel, nullptr);
        // From the second case on the panel is still open from the one before, so its content must
        // be loaded again before it is read.
        ASSERT_TRUE(Served([&] { return panel->Loaded(); }));
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->ShownKind(), QLatin1String(c.kind));
        if (panel->ShownKind() == QLatin1String("image")) EXPECT_EQ(panel->Caption(), c.shown);
        else if (panel->ShownKind() == QLatin1String("file")) EXPECT_TRUE(panel->ShownText().startsWith(c.shown)) << panel->ShownText().toStdString();
        else EXPECT_EQ(panel->ShownText(), c.shown);
        if (panel->ShownKind() == QLatin1String("image")) Shot(*panel, "preview-local-image.png");
        if (panel->ShownKind() == QLatin1String("text")) Shot(*panel, "preview-local-text.png");
    }
    // A space after typed letters belongs to the search and previews nothing new.
    NQLPreview::Current()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    leftView->Outline()->setFocus();
    // The letters n and o start a type-ahead search, which matches notes.txt. The space that
    // follows continues this search, so no panel may appear.
    QTest::keyClicks(leftView->Outline(), QStringLiteral("no "));
    EXPECT_EQ(NQLPreview::Current(), nullptr);

    // With the panel open, moving the selection shows the next item.
    local.Typing().Clear();
    Select(local, "notes.txt");
    // The typed letters were cleared just before; otherwise this space too would go to the search
    // and open nothing.
    Space(*leftView);
    ASSERT_TRUE(Served([] { return NQLPreview::Current() && NQLPreview::Current()->Loaded(); }));
    Select(local, "dot.png");
    // Loaded alone could still be true for the text shown before, so the kind is waited for as
    // well.
    ASSERT_TRUE(Served([] { return NQLPreview::Current()->Loaded() && NQLPreview::Current()->ShownKind() == "image"; }));
    EXPECT_EQ(NQLPreview::Current()->Items(), QStringList{QString::fromStdString(home->path() + "/dot.png")});
}

TEST_F(PreviewWindow, SpaceOnAServerFileFetchesACopyFirstAndTheCopyGoesWithThePanel) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "panepreview");
    ASSERT_TRUE(folder.ok()) << folder.error();
    // The space in the name checks that it survives the command to the server and the naming of
    // the local copy.
    ASSERT_TRUE(folder.writeFile("remote notes.txt", "on the server\nline two\n"));
    ASSERT_TRUE(folder.makeFolder("sub"));
    ASSERT_TRUE(ConnectInto(server, folder));
    browser::NFileBrowser& remote = *rightView->Outline()->Pane();
    Select(remote, "remote notes.txt");
    Space(*rightView);
    // The fetch is the pane's command: the window goes on serving while it runs.
    EXPECT_TRUE(remote.Locked() || NQLPreview::Current());
    // The panel is tested for null before it is asked anything, and the pane must be idle again so
    // that the later selection is not refused by a running command.
    ASSERT_TRUE(Served([&] { return NQLPreview::Current() && NQLPreview::Current()->Loaded() && apptest::RemoteIdle(remote); }));
    NQLPreview* panel = NQLPreview::Current();
    EXPECT_EQ(panel->ShownKind(), QLatin1String("text"));
    EXPECT_EQ(panel->ShownText(), QString("on the server\nline two\n"));
    ASSERT_EQ(panel->Items().size(), 1);
    // The path is copied out now, as the panel is deleted before the folder is looked for.
    const QString copy = panel->Items().front();
    EXPECT_TRUE(copy.endsWith(QLatin1String("/remote notes.txt"))) << copy.toStdString();
    EXPECT_TRUE(QFileInfo::exists(copy));
    Shot(*panel, "preview-server-text.png");
    panel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).path())) << "the temporary copy's folder goes with the panel";

    // A folder on the server is not fetched.
    Select(remote, "sub");
    Space(*rightView);
    // Checked at once, without waiting, because a fetch would have locked the pane as soon as the
    // key was handled.
    EXPECT_FALSE(remote.Locked()) << "nothing was asked of the server";
    EXPECT_EQ(NQLPreview::Current(), nullptr);
}

TEST_F(PreviewWindow, TheArrowsMoveThroughTheSelectedItemsWhereverThePanelsFocusIs) {
    browser::NFileBrowser& local = *leftView->Outline()->Pane();
    // The first row replaces the selection and the next two are added to it, giving the panel
    // data.bin at 0, dot.png at 1 and notes.txt at 2.
    Select(local, "data.bin");
    for (const char* name : {"dot.png", "notes.txt"})
        local.selectionModel()->select(local.index(local.GetRowIndexNamed(name), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Space(*leftView);
    NQLPreview* panel = NQLPreview::Current();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->Items().size(), 3);
    ASSERT_TRUE(Served([&] { return panel->Loaded(); }));
    EXPECT_EQ(panel->CurrentIndex(), 0);
    // The picture's scroller and the text view hand the arrows to the panel.
    QWidget* scroller = panel->findChild<QScrollArea*>();
    QWidget* text = panel->findChild<QPlainTextEdit*>(QStringLiteral("previewText"));
    ASSERT_TRUE(scroller && text);
    struct SStep {
        QWidget* at;
        Qt::Key key;
        int index;
        const char* kind;
    };
    // The index runs 0, 1, 2, stays at 2 when Right is pressed on the last item, then goes back to
    // 1 and 0. The keys go to the inner views, which would otherwise scroll or move a cursor with
    // them.
    for (const SStep& step : {SStep{scroller, Qt::Key_Right, 1, "image"}, SStep{scroller, Qt::Key_Right, 2, "text"},
                              SStep{text, Qt::Key_Right, 2, "text"}, SStep{text, Qt::Key_Left, 1, "image"},
                              SStep{text, Qt::Key_Left, 0, "file"}}) {
        QTest::keyClick(step.at, step.key);
        // The next item loads after the key, so its kind is read only once that has ended.
        ASSERT_TRUE(Served([&] { return panel->Loaded(); }));
        EXPECT_EQ(panel->CurrentIndex(), step.index);
        EXPECT_EQ(panel->ShownKind(), QLatin1String(step.kind));
    }
    // The caption counts from one: index 0 reads as 1 of 3.
    EXPECT_TRUE(panel->Caption().endsWith(QStringLiteral("1 of 3"))) << panel->Caption().toStdString();
    Shot(*panel, "preview-panel-items.png");
}

}  // namespace
