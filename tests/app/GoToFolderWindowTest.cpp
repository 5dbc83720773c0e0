// Go to folder (Ctrl+L) in the document window on the offscreen platform:
// in a local pane a name that is no folder keeps the sheet open with its
// message, typing clears it, and a folder below the pane's opens in the pane.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "PanesShown.h"
#include "DocumentServices.h"
#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "browser/NFileBrowser.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "seams/Strings.h"
#include "services/ui/NGoToFolder.h"
#include "window/GoToFolderCommand.h"
#include "support/WaitFor.h"

namespace {

// Drives the go-to-folder sheet from key press to changed pane, then checks the rule that turns an
// entry into a path without any window. The window test builds its document from the file-wide
// documentServices plus a store, clock and engine factory of its own. The answer to the sheet's OK
// button comes later, so the test pumps Qt events until the message or the pane's new path shows
// up. The second test calls GoToFolderCommand::LocalFolderOf directly on real folders in a
// temporary home.
apptest::DocumentServices documentServices;

// Pumps events until the window has a visible NGoToFolder below it or the wait runs out. The last
// lookup is returned as it stands: null means no sheet was found, while one that exists but never
// became visible still comes back non-null.
NGoToFolder* OpenSheet(QWidget& window) {
    NGoToFolder* sheet = nullptr;
    testsupport::WaitFor([&] {
        QApplication::processEvents();
        sheet = window.findChild<NGoToFolder*>();
        return sheet && sheet->isVisible();
    }, 5.0);
    return sheet;
}

TEST(GoToFolderWindow, AMissingFolderKeepsTheSheetOpenWithItsMessage) {
    // The platform plugin is picked when QApplication is constructed, so the variable has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    std::filesystem::create_directories(home.path() + "/projects/site");
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    DocumentWindow window(std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0));
    // The window lives on the stack. With this attribute set, closing it would make Qt delete an
    // object that did not come from new.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    ASSERT_TRUE(apptest::PanesShown(window));
    QApplication::setActiveWindow(&window);
    auto* left = window.findChild<browser::BrowserPaneView*>(QStringLiteral("leftPaneView"));
    ASSERT_NE(left, nullptr);
    browser::NFileBrowser& pane = *left->Outline()->Pane();
    // The relative entries below are resolved against this folder, so the pane has to start in the
    // temporary home.
    ASSERT_EQ(pane.CurrentDirSpec().path, home.path());

    left->Outline()->setFocus();
    QTest::keyClick(left->Outline(), Qt::Key_L, Qt::ControlModifier);
    NGoToFolder* sheet = OpenSheet(window);
    ASSERT_NE(sheet, nullptr) << "Ctrl+L opens the go-to-folder sheet";
    EXPECT_EQ(sheet->EntryField()->text(), QString::fromStdString(home.path())) << "prefilled with the pane's folder";

    // This stands for projects/nowhere under home. The setup made projects, so only the last part
    // is missing.
    sheet->EntryField()->setText(QStringLiteral("projects/nowhere"));
    sheet->ButtonPressed(seams::kSheetOK);
    // The folder is looked for on the pane's worker; the message comes with its answer.
    EXPECT_TRUE(testsupport::WaitFor([&] {
        QApplication::processEvents();
        return !sheet->Message().isEmpty();
    }, 5.0));
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";
    EXPECT_EQ(sheet->Message(), seams::DefaultStrings().Localized("MsgFoldNotFnd"));
    EXPECT_EQ(pane.CurrentDirSpec().path, home.path());
    const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    // mkpath also returns true when the folder is already there, so a repeated run passes.
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/go-to-folder-not-found.png")));

    // Key events make the field emit textEdited as well as textChanged; setText emits only the
    // latter.
    QTest::keyClicks(sheet->EntryField(), QStringLiteral("x"));
    EXPECT_TRUE(sheet->Message().isEmpty()) << "typing clears the message";
    sheet->EntryField()->setText(QStringLiteral("projects/site"));
    sheet->ButtonPressed(seams::kSheetOK);
    // The prefilled text checked further down is the pane's folder, so the test stops here if the
    // pane never arrives.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QApplication::processEvents();
        return pane.CurrentDirSpec().path == home.path() + "/projects/site";
    }, 5.0));

    // Go > Go to Folder opens the same sheet for the current pane.
    auto* item = window.findChild<QAction*>(QStringLiteral("goToFolderAction"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    sheet = OpenSheet(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->EntryField()->text(), QString::fromStdString(home.path() + "/projects/site"));
    sheet->ButtonPressed(seams::kSheetCancel);
    window.Document().SetWindowIsClosing();
}

TEST(GoToFolderWindow, EntriesNameFoldersAbsoluteRelativeOrUnderHome) {
    testsupport::TempHome home;
    std::filesystem::create_directories(home.path() + "/a/b");
    // The entry starting with ~ is expected to land in the temporary home, so HOME points there
    // first. qputenv acts on the whole process.
    qputenv("HOME", QByteArray::fromStdString(home.path()));
    const QString base = QString::fromStdString(home.path());
    EXPECT_EQ(window::GoToFolderCommand::LocalFolderOf(QStringLiteral("b"), base + "/a"), base + "/a/b");
    // An absolute entry does not depend on the base, and its trailing slash is dropped from the
    // result.
    EXPECT_EQ(window::GoToFolderCommand::LocalFolderOf(base + "/a/b/", base), base + "/a/b");
    EXPECT_EQ(window::GoToFolderCommand::LocalFolderOf(QStringLiteral("a/b/.."), base), base + "/a");
    // The base is / here, so a result under home can only come from expanding the ~.
    EXPECT_EQ(window::GoToFolderCommand::LocalFolderOf(QStringLiteral("~/a"), QStringLiteral("/")), base + "/a");
    // An empty result is the sign of failure, for a folder that does not exist as well as for a
    // null or blank entry.
    EXPECT_TRUE(window::GoToFolderCommand::LocalFolderOf(QStringLiteral("missing"), base).isEmpty());
    EXPECT_TRUE(window::GoToFolderCommand::LocalFolderOf(QString(), base).isEmpty());
    EXPECT_TRUE(window::GoToFolderCommand::LocalFolderOf(QStringLiteral("   "), base).isEmpty());
}

}  // namespace
