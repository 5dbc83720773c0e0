// The document window on the offscreen platform: the places of its two
// panes, its menu actions by name, the current pane handed to its document,
// and a picture of it.
#include "app/DocumentWindow.h"
#include "DocumentServices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "seams/DocumentPane.h"
#include "app/NDocument.h"
#include "seams/ManualScheduler.h"
#include "seams/ScriptedClientFactory.h"
#include "platform/UserDefaults.h"

namespace {

// What the document windows of these tests get from the program.
apptest::DocumentServices documentServices;

TEST(DocumentWindow, ShowsBothPanePlacesAndReachesEveryActionByName) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    testsupport::TempHome home;
    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    auto document = std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0);
    DocumentWindow window(std::move(document));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();

    EXPECT_TRUE(window.findChild<QFrame*>(QStringLiteral("leftPane")));
    EXPECT_TRUE(window.findChild<QFrame*>(QStringLiteral("rightPane")));
    for (const char* name : {"newWindowAction", "closeWindowAction", "quitAction"})
        EXPECT_TRUE(window.findChild<QAction*>(QString::fromLatin1(name))) << name;
    ASSERT_TRUE(window.Document().LeftBrowser());
    EXPECT_EQ(window.Document().LeftBrowser()->CurrentLocalFolder(), home.path());
    EXPECT_TRUE(window.Document().AllowNewConnection(nullptr));

    const QString folder = QStringLiteral(OSTREL_APP_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.grab().save(folder + QStringLiteral("/document-window.png")));
}

}  // namespace
