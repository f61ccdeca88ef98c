#include "tests/support/headless.h"

#include <chrono>
#include <thread>

#include "kit/app/looper.h"

namespace testing_support {

kit::HeadlessDisplay& headless_display() { return kit::Display::InstallHeadless(); }

bool wait_until_idle(std::initializer_list<BLooper*> loopers, bigtime_t timeout) {
    bigtime_t deadline = system_time() + timeout;
    kit::HeadlessDisplay& display = headless_display();
    // Work moves back and forth (a window's reply to an event may cause another event), so a few
    // rounds are needed before everything stays quiet.
    for (int round = 0; round < 3; round++) {
        if (!display.WaitUntilIdle(std::max<bigtime_t>(0, deadline - system_time())))
            return false;
        for (BLooper* looper : loopers) {
            if (!looper->_WaitUntilIdle(std::max<bigtime_t>(0, deadline - system_time())))
                return false;
        }
    }
    return display.WaitUntilIdle(std::max<bigtime_t>(0, deadline - system_time()));
}

bool wait_for(const std::function<bool()>& condition, std::initializer_list<BLooper*> loopers,
              bigtime_t timeout) {
    bigtime_t deadline = system_time() + timeout;
    while (true) {
        if (condition()) return true;
        bigtime_t left = deadline - system_time();
        if (left <= 0) return false;
        (void)wait_until_idle(loopers, std::min<bigtime_t>(left, 100000));
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool wait_until_shown(const char* title, bool shown, bigtime_t timeout) {
    return wait_for(
        [&] {
            kit::HeadlessDisplay::WindowInfo info;
            return headless_display().FindWindow(title, &info) && info.shown == shown;
        },
        {}, timeout);
}

void HeadlessTest::SetUp() { headless_display().Reset(); }

}  // namespace testing_support
