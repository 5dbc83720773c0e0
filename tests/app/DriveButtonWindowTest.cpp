// The drive button of the document window on the offscreen platform: hidden
// beside a local pane, titled with the drive a DOS server's folder names, its
// click opens the drive sheet, and a window that closes ends the sheet with it.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "DocumentServices.h"
#include "TempHome.h"
#include "app/DocumentPanes.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "browser/NFileBrowser.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "support/WaitFor.h"
#include "window/MainWndFtp.h"

namespace {

apptest::DocumentServices documentServices;

QDialog* ShownSheet(QWidget& window) {
    QDialog* shown = nullptr;
    testsupport::WaitFor([&] {
        QApplication::processEvents();
        for (QDialog* sheet : window.findChildren<QDialog*>())
            if (sheet->isVisible()) shown = sheet;
        return shown != nullptr;
    }, 5.0);
    return shown;
}

TEST(DriveButtonWindow, ShowsTheServersDriveOpensTheDriveSheetAndEndsItWithTheWindow) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    auto window = std::make_unique<DocumentWindow>(
        std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(1280, 800);
    window->show();
    auto* drive = window->findChild<QToolButton*>(QStringLiteral("rightDriveButton"));
    ASSERT_NE(drive, nullptr);
    EXPECT_FALSE(drive->isVisible()) << "a local pane has no drive";

    // The right pane as a DOS server's folder leaves it.
    browser::NFileBrowser& pane = window->Panes().Right();
    std::shared_ptr<ZIziClient> client = engines.makeClient(kProtocolFTP);
    seams::ScriptedClientFactory::SetConnected(*client, true);
    pane.SetType(browser::kPaneRemote);
    pane.SetFtp(client);
    window->Panes().Layer().EnableDosDrive(&pane, QStringLiteral("C"));
    // Both sides shown, as a window connected from a URL opens.
    auto* split = window->findChild<QSplitter*>();
    ASSERT_NE(split, nullptr);
    split->setSizes({640, 640});
    QApplication::processEvents();
    ASSERT_TRUE(drive->isVisible());
    EXPECT_EQ(drive->text(), QStringLiteral("C"));
    const QString shots = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(window->grab().save(shots + QStringLiteral("/drive-button.png")));

    QTest::mouseClick(drive, Qt::LeftButton);
    QPointer<QDialog> sheet = ShownSheet(*window);
    ASSERT_TRUE(sheet) << "the drive button opens the drive sheet";
    auto* entry = sheet->findChild<QLineEdit*>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("C"));
    EXPECT_TRUE(sheet->grab().save(shots + QStringLiteral("/drive-sheet.png")));

    seams::ScriptedClientFactory::SetConnected(*client, false);
    window->Document().SetWindowIsClosing();
    window.reset();
    QApplication::processEvents();
    EXPECT_FALSE(sheet) << "the sheet goes with its window";
}

}  // namespace
