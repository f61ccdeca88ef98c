// WaylandSeat: the pointer and the keyboard of the compositor's seat, in the kit's messages.
//
// A Wayland client hears the pointer only over its own surfaces, and in each surface's own
// coordinates: wl_pointer's enter, motion and button go to the window whose surface has the
// pointer (the compositor holds the pointer for the pressed surface until every button is up,
// as the kit's rule wants) as B_MOUSE_MOVED, B_MOUSE_DOWN and B_MOUSE_UP, each group of events
// sent at its wl_pointer.frame. "where" is the surface's point. A toplevel's place on the screen
// is the compositor's and is never told, so "screen_where" is that point from the place the kit
// believes the window stands (its last MoveTo, or its first frame): the kit's own conversion
// back to window coordinates then gives the surface's point, though the screen position is not
// the pointer's real one. PointerPosition is the last such point.
//
// Keys go to the surface that has the keyboard focus (wl_keyboard.enter), translated through
// the compositor's keymap (wayland_keyboard_map.h) into B_KEY_DOWN and B_KEY_UP. The compositor
// repeats no key; the kit gets one B_KEY_DOWN a press.
//
// Everything but Add, Remove and the state getters runs on the display's event thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "kit/display/display.h"
#include "kit/display/display_events.h"
#include "kit/display/wayland/wayland_connection.h"
#include "kit/display/wayland/wayland_keyboard_map.h"
#include "kit/display/wayland/wayland_proxy.h"

namespace kit::wayland {

// The kit's button for a Linux input code (BTN_LEFT 0x110 primary, BTN_RIGHT secondary,
// BTN_MIDDLE tertiary); 0 for the others.
uint32 kit_button_of(uint32_t linuxButton);

class WaylandSeat {
public:
    // The devices of the connection's seat (none where the compositor has no seat).
    explicit WaylandSeat(WaylandConnection& connection);
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;
    ~WaylandSeat();

    // The windows' surfaces, where their events go and where the kit believes each stands (the
    // content's left-top, screen coordinates; asked on the event thread); a removed surface
    // hears nothing more.
    void Add(wl_surface* surface, std::shared_ptr<WindowEventPort> port,
             std::function<BPoint()> leftTop);
    void Remove(wl_surface* surface);

    BPoint PointerPosition();
    uint32 PointerButtons();
    uint32 Modifiers();

private:
    struct Listeners;
    friend struct Listeners;

    void _Capabilities(uint32_t capabilities);
    struct Target {
        std::shared_ptr<WindowEventPort> port;
        std::function<BPoint()> leftTop;
    };
    Target _TargetOf(wl_surface* surface);
    void _PointerFrame();

    wl_seat* fSeat;
    Proxy<wl_pointer> fPointer;
    Proxy<wl_keyboard> fKeyboard;

    std::mutex fLock;  // the tables and the state the getters read
    std::map<wl_surface*, Target> fTargets;
    wl_surface* fPointerFocus = nullptr;
    wl_surface* fKeyboardFocus = nullptr;
    BPoint fWhere;        // in the surface that has the pointer
    BPoint fScreenWhere;  // as the kit's screen has it (see above)
    uint32 fButtons = 0;
    uint32 fModifiers = 0;

    // The pointer's events since its last frame (the event thread's alone).
    struct Pending {
        uint32 what;  // B_MOUSE_MOVED, B_MOUSE_DOWN, B_MOUSE_UP
        BPoint where;
        uint32 buttons;
    };
    std::vector<Pending> fPending;
    ClickCounter fClicks;
    std::unique_ptr<KeyboardMap> fKeymap;
};

}  // namespace kit::wayland
