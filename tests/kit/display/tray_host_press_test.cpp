// The decision over a press held on a tray host's panel: the host's word at any time, a click
// elsewhere only once the bound after the release has passed, and no wait without end.
#include "kit/display/tray_host_press.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

using namespace std::chrono_literals;
using Clock = HeldTrayHostPress::Clock;

TEST(TrayHostPress, TheHostsWordDecidesAndOtherwiseTheBoundAfterTheRelease) {
    const Clock::time_point press{};  // the press, at the clock's zero
    const auto bound = HeldTrayHostPress::kAnswerBound;
    const auto longest = HeldTrayHostPress::kLongestHold;
    ASSERT_EQ(bound, 500ms) << "the bound the tests and docs give";
    struct Case {
        const char* what;
        std::optional<Clock::duration> released;  // after the press
        bool answered;
        Clock::duration now;  // after the press
        HeldPressOutcome outcome;
        Clock::duration due;  // after the press, for kWait
    } cases[] = {
        {"down still", std::nullopt, false, 100ms, HeldPressOutcome::kWait, longest},
        {"answered on the press", std::nullopt, true, 1ms, HeldPressOutcome::kTheHosts, {}},
        {"just released", 80ms, false, 80ms, HeldPressOutcome::kWait, 80ms + bound},
        {"answered after the release", 80ms, true, 90ms, HeldPressOutcome::kTheHosts, {}},
        {"a moment before the bound", 80ms, false, 80ms + bound - 1ms, HeldPressOutcome::kWait,
         80ms + bound},
        {"at the bound", 80ms, false, 80ms + bound, HeldPressOutcome::kElsewhere, {}},
        {"answered, looked at late", 80ms, true, 80ms + 3 * bound, HeldPressOutcome::kTheHosts, {}},
        {"held down long", std::nullopt, false, longest - 1ms, HeldPressOutcome::kWait, longest},
        {"a release never heard", std::nullopt, false, longest, HeldPressOutcome::kElsewhere, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeldTrayHostPress held{press, std::nullopt, c.answered};
        if (c.released) held.released = press + *c.released;
        const HeldPressDecision decision = decide_held_press(held, press + c.now);
        EXPECT_EQ(decision.outcome, c.outcome);
        if (c.outcome == HeldPressOutcome::kWait) {
            EXPECT_EQ(decision.due, press + c.due);
        }
    }
}

}  // namespace
}  // namespace kit
