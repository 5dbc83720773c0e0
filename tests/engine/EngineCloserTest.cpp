// Closing an engine never waits on the caller's thread: a server that never
// answers QUIT keeps only the closing's own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "core/CmdParam.h"
#include "engine/EngineCloser.h"
#include "engine/FtpClient.h"
#include "engine/FtpSession.h"
#include "support/ScriptedFtpPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// A server that greets, takes QUIT and then says nothing for a long while.
struct SilentQuitServer {
    SilentQuitServer() {
        peer.Send("220 ready").Expect("QUIT").Delay(Millis(3000)).Close();
        peer.Start();
    }
    // A client connected to it, idle.
    std::shared_ptr<ZIziClient> Connected() {
        auto client = std::make_shared<CFtpSession>();
        const std::string address = "127.0.0.1:" + std::to_string(peer.Port());
        CCmdParam texts(address.c_str(), "");
        EXPECT_TRUE(client->PrepareCommand(cmdConnect, &texts));
        EXPECT_TRUE(client->Connect(-1)) << peer.Report();
        return client;
    }
    ScriptedFtpPeer peer;
};

TEST(EngineCloser, ClosingAnEngineWhoseServerIgnoresQuitReturnsAtOnceAndQuitStillGoesOut) {
    SilentQuitServer server;
    std::shared_ptr<ZIziClient> client = server.Connected();
    ASSERT_TRUE(client->Connected().Get());
    const auto start = Clock::now();
    engineclose::CloseAndFree(std::move(client));
    const auto spent = std::chrono::duration_cast<Millis>(Clock::now() - start);
    EXPECT_LT(spent.count(), 50);
    EXPECT_TRUE(engineclose::WaitForAll(Millis(10000)));
    EXPECT_EQ(engineclose::Pending(), 0);
    EXPECT_TRUE(server.peer.Finish()) << server.peer.Report();
}

TEST(EngineCloser, ADisconnectLeavesTheEngineToItsOwnerAndEndsItsConnection) {
    SilentQuitServer server;
    std::shared_ptr<ZIziClient> client = server.Connected();
    const auto start = Clock::now();
    engineclose::Disconnect(client);
    EXPECT_LT(std::chrono::duration_cast<Millis>(Clock::now() - start).count(), 50);
    EXPECT_TRUE(engineclose::WaitForAll(Millis(10000)));
    EXPECT_FALSE(client->Connected().Get());
    EXPECT_EQ(client.use_count(), 1);
    EXPECT_TRUE(server.peer.Finish()) << server.peer.Report();
}

}  // namespace
