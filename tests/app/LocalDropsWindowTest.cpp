// Local files dropped onto a local pane of the document window, offscreen:
// from another program (a text/uri-list) into the folder the pane shows or
// onto one of its folder rows, through the pane's local copier; back into
// their own folder nothing happens.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PanesShown.h"
#include "DocumentServices.h"
#include "ServedWindow.h"
#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"

namespace {

// Plays a drag from another program by sending Qt's drag events by hand to the outline's viewport,
// then follows the copy through to the bytes on disk. DropOn sends the events and reports whether
// the drop was taken. The copy need not be finished by then, so ServeUntil, given the test's
// manual clock, waits for a condition on the pane or the disk. Before each further drop the test
// also waits until the pane is no longer locked.
apptest::DocumentServices documentServices;

// A file that cannot be opened reads as an empty string, so the comparison with the expected text
// fails.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Keeps the order of a real drag: enter, move, drop. A refused move ends it with false before a
// drop is sent. Copy and move are both offered with no modifier held, which leaves the choice of
// action to the outline. The point is in viewport coordinates, since the events go to the
// viewport.
bool DropOn(browser::NBrowserOutline& onto, QMimeData& data, QPoint point) {
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto.viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto.viewport(), &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(onto.viewport(), &drop);
    return drop.isAccepted();
}

TEST(LocalDropsWindow, FilesFromAnotherProgramAreCopiedIntoTheFolderOrTheFolderRow) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    // The source lies in a subfolder of home, so dropping it into home itself is not a drop back
    // into its own folder.
    const std::string outside = home.path() + "/Desktop";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(home.path() + "/inbox");
    std::ofstream(outside + "/dropped.txt") << "dropped in\n";
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    DocumentWindow window(std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));
    auto* left = window.findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    ASSERT_NE(left, nullptr);
    browser::NFileBrowser& pane = *left->Outline()->Pane();
    ASSERT_EQ(pane.CurrentDirSpec().path, home.path());
    browser::NBrowserOutline& outline = *left->Outline();
    auto served = [&](const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, 30.0); };

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(outside + "/dropped.txt"))});
    // Four pixels above the viewport's bottom edge, meant to lie under the last row so that the
    // drop goes to the shown folder and not to a folder row.
    const QPoint below(outline.viewport()->width() / 2, outline.viewport()->height() - 4);
    ASSERT_TRUE(DropOn(outline, data, below));
    // No copy in progress is also true before one has begun, so the new row has to be there as
    // well.
    ASSERT_TRUE(served([&] { return !pane.LocalCopyInProgress() && pane.GetRowNamed(QStringLiteral("dropped.txt")); }));
    EXPECT_EQ(ReadAll(home.path() + "/dropped.txt"), "dropped in\n");
    EXPECT_TRUE(std::filesystem::exists(outside + "/dropped.txt")) << "a copy leaves the original";

    ASSERT_TRUE(served([&] { return !pane.Locked(); }));
    // The rectangle is read only now, because the row added for dropped.txt may have moved the
    // others.
    const QRect inbox = outline.visualRect(pane.IndexOfRow(pane.GetRowNamed(QStringLiteral("inbox"))));
    ASSERT_TRUE(inbox.isValid());
    ASSERT_TRUE(DropOn(outline, data, inbox.center()));
    // The pane still shows home, so the file's arrival in inbox is looked for on disk.
    ASSERT_TRUE(served([&] { return !pane.LocalCopyInProgress() && std::filesystem::exists(home.path() + "/inbox/dropped.txt"); }));
    EXPECT_EQ(ReadAll(home.path() + "/inbox/dropped.txt"), "dropped in\n");

    // The pane's own file back into its folder: refused.
    ASSERT_TRUE(served([&] { return !pane.Locked(); }));
    // This is the copy the first drop made, which now lies directly in the shown folder.
    QMimeData back;
    back.setUrls({QUrl::fromLocalFile(QString::fromStdString(home.path() + "/dropped.txt"))});
    EXPECT_FALSE(DropOn(outline, back, below));
    window.Document().SetWindowIsClosing();
}

}  // namespace
