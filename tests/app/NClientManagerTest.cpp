// The engine pool: which lease gets which engine, who may give one back, when
// idle engines go, and that dropping an aborting engine never blocks.
#include "app/NClientManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/EngineClientFactory.h"
#include "seams/ManualScheduler.h"
#include "seams/ScriptedClientFactory.h"
#include "core/ServerInfo.h"
#include "engine/FtpClient.h"
#include "support/WaitFor.h"

namespace {

using namespace std::chrono_literals;

CServerInfo Record(const char* addr, const char* user, std::int16_t protocol = kProtocolFTP) {
    CServerInfo record;
    record.addr = addr;
    record.user = user;
    record.protocol = protocol;
    return record;
}

struct Pool : ::testing::Test {
    seams::ManualScheduler clock;
    seams::ScriptedClientFactory factory;
    NClientManager pool{clock, factory};
    int taskA = 0;
    int taskB = 0;
};

TEST_F(Pool, AGivenBackEngineServesTheNextTaskForTheSameServer) {
    NClient* first = pool.RetainClient(Record("h", "u"), &taskA);
    pool.ReleaseClient(first, &taskA);
    NClient* second = pool.RetainClient(Record("h", "u"), &taskB);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->iOwner(), &taskB);
    EXPECT_EQ(pool.Count(), 1u);
}

TEST_F(Pool, TasksAtTheSameTimeGetEnginesOfTheirOwn) {
    NClient* first = pool.RetainClient(Record("h", "u"), &taskA);
    NClient* second = pool.RetainClient(Record("h", "u"), &taskB);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->ContainsSameFTP(second));
}

struct MatchCase {
    const char* name;
    CServerInfo leased;
    CServerInfo asked;
    bool shared;
};

TEST_F(Pool, AFreeEngineIsReusedOnlyForTheSameHostPortProtocolAndUser) {
    CServerInfo otherPassword = Record("h", "u");
    otherPassword.pass = "different";
    const MatchCase cases[] = {
        {"same server", Record("h", "u"), Record("h", "u"), true},
        {"password is not compared", Record("h", "u"), otherPassword, true},
        {"other user", Record("h", "u"), Record("h", "v"), false},
        {"user differs in case", Record("h", "u"), Record("h", "U"), false},
        {"other host", Record("h", "u"), Record("g", "u"), false},
        {"SFTP task never gets the FTP engine", Record("h", "u"), Record("h", "u", kProtocolSFTP), false},
        {"TLS task never gets the plain engine", Record("h", "u"), Record("h", "u", kProtocolFTPS), false},
        {"other port", Record("h", "u"), Record("h:2121", "u"), false},
        {"the usual port written out", Record("h", "u"), Record("h:21", "u"), true},
        {"SFTP's usual port is not FTP's", Record("h:21", "u", kProtocolSFTP),
         Record("h", "u", kProtocolSFTP), false},
    };
    for (const auto& c : cases) {
        seams::ManualScheduler scheduler;
        seams::ScriptedClientFactory engines;
        NClientManager own(scheduler, engines);
        NClient* first = own.RetainClient(c.leased, &taskA);
        own.ReleaseClient(first, &taskA);
        NClient* second = own.RetainClient(c.asked, &taskB);
        EXPECT_EQ(second == first, c.shared) << c.name;
        EXPECT_EQ(engines.askedFor().back(), c.shared ? c.leased.protocol : c.asked.protocol) << c.name;
    }
}

TEST_F(Pool, OnlyTheLeasingOwnerCanGiveAnEngineBack) {
    NClient* leased = pool.RetainClient(Record("h", "u"), &taskA);
    pool.ReleaseClient(leased, &taskB);
    EXPECT_EQ(leased->iOwner(), &taskA);
    EXPECT_FALSE(leased->iReleaseTime());
    EXPECT_NE(pool.RetainClient(Record("h", "u"), &taskB), leased);
    pool.ReleaseClient(nullptr, &taskA);  // ignored
}

TEST_F(Pool, TheSweepFreesEnginesIdleForMoreThan360Seconds) {
    NClient* early = pool.RetainClient(Record("early", "u"), &taskA);
    NClient* late = pool.RetainClient(Record("late", "u"), &taskB);
    int neverLeasedAgain = 0;
    pool.RetainClient(Record("never", "u"), &neverLeasedAgain);  // never given back
    clock.advance(59s);
    pool.ReleaseClient(early, &taskA);  // 361 s before the sweep at 420 s
    clock.advance(2s);
    pool.ReleaseClient(late, &taskB);   // 359 s before it
    clock.advance(359s);                // sweeps ran at 60 s, ..., 420 s
    EXPECT_EQ(pool.Count(), 2u);
    EXPECT_EQ(pool.RetainClient(Record("late", "u"), &taskA), late) << "359 s idle is kept";
    clock.advance(10min);
    EXPECT_EQ(pool.Count(), 2u) << "leased entries and those never given back stay";
}

TEST_F(Pool, DroppingAnAbortingEngineReturnsAtOnceAndFreesItAfterTheAbort) {
    NClient* entry = pool.RetainClient(Record("h", "u"), &taskA);
    std::weak_ptr<ZIziClient> engine = entry->Engine();
    auto abortFlag = entry->AbortFlag();  // what the abort thread holds
    entry->setIAborting(true);
    pool.DeallocClient(entry);
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_FALSE(engine.expired()) << "kept while the abort runs";
    abortFlag->store(false);
    EXPECT_TRUE(testsupport::WaitFor([&] { return engine.expired(); }));
}

// The engine says goodbye to its server on the closer's thread, never the pool's.
TEST_F(Pool, DroppingAnIdleEngineFreesItOnTheClosersThread) {
    NClient* entry = pool.RetainClient(Record("h", "u"), &taskA);
    std::weak_ptr<ZIziClient> engine = entry->Engine();
    NClient* other = pool.RetainClient(Record("h", "u"), &taskB);
    pool.DeallocClient(entry);
    EXPECT_TRUE(testsupport::WaitFor([&] { return engine.expired(); }));
    EXPECT_EQ(pool.Count(), 1u);
    EXPECT_EQ(pool.RetainClient(Record("x", "u"), &taskA) == other, false);
}

TEST(ClientFactory, CodesWithoutAnEngineOfTheirOwnGetAPlainFtpEngine) {
    EngineClientFactory factory;
    for (std::int16_t code : {0, 3, 5, 9, 13, 99}) {
        auto client = factory.makeClient(code);
        ASSERT_TRUE(client) << code;
        EXPECT_FALSE(client->TlsOn()) << code;
        EXPECT_EQ(client->ClientType(), 0) << code;
    }
    EXPECT_TRUE(factory.makeClient(kProtocolFTPS)->TlsOn());
    bool asked = false;
    factory.registerEngine(kProtocolSFTP, [&asked] {
        asked = true;
        return std::make_shared<ZIziClient>();
    });
    EXPECT_TRUE(factory.makeClient(kProtocolSFTP));
    EXPECT_TRUE(asked);
}

}  // namespace
