// The window's right pane on the engine: when the window closes, a connected
// pane's engine says QUIT to the server before the connection goes.
#include "app/RemotePaneHost.h"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

#include <gtest/gtest.h>

#include "TempHome.h"
#include "seams/FakeSettings.h"
#include "seams/ManualScheduler.h"
#include "seams/ScriptedClientFactory.h"
#include "core/MacFS.h"
#include "engine/FtpClient.h"
#include "platform/RunLoop.h"
#include "support/ScriptedFtpPeer.h"
#include "support/WaitFor.h"
#include "window/MainWndFtp.h"

namespace {

TEST(RemotePaneHost, ClosingTheWindowSendsQuit) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    MakeSharedTextConverters();
    testsupport::TempHome home;

    // The log-in is refused, so the pane stays connected with its sheet up
    // and no command running when the window closes.
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("USER joe").Send("331 password please").Expect("PASS wrong").Send("530 no");
    peer.Expect("QUIT").Send("221 bye").ExpectClosed();
    peer.Start();

    QMainWindow window;
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    seams::FakeSettings settings;
    RemotePaneHost host(&window, window.statusBar(), clock, engines, settings, home.path());
    window.setCentralWidget(host.View());
    window.show();

    CServerInfo record;
    record.addr = ("127.0.0.1:" + std::to_string(peer.Port())).c_str();
    record.user = "joe";
    record.pass = "wrong";
    host.Connect(record, window::kConnectAddressBook);
    auto served = [](const std::function<bool()>& done) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return plat::RunLoop::Current().RunUntil(done, 0.005);
        }, 10);
    };
    ASSERT_TRUE(served([&] {
        return host.Pane().Ftp() && host.Pane().AsyncCommand() == 0 && host.Pane().Ftp()->CurrentCommand() == cmdNone &&
               !engines.askedFor().empty() && host.Pane().Ftp()->fError != FtpNoErr;
    }));
    EXPECT_TRUE(host.Pane().ClientConnected());
    host.WindowWillClose();
    EXPECT_PEER_OK(peer);
    EXPECT_FALSE(host.Pane().ClientConnected());
}

}  // namespace
