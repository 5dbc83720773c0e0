// Helpers of the offscreen window tests against the real test servers: an
// engine factory of plain FTP clients, the loop that serves the window (the
// manual clock, Qt's events and the engine's run loop) until a condition
// holds, and the record of a test server.
#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "seams/ClientFactory.h"
#include "seams/ManualScheduler.h"
#include "browser/NFileBrowser.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "platform/RunLoop.h"
#include "support/TestServers.h"
#include "support/WaitFor.h"

namespace apptest {

class PlainFtpFactory final : public seams::ClientFactory {
public:
    std::shared_ptr<ZIziClient> makeClient(std::int16_t) override { return std::make_shared<CFtpSession>(); }
};

// Serves the window until `done` holds or `seconds` pass; the manual clock
// moves 5 ms per turn so the window's delays come due.
inline bool ServeUntil(seams::ManualScheduler& clock, const std::function<bool()>& done, double seconds) {
    return testsupport::WaitFor([&] {
        clock.advance(std::chrono::milliseconds(5));
        QCoreApplication::processEvents();
        return plat::RunLoop::Current().RunUntil(done, 0.005);
    }, seconds);
}

// A remote pane that is connected and runs no command.
inline bool RemoteIdle(const browser::NFileBrowser& remote) {
    return remote.Type() == browser::kPaneRemote && remote.ClientConnected() && remote.AsyncCommand() == 0 &&
           !remote.Locked();
}

inline CServerInfo RecordOf(const testsupport::TestServer& server) {
    CServerInfo record;
    record.addr = (server.host + ":" + std::to_string(server.port)).c_str();
    record.user = server.user.c_str();
    record.pass = server.password.c_str();
    return record;
}

}  // namespace apptest
