// Polls a condition until it holds or a generous deadline passes. Tests wait
// with this instead of sleeping a fixed time, so a loaded machine only makes
// them slower, never wrong.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testsupport {

inline constexpr double kGenerousSeconds = 5.0;

inline bool WaitFor(const std::function<bool()>& condition, double seconds = kGenerousSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testsupport
