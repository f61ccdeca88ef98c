// Test helpers for GUI tests: the headless display installed for the test process, and waits
// that end when a condition holds or a bounded time-out passes (never a fixed sleep).
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "kit/app/messenger.h"
#include "kit/display/headless/headless_display.h"

class BLooper;
class BWindow;

namespace testing_support {

// Long enough for a loaded machine under a sanitizer, short enough to fail a test that hangs.
constexpr bigtime_t kWaitTimeout = 10000000;

// The process's headless display (installed on first use) in its starting state.
kit::HeadlessDisplay& headless_display();

// True once `condition` holds; false after `timeout`. The condition is tried again each time
// the display and the given loopers have gone quiet, and every millisecond meanwhile.
bool wait_for(const std::function<bool()>& condition, std::initializer_list<BLooper*> loopers = {},
              bigtime_t timeout = kWaitTimeout);

// Until the display has handed out every event, and each looper has worked through its queue,
// with no new work appearing in between.
bool wait_until_idle(std::initializer_list<BLooper*> loopers, bigtime_t timeout = kWaitTimeout);
// The same for loopers named by messenger, which may go at any time: one that is gone counts as
// idle.
bool wait_until_idle(const std::vector<BMessenger>& loopers, bigtime_t timeout = kWaitTimeout);

// Messengers to this process's running windows titled `title`, oldest first (for waiting on
// windows that the code under test made and keeps to itself).
std::vector<BMessenger> windows_titled(const char* title);

// Until the display shows (or no longer shows) the window of that title.
bool wait_until_shown(const char* title, bool shown = true, bigtime_t timeout = kWaitTimeout);

// A fixture whose tests run against the headless display, reset before each test.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    kit::HeadlessDisplay& display() { return headless_display(); }
};

}  // namespace testing_support
