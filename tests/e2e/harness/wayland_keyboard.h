// A keyboard device of the harness's own on a wlroots compositor: a zwp_virtual_keyboard_v1 on a
// connection of its own, with the US layout's keymap (compiled by libxkbcommon). Its keys go to
// whichever surface the compositor gives the seat's keyboard focus.
//
// Keys are evdev codes (30 is A, 42 the left Shift). Each call returns once the compositor has
// handled it (a round trip).
#pragma once

#include <memory>
#include <string>

namespace e2e {

class WaylandKeyboard {
public:
    // Null with the reason in `error` when the compositor at `socket` offers no virtual
    // keyboards or cannot be reached.
    static std::unique_ptr<WaylandKeyboard> Connect(const std::string& socket, std::string* error);
    WaylandKeyboard(const WaylandKeyboard&) = delete;
    WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;
    ~WaylandKeyboard();

    // Presses and releases `key`, with the left Shift held around it when `shift`.
    bool Type(unsigned key, bool shift = false);

private:
    struct State;
    explicit WaylandKeyboard(std::unique_ptr<State> state);
    bool Key(unsigned key, bool pressed);
    std::unique_ptr<State> state_;
};

}  // namespace e2e
