#include "kit/display/wayland/wayland_seat.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/wayland/wayland_unique_fd.h"
#include "kit/graphics/interface_defs.h"
#include "kit/support/support_defs.h"

namespace kit::wayland {

uint32 kit_button_of(uint32_t linuxButton) {
    switch (linuxButton) {
        case 0x110:  // BTN_LEFT
            return B_PRIMARY_MOUSE_BUTTON;
        case 0x111:  // BTN_RIGHT
            return B_SECONDARY_MOUSE_BUTTON;
        case 0x112:  // BTN_MIDDLE
            return B_TERTIARY_MOUSE_BUTTON;
        default:
            return 0;
    }
}

namespace {

BPoint point_of(wl_fixed_t x, wl_fixed_t y) {
    return BPoint(float(wl_fixed_to_double(x)), float(wl_fixed_to_double(y)));
}

}  // namespace

struct WaylandSeat::Listeners {
    static const wl_pointer_listener kPointer;
    static const wl_keyboard_listener kKeyboard;
};

const wl_pointer_listener WaylandSeat::Listeners::kPointer = {
    .enter =
        [](void* data, wl_pointer*, uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
            auto* seat = static_cast<WaylandSeat*>(data);
            std::lock_guard<std::mutex> lock(seat->fLock);
            seat->fPointerFocus = surface;
            seat->fWhere = point_of(x, y);
            seat->fPending.push_back({B_MOUSE_MOVED, seat->fWhere, seat->fButtons});
        },
    .leave =
        [](void* data, wl_pointer*, uint32_t, wl_surface*) {
            auto* seat = static_cast<WaylandSeat*>(data);
            seat->_PointerFrame();
            std::lock_guard<std::mutex> lock(seat->fLock);
            seat->fPointerFocus = nullptr;
        },
    .motion =
        [](void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto* seat = static_cast<WaylandSeat*>(data);
            std::lock_guard<std::mutex> lock(seat->fLock);
            seat->fWhere = point_of(x, y);
            // Moves within one frame come out as one, at the frame's last place.
            if (!seat->fPending.empty() && seat->fPending.back().what == B_MOUSE_MOVED)
                seat->fPending.back().where = seat->fWhere;
            else
                seat->fPending.push_back({B_MOUSE_MOVED, seat->fWhere, seat->fButtons});
        },
    .button =
        [](void* data, wl_pointer* pointer, uint32_t, uint32_t, uint32_t button, uint32_t state) {
            auto* seat = static_cast<WaylandSeat*>(data);
            const uint32 kit = kit_button_of(button);
            if (!kit) return;
            {
                std::lock_guard<std::mutex> lock(seat->fLock);
                const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
                seat->fButtons = pressed ? (seat->fButtons | kit) : (seat->fButtons & ~kit);
                seat->fPending.push_back(
                    {pressed ? B_MOUSE_DOWN : B_MOUSE_UP, seat->fWhere, seat->fButtons});
            }
            // Before version 5 no frame ends a group of events.
            if (wl_pointer_get_version(pointer) < WL_POINTER_FRAME_SINCE_VERSION)
                seat->_PointerFrame();
        },
    .axis = [](void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {},
    .frame = [](void* data, wl_pointer*) { static_cast<WaylandSeat*>(data)->_PointerFrame(); },
    .axis_source = [](void*, wl_pointer*, uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, uint32_t, uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, uint32_t, int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, uint32_t, int32_t) {},
};

const wl_keyboard_listener WaylandSeat::Listeners::kKeyboard = {
    .keymap =
        [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
            auto* seat = static_cast<WaylandSeat*>(data);
            UniqueFd file(fd);
            if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
            void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
            if (text == MAP_FAILED) return;
            std::string whyNot;
            auto map = KeyboardMap::FromText(std::string_view(static_cast<const char*>(text), size),
                                             &whyNot);
            munmap(text, size);
            if (!map) {
                fprintf(stderr, "%s: %s; keys are not heard\n", program_invocation_short_name,
                        whyNot.c_str());
                return;
            }
            seat->fKeymap = std::move(map);
        },
    .enter =
        [](void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
            auto* seat = static_cast<WaylandSeat*>(data);
            std::lock_guard<std::mutex> lock(seat->fLock);
            seat->fKeyboardFocus = surface;
        },
    .leave =
        [](void* data, wl_keyboard*, uint32_t, wl_surface*) {
            auto* seat = static_cast<WaylandSeat*>(data);
            std::lock_guard<std::mutex> lock(seat->fLock);
            seat->fKeyboardFocus = nullptr;
        },
    .key =
        [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
            auto* seat = static_cast<WaylandSeat*>(data);
            if (!seat->fKeymap) return;
            const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
            const std::string bytes = seat->fKeymap->Key(key, pressed);
            const uint32 modifiers = seat->fKeymap->Modifiers();
            std::shared_ptr<WindowEventPort> port;
            {
                std::lock_guard<std::mutex> lock(seat->fLock);
                seat->fModifiers = modifiers;
                port = seat->_TargetOf(seat->fKeyboardFocus).port;
            }
            if (bytes.empty() || !port) return;  // modifier keys and keys without text
            port->Deliver(make_key_event(pressed ? B_KEY_DOWN : B_KEY_UP, bytes.c_str(),
                                         KeyboardMap::KitKeyCode(key), modifiers, system_time())
                              .release());
        },
    .modifiers =
        [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
           uint32_t locked, uint32_t group) {
            auto* seat = static_cast<WaylandSeat*>(data);
            if (!seat->fKeymap) return;
            seat->fKeymap->SetModifiers(depressed, latched, locked, group);
            std::lock_guard<std::mutex> lock(seat->fLock);
            seat->fModifiers = seat->fKeymap->Modifiers();
        },
    .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
};

WaylandSeat::WaylandSeat(WaylandConnection& connection) : fSeat(connection.Seat()) {
    if (fSeat)
        connection.OnSeatCapabilities(
            [this](uint32_t capabilities) { _Capabilities(capabilities); });
}

WaylandSeat::~WaylandSeat() = default;

void WaylandSeat::_Capabilities(uint32_t capabilities) {
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !fPointer) {
        fPointer.reset(wl_seat_get_pointer(fSeat));
        wl_pointer_add_listener(fPointer.get(), &Listeners::kPointer, this);
    } else if (!pointer && fPointer) {
        fPointer.reset();
        std::lock_guard<std::mutex> lock(fLock);
        fPointerFocus = nullptr;
        fButtons = 0;
        fPending.clear();
    }
    if (keyboard && !fKeyboard) {
        fKeyboard.reset(wl_seat_get_keyboard(fSeat));
        wl_keyboard_add_listener(fKeyboard.get(), &Listeners::kKeyboard, this);
    } else if (!keyboard && fKeyboard) {
        fKeyboard.reset();
        std::lock_guard<std::mutex> lock(fLock);
        fKeyboardFocus = nullptr;
    }
}

void WaylandSeat::Add(wl_surface* surface, std::shared_ptr<WindowEventPort> port,
                      std::function<BPoint()> leftTop) {
    std::lock_guard<std::mutex> lock(fLock);
    fTargets[surface] = {std::move(port), std::move(leftTop)};
}

void WaylandSeat::Remove(wl_surface* surface) {
    std::lock_guard<std::mutex> lock(fLock);
    fTargets.erase(surface);
    if (fPointerFocus == surface) fPointerFocus = nullptr;
    if (fKeyboardFocus == surface) fKeyboardFocus = nullptr;
}

WaylandSeat::Target WaylandSeat::_TargetOf(wl_surface* surface) {
    if (!surface) return {};
    auto found = fTargets.find(surface);
    return found == fTargets.end() ? Target{} : found->second;
}

void WaylandSeat::_PointerFrame() {
    std::vector<Pending> pending;
    Target target;
    uint32 modifiers;
    {
        std::lock_guard<std::mutex> lock(fLock);
        pending.swap(fPending);
        target = _TargetOf(fPointerFocus);
        modifiers = fModifiers;
    }
    if (!target.port || pending.empty()) return;
    // Asked outside the seat's lock: the window's own lock is taken there.
    const BPoint leftTop = target.leftTop();
    for (const Pending& event : pending) {
        const bigtime_t when = system_time();
        const BPoint screen = event.where + leftTop;
        if (event.what == B_MOUSE_DOWN) {
            const int32 clicks = fClicks.Press(when, screen, event.buttons);
            target.port->Deliver(
                make_mouse_down(event.where, screen, event.buttons, modifiers, when, clicks)
                    .release());
        } else {
            target.port->Deliver(
                make_mouse_event(event.what, event.where, screen, event.buttons, modifiers, when)
                    .release());
        }
    }
    std::lock_guard<std::mutex> lock(fLock);
    fScreenWhere = pending.back().where + leftTop;
}

BPoint WaylandSeat::PointerPosition() {
    std::lock_guard<std::mutex> lock(fLock);
    return fScreenWhere;
}

uint32 WaylandSeat::PointerButtons() {
    std::lock_guard<std::mutex> lock(fLock);
    return fButtons;
}

uint32 WaylandSeat::Modifiers() {
    std::lock_guard<std::mutex> lock(fLock);
    return fModifiers;
}

}  // namespace kit::wayland
