// Waiting for a state that nothing signals (a runner's schedule, another process ending): the
// condition is asked again every `interval` until it holds or `timeout` passes. Tests that have a
// display or loopers to wait on use wait_for (headless.h) instead.
#pragma once

#include <chrono>
#include <thread>

#include "kit/support/support_defs.h"

namespace testing_support {

// True once `condition` holds; false when `timeout` (microseconds) passed first.
template <typename Condition>
bool poll_until(Condition&& condition, bigtime_t timeout,
                std::chrono::microseconds interval = std::chrono::microseconds(200)) {
    const bigtime_t deadline = system_time() + timeout;
    while (!condition()) {
        if (system_time() > deadline) return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace testing_support
