// The whole window against the test vsftpd on the offscreen platform: a
// connection the shell asks for with a folder (a URL's path) enters that
// folder after the log-in, and one naming a file lists its folder with the
// file selected.
#include <QApplication>

#include <gtest/gtest.h>

#include "ServedWindow.h"
#include "TempHome.h"
#include "seams/DocumentPane.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "seams/ClientFactory.h"
#include "seams/ManualScheduler.h"
#include "browser/NFileBrowser.h"
#include "browser/NFileBrowserRow.h"
#include "browser/ui/BrowserPaneView.h"
#include "browser/ui/NBrowserOutline.h"
#include "core/MacFS.h"
#include "engine/FtpClient.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "support/ServerFolder.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"
#include "window/MainWndFtp.h"
#include "DocumentServices.h"

namespace {

// What the document windows of these tests get from the program.
apptest::DocumentServices documentServices;

constexpr double kServerSeconds = 60.0;

TEST(ShellFolderServers, TheAskedFolderIsEnteredAndTheAskedFileSelected) {
    OSTREL_REQUIRE_SERVER("vsftpd");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    MakeSharedTextConverters();
    testsupport::TempHome home;
    const testsupport::TestServer server = *testsupport::FindTestServer("vsftpd");
    testsupport::ServerFolder folder(server, "shellfolder");
    ASSERT_TRUE(folder.ok()) << folder.error();
    for (const char* name : {"first.txt", "picked.txt", "last.txt"}) ASSERT_TRUE(folder.writeFile(name, name));

    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    apptest::PlainFtpFactory engines;
    auto* window = new DocumentWindow(std::make_unique<NDocument>(documentServices.Environment(store, clock, engines), false, 0));
    window->show();
    auto* right = window->findChild<browser::BrowserPaneView*>(QStringLiteral("rightPaneView"));
    ASSERT_NE(right, nullptr);
    browser::NFileBrowser& remote = *right->Outline()->Pane();
    auto served = [&](const std::function<bool()>& done) { return apptest::ServeUntil(clock, done, kServerSeconds); };
    auto idle = [&] { return apptest::RemoteIdle(remote); };

    const CServerInfo record = apptest::RecordOf(server);
    // As the shell does (with the address-book connect type) for "ftp://host/<folder>/picked.txt": the folder to enter and the name to select.
    DocumentPane* asked = window->Document().GetBrowserForConnectFromAB();
    ASSERT_NE(asked, nullptr);
    asked->SetChangeDirAfterLogin(QString::fromStdString(folder.remote()));
    asked->SelectAfterLogin(QStringLiteral("picked.txt"));
    window->Document().ConnectFtpClient(asked, record, window::kConnectAddressBook);
    ASSERT_TRUE(served([&] { return idle() && remote.GetRowNamed(QStringLiteral("picked.txt")); }))
        << "the pane lists " << remote.RemotePath().toStdString();
    EXPECT_EQ(remote.RemotePath().toStdString(), folder.remote());
    ASSERT_TRUE(served([&] { return remote.SelectedRow() != nullptr; }));
    EXPECT_EQ(remote.SelectedRow(), remote.GetRowNamed(QStringLiteral("picked.txt")));

    window->Document().SetWindowIsClosing();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
