// The reachability light: the host part of an address, the look-up and
// route check, and the worker thread that answers on the main thread.
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "CoreApp.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include "addressbook/window/Reachability.h"
#include "support/WaitFor.h"

namespace {

TEST(Reachability, TheHostIsTestedWithoutSchemeAndPort) {
    struct Case {
        const char* address;
        const char* host;
    };
    for (const Case& c : {Case{"ftp://h:21", "h"}, Case{"h", "h"}, Case{"h:2121", "h"},
                          Case{"sftp://files.example/pub", "files.example"}, Case{"[::1]:21", "::1"},
                          Case{"ftp://[fe80::1]/", "fe80::1"}, Case{"", ""}})
        EXPECT_EQ(ReachabilityHost(c.address), c.host) << c.address;
}

TEST(Reachability, LocalhostIsReachableEmptyAndInvalidNamesAreNot) {
    EXPECT_TRUE(HostReachable("localhost"));
    EXPECT_TRUE(HostReachable("127.0.0.1"));
    EXPECT_FALSE(HostReachable(""));
    EXPECT_FALSE(HostReachable("x.invalid"));
    EXPECT_FALSE(HostReachable("X.INVALID."));
}

TEST(Reachability, TheCheckRunsOnAWorkerAndAnswersOnTheMainThread) {
    App();
    // Shared with the workers, which may still run after the test ends.
    auto checkedOn = std::make_shared<std::atomic<std::thread::id>>();
    ReachabilityChecker checker(nullptr, [checkedOn](const std::string& host) {
        checkedOn->store(std::this_thread::get_id());
        return HostReachable(host);
    });
    std::vector<std::pair<QString, QString>> lights;
    QObject::connect(&checker, &ReachabilityChecker::lightChanged, [&](const QString& image, const QString& tip) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        lights.emplace_back(image, tip);
    });
    checker.TestReachability("ftp://localhost:21");
    EXPECT_TRUE(lights.empty()) << "nothing answers before the event loop runs";
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return !lights.empty();
    }));
    EXPECT_NE(checkedOn->load(), std::this_thread::get_id());
    EXPECT_EQ(lights.back(), (std::pair<QString, QString>{"greendot", "AccSrvOK"}));

    // An empty address answers at once, red, without a worker.
    checker.TestReachability("");
    EXPECT_EQ(lights.back(), (std::pair<QString, QString>{"reddot", "CantAccSrv"}));

    // A newer check wins over an older one still running.
    checker.TestReachability("localhost");
    checker.TestReachability("x.invalid");
    const std::size_t before = lights.size();
    ASSERT_TRUE(testsupport::WaitFor([&] {
        QCoreApplication::processEvents();
        return lights.size() > before;
    }));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(lights.size(), before + 1);
    EXPECT_EQ(lights.back().first, "reddot");
}

}  // namespace
