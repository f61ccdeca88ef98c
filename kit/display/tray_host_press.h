// What a press on a tray host's panel means to a floating tool, decided once the host has had
// its say. A pure rule: the facts and the time in, the decision out, tested without a server.
//
// A host that draws one of the program's tray items in a panel of its own (a StatusNotifierItem
// host) hears the user's press on the item's picture as a press on its own window, and tells
// the item only later, by a call of its own (on the release, as a rule): Activate, ContextMenu,
// or a request of the exported menu. Every floating tool that loses the focus to a press outside
// it sees the press first, and would take it for a click elsewhere: the eyedropper would copy
// the colour under the panel and close, and the host's Activate would then wake it again. So a
// press on a host's window, while it would take a tool's focus, is held:
//
// - any call of the host's that the item reports while the press is held makes it the host's:
//   the tool keeps its focus and the item's own click handling decides (an Activate is the
//   item's primary click, a menu request leaves the tool as it is);
// - otherwise, kAnswerBound after its release, it was a click elsewhere after all, delivered
//   with the press's own place and time (a tool that copies what lies under the pointer copies
//   what lay there at the press: it hears of no pointer move while the press is held);
// - a release that never comes ends the wait kLongestHold after the press, so that nothing
//   waits for ever.
#pragma once

#include <chrono>
#include <optional>

namespace kit {

struct HeldTrayHostPress {
    using Clock = std::chrono::steady_clock;

    // How long after the release the host's call may come: a host calls within milliseconds of
    // the release; this leaves room for a loaded machine.
    static constexpr std::chrono::milliseconds kAnswerBound{500};
    // How long after the press a release is waited for at most.
    static constexpr std::chrono::seconds kLongestHold{10};

    Clock::time_point pressed;
    // The latest release since the press (a further press on the host while one is held waits
    // for its own release); none while the button is down.
    std::optional<Clock::time_point> released;
    bool answered = false;  // the item reported a call of its host's since the press
};

enum class HeldPressOutcome {
    kWait,       // not yet known: look again at the decision's due time
    kTheHosts,   // the host took the press: no tool loses its focus to it
    kElsewhere,  // a click elsewhere: delivered now as the press it was
};

struct HeldPressDecision {
    HeldPressOutcome outcome;
    HeldTrayHostPress::Clock::time_point due{};  // kWait only
};

constexpr HeldPressDecision decide_held_press(const HeldTrayHostPress& press,
                                              HeldTrayHostPress::Clock::time_point now) {
    if (press.answered) return {HeldPressOutcome::kTheHosts};
    const auto due = press.released ? *press.released + HeldTrayHostPress::kAnswerBound
                                    : press.pressed + HeldTrayHostPress::kLongestHold;
    if (now < due) return {HeldPressOutcome::kWait, due};
    return {HeldPressOutcome::kElsewhere};
}

}  // namespace kit
