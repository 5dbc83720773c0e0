// The window's panes as the program builds them: closing a window whose
// pane is connected says QUIT to the server, and a server that never answers
// it costs the window's thread next to nothing.
#include "app/DocumentPanes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>

#include "DocumentServices.h"
#include "TempHome.h"
#include "app/DocumentWindow.h"
#include "app/NDocument.h"
#include "core/MacFS.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "seams/ManualScheduler.h"
#include "support/ScriptedClientFactory.h"
#include "support/ScriptedFtpPeer.h"
#include "support/WaitFor.h"
#include "window/MainWndFtp.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(DocumentPanes, ClosingAWindowWhoseServerNeverAnswersQuitTakesUnder50MillisecondsAndStillSaysQuit) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    MakeSharedTextConverters();
    testsupport::TempHome home;

    // The log-in is refused, so the pane stays connected with its sheet up and
    // no command running when the window closes; QUIT then gets no answer.
    ScriptedFtpPeer peer;
    peer.Send("220 ready").Expect("USER joe").Send("331 password please").Expect("PASS wrong").Send("530 no");
    peer.Expect("QUIT").Delay(std::chrono::milliseconds(3000)).Close();
    peer.Start();

    plat::UserDefaults store(home.defaultsFile());
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory engines;
    apptest::DocumentServices services;
    auto* window = new DocumentWindow(std::make_unique<NDocument>(services.Environment(store, clock, engines), false, 0));
    window->show();

    CServerInfo record;
    record.addr = ("127.0.0.1:" + std::to_string(peer.Port())).c_str();
    record.user = "joe";
    record.pass = "wrong";
    NDocument& document = window->Document();
    document.ConnectFtpClient(document.GetBrowserForConnectFromAB(), record, window::kConnectAddressBook);
    browser::NFileBrowser& pane = window->Panes().Right();
    auto served = [](const std::function<bool()>& done) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return plat::RunLoop::Current().RunUntil(done, 0.005);
        }, 10);
    };
    ASSERT_TRUE(served([&] {
        return pane.Ftp() && pane.AsyncCommand() == 0 && pane.Ftp()->CommandFinished() && !engines.askedFor().empty() &&
               pane.Ftp()->fError != FtpNoErr;
    }));
    ASSERT_TRUE(pane.ClientConnected());

    const auto start = Clock::now();
    window->close();
    const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    RecordProperty("mainThreadMicroseconds", static_cast<int>(spent.count()));
    EXPECT_LT(spent.count(), 50000) << "closing the window waited for the server";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_TRUE(engineclose::WaitForAll(std::chrono::seconds(10)));
    EXPECT_PEER_OK(peer);
}

}  // namespace
