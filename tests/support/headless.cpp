#include "tests/support/headless.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "kit/app/handler_table.h"
#include "kit/app/looper.h"
#include "kit/app/looper_port.h"
#include "kit/interface/window.h"

using kit::HandlerTable;
using kit::LooperPort;

namespace testing_support {

kit::HeadlessDisplay& headless_display() { return kit::Display::InstallHeadless(); }

namespace {

// Work moves back and forth (a window's reply to an event may cause another event, a looper's
// message to another looper a reply), so a few rounds are needed before everything stays quiet.
// `looper_idle(i, left)` waits for the i-th looper.
template <typename LooperIdle>
bool wait_in_rounds(size_t count, bigtime_t timeout, LooperIdle looper_idle) {
    const bigtime_t deadline = system_time() + timeout;
    auto left = [&] { return std::max<bigtime_t>(0, deadline - system_time()); };
    kit::HeadlessDisplay& display = headless_display();
    for (int round = 0; round < 3; round++) {
        if (!display.WaitUntilIdle(left())) return false;
        for (size_t i = 0; i < count; i++) {
            if (!looper_idle(i, left())) return false;
        }
    }
    return display.WaitUntilIdle(left());
}

}  // namespace

bool wait_until_idle(std::initializer_list<BLooper*> loopers, bigtime_t timeout) {
    return wait_in_rounds(loopers.size(), timeout, [&](size_t i, bigtime_t left) {
        return loopers.begin()[i]->_WaitUntilIdle(left);
    });
}

bool wait_until_idle(const std::vector<BMessenger>& loopers, bigtime_t timeout) {
    return wait_in_rounds(loopers.size(), timeout, [&](size_t i, bigtime_t left) {
        // The port, unlike the looper, outlives a quit while this thread waits on it.
        std::shared_ptr<LooperPort> port;
        if (HandlerTable::Default().Resolve(loopers[i]._LooperToken(), BMessenger::kPreferredToken,
                                            &port) != B_OK)
            return true;
        return port->WaitUntilIdle(left) || !port->IsAccepting();
    });
}

std::vector<BMessenger> windows_titled(const char* title) {
    std::vector<BMessenger> windows;
    for (int32 token : HandlerTable::Default().LooperTokens()) {
        // A looper made but not yet run stays locked by its maker (and is no window yet).
        std::shared_ptr<LooperPort> port;
        if (HandlerTable::Default().Resolve(token, BMessenger::kPreferredToken, &port) != B_OK ||
            port->thread.load() < 0)
            continue;
        const BMessenger looper =
            BMessenger::_FromTokens(BMessenger::_OwnTeam(), token, BMessenger::kPreferredToken);
        if (looper.LockTargetWithTimeout(kWaitTimeout) != B_OK) continue;
        BLooper* target = nullptr;
        (void)looper.Target(&target);
        const auto* window = dynamic_cast<BWindow*>(target);
        const bool match = window && window->Title() && std::strcmp(window->Title(), title) == 0;
        target->Unlock();
        if (match) windows.push_back(looper);
    }
    return windows;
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
