// Qt's event loop for tests without a display: the application object made
// once per process, and waits that serve the loop until a condition holds or
// a generous bound passes (never a fixed sleep).
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace testsupport {

inline constexpr double kGenerousEventSeconds = 30.0;
// How often the condition is looked at while the loop sleeps.
inline constexpr int kEventLookIntervalMs = 5;

inline void EnsureCoreApplication() {
    static int argc = 1;
    static char name[] = "test_addressbook";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

inline bool ServeEventsUntil(const std::function<bool()>& condition, double seconds = kGenerousEventSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QEventLoop loop;
        QTimer::singleShot(kEventLookIntervalMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace testsupport
