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
    ReachabilityChecker checker(nullptr, [checkedOn](const std::string& host, std::stop_token stop) {
        checkedOn->store(std::this_thread::get_id());
        return HostReachable(host, stop);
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

// However often the address is tested, one check runs at a time and only
// the newest waiting one follows it; a checker that goes away stops its
// check and leaves no thread behind.
TEST(Reachability, AtMostOneCheckRunsAndNoneOutlivesItsChecker) {
    App();
    struct Counts {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        std::atomic<int> started{0};
        std::atomic<bool> release{false};
        std::string last;  // written by the worker, read after it has ended
    };
    auto counts = std::make_shared<Counts>();
    std::vector<QString> lights;
    {
        ReachabilityChecker checker(nullptr, [counts](const std::string& host, std::stop_token stop) {
            const int now = ++counts->running;
            counts->most = std::max(counts->most.load(), now);
            ++counts->started;
            counts->last = host;
            while (!stop.stop_requested() && !counts->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --counts->running;
            return true;
        });
        QObject::connect(&checker, &ReachabilityChecker::lightChanged,
                         [&](const QString& image, const QString&) { lights.push_back(image); });
        for (int i = 0; i < 5; ++i) checker.TestReachability(QString("host%1.example").arg(i));
        ASSERT_TRUE(testsupport::WaitFor([&] { return counts->started == 1; }));
        counts->release = true;
        ASSERT_TRUE(testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return !lights.empty() && !checker.IsChecking();
        }));
        EXPECT_EQ(counts->started, 2) << "the first, then only the newest of the waiting ones";
        EXPECT_EQ(counts->last, "host4.example");
        EXPECT_EQ(counts->most, 1);
        EXPECT_EQ(lights.size(), 1u) << "only the newest check answers";

        counts->release = false;
        checker.TestReachability("slow.example");
        ASSERT_TRUE(testsupport::WaitFor([&] { return counts->running == 1; }));
    }
    EXPECT_EQ(counts->running, 0) << "the checker's end stopped its check and waited for it";
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(lights.size(), 1u);
}

}  // namespace
