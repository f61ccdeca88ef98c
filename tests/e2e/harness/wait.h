// Waiting on a condition with a time-out: the only way the end-to-end tests synchronise with
// the programs and the X server they drive.
#pragma once

#include <chrono>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;

// Polls `condition` until it holds or `timeout` passes; true when it held.
template <typename Condition>
bool WaitFor(Condition&& condition, std::chrono::milliseconds timeout = 10s,
             std::chrono::milliseconds interval = 20ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace e2e
