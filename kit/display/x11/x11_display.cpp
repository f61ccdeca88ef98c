#include "kit/display/x11/x11_display.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"
#include "kit/display/monitors.h"
#include "kit/display/scaled_window.h"
#include "kit/display/x11/x11_clipboard.h"
#include "kit/display/x11/x11_desktop_scale.h"
#include "kit/display/x11/x11_window.h"
#include "kit/display/x11/x11_xkb.h"
#include "kit/graphics/interface_defs.h"

namespace kit::x11 {

namespace {

// The pointer events anywhere are paced by PointerPacing (pointer_pacing.h), each frame the
// refresh of the monitor under the pointer (MonitorRefresh). A pointer moved without device
// motion (a warp by a keyboard pointer tool or a window manager, an absolute XTest move, some
// touch screens) raises no raw event, so it is checked for by a query (none over the bare
// desktop, see _PointerWatched).

struct RawEventMask {
    xcb_input_event_mask_t head;
    uint32_t bits;
};

// Presses and keys always (the user's time, a tool's loss of focus); motion only while a shown
// window wants the pointer anywhere, so that a program whose tools sleep is not woken by every
// move of the mouse.
// The root's own events: tray managers announce themselves to it (MANAGER) and its size follows
// the monitors; while a window wants the pointer anywhere, the pointer's moves over the bare
// desktop and its crossings in and out of it too (core events, which any number of clients may
// select on a window, so no one else loses them).
uint32_t root_events(bool pointer) {
    uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (pointer)
        mask |= XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                XCB_EVENT_MASK_LEAVE_WINDOW;
    return mask;
}

RawEventMask raw_events(bool motion) {
    RawEventMask raw{};
    raw.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    raw.head.mask_len = 1;
    raw.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
               XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS |
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    if (motion) raw.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    return raw;
}

xcb_window_t window_of(xcb_generic_event_t* event) {
    switch (event->response_type & ~0x80) {
        case XCB_EXPOSE:
            return reinterpret_cast<xcb_expose_event_t*>(event)->window;
        case XCB_CONFIGURE_NOTIFY:
            return reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
        case XCB_MAP_NOTIFY:
            return reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
        case XCB_UNMAP_NOTIFY:
            return reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
        case XCB_REPARENT_NOTIFY:
            return reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
        case XCB_DESTROY_NOTIFY:
            return reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            return reinterpret_cast<xcb_button_press_event_t*>(event)->event;
        case XCB_MOTION_NOTIFY:
            return reinterpret_cast<xcb_motion_notify_event_t*>(event)->event;
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY:
            return reinterpret_cast<xcb_enter_notify_event_t*>(event)->event;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return reinterpret_cast<xcb_key_press_event_t*>(event)->event;
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            return reinterpret_cast<xcb_focus_in_event_t*>(event)->event;
        case XCB_CLIENT_MESSAGE:
            return reinterpret_cast<xcb_client_message_event_t*>(event)->window;
        case XCB_PROPERTY_NOTIFY:
            return reinterpret_cast<xcb_property_notify_event_t*>(event)->window;
        case XCB_VISIBILITY_NOTIFY:
            return reinterpret_cast<xcb_visibility_notify_event_t*>(event)->window;
        default:
            return XCB_WINDOW_NONE;
    }
}

xcb_timestamp_t time_of(xcb_generic_event_t* event) {
    switch (event->response_type & ~0x80) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            return reinterpret_cast<xcb_button_press_event_t*>(event)->time;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return reinterpret_cast<xcb_key_press_event_t*>(event)->time;
        default:
            return 0;
    }
}

}  // namespace

std::unique_ptr<X11Display> X11Display::Open(const char* displayName, std::string* whyNot) {
    std::unique_ptr<X11Connection> connection = X11Connection::Open(displayName, whyNot);
    if (!connection) return nullptr;
    std::string ignored;
    std::unique_ptr<X11Connection> roundTrips =
        X11Connection::Open(connection->DisplayName().c_str(), &ignored);
    if (roundTrips) roundTrips->MarkRequestsOnly();
    std::unique_ptr<X11Display> display(
        new X11Display(std::move(connection), std::move(roundTrips)));
    if (!display->_Start(whyNot)) return nullptr;
    return display;
}

X11Display::X11Display(std::unique_ptr<X11Connection> connection,
                       std::unique_ptr<X11Connection> roundTrips)
    : fConnection(std::move(connection)),
      fOwnRoundTrips(std::move(roundTrips)),
      fRoundTrips(fOwnRoundTrips ? fOwnRoundTrips.get() : fConnection.get()),
      fReader(*fRoundTrips),
      fMonitors(*fConnection) {}

bool X11Display::_Start(std::string* whyNot) {
    xcb_connection_t* c = fConnection->Raw();
    fHelper = xcb_generate_id(c);
    const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
    if (!fConnection->Check(
            xcb_create_window_checked(c, XCB_COPY_FROM_PARENT, fHelper, fConnection->Root(), -1, -1,
                                      1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                      XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values),
            "creating the display's helper window")) {
        if (whyNot)
            *whyNot = "the X display \"" + fConnection->DisplayName() + "\" refused a window";
        return false;
    }
    std::string tray = "_NET_SYSTEM_TRAY_S" + std::to_string(fConnection->ScreenNumber());
    fTraySelection = fConnection->Intern(tray.c_str());
    _SelectRootEvents();
    fRefresh.Load(fConnection->Raw(), fConnection->Root());
    _LoadKeyboard();
    _TrackModifiers();
    _TrackDamage();
    fMonitors.Start();
    // Before any window and before the event thread, which both read it.
    fScale = read_desktop_scale(*fConnection, fMonitors.Frames());
    fClipboard = std::make_unique<X11Clipboard>(*this);
    fEventThread = std::thread([this] { _EventLoop(); });
    return true;
}

X11Display::~X11Display() {
    // Hand the clipboard to a clipboard manager while the event thread still answers its
    // requests, then stop the thread with an event of our own.
    if (fClipboard && !Lost()) fClipboard->HandOverToManager();
    fStopping = true;
    if (fEventThread.joinable()) {
        _WakeEventThread();
        fEventThread.join();
    }
    fClipboard.reset();
    if (fKeySymbols) xcb_key_symbols_free(fKeySymbols);
    if (!fConnection->HasFailed()) {
        if (fDamage) xcb_damage_destroy(fConnection->Raw(), fDamage);
        xcb_destroy_window(fConnection->Raw(), fHelper);
        fConnection->Flush();
    }
}

void X11Display::_SelectRootEvents() {
    xcb_connection_t* c = fConnection->Raw();
    const uint32_t mask = root_events(false);
    xcb_change_window_attributes(c, fConnection->Root(), XCB_CW_EVENT_MASK, &mask);
    if (!fConnection->XInputOpcode()) {
        fprintf(stderr,
                "X11: the server has no XInput 2; pointer events reach only the program's own "
                "windows\n");
        return;
    }
    RawEventMask raw = raw_events(false);
    fConnection->Check(xcb_input_xi_select_events_checked(c, fConnection->Root(), 1, &raw.head),
                       "selecting raw input events");
}

void X11Display::_TrackModifiers() {
    if (!fConnection->XkbEventBase()) return;
    xcb_connection_t* c = fConnection->Raw();
    // Changes first, then the state as it is: no change falls between the two. Only changes of
    // the modifiers: the buttons' state is reported by the pointer's own events.
    xcb_xkb_select_events_details_t details{};
    details.affectState = details.stateDetails =
        XCB_XKB_STATE_PART_MODIFIER_STATE | XCB_XKB_STATE_PART_MODIFIER_BASE |
        XCB_XKB_STATE_PART_MODIFIER_LATCH | XCB_XKB_STATE_PART_MODIFIER_LOCK;
    if (!fConnection->Check(
            xcb_xkb_select_events_aux_checked(
                c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0, &details),
            "selecting keyboard state events"))
        return;
    Reply<xcb_xkb_get_state_reply_t> reply(
        xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!reply) return;
    fModifierState = reply->mods;
    fModifiersTracked = true;
}

void X11Display::_TrackDamage() {
    if (!fConnection->DamageEventBase() || !fRoundTrips->DamageEventBase()) return;
    xcb_connection_t* c = fConnection->Raw();
    const xcb_damage_damage_t damage = xcb_generate_id(c);
    if (!fConnection->Check(xcb_damage_create_checked(c, damage, fConnection->Root(),
                                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY),
                            "watching the screen for changes"))
        return;
    fDamage = damage;
    fReader.TrackDamage(damage);
}

void X11Display::_LoadKeyboard() {
    xcb_connection_t* c = fConnection->Raw();
    std::lock_guard<std::mutex> lock(fKeyboardLock);
    if (fKeySymbols) xcb_key_symbols_free(fKeySymbols);
    fKeySymbols = xcb_key_symbols_alloc(c);
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping || !fKeySymbols) {
        fModifierLayout = ModifierLayout();
        return;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    std::vector<uint32_t> keysyms[8];
    for (int index = 0; index < 8; ++index)
        for (int k = 0; k < perModifier; ++k) {
            xcb_keycode_t code = keycodes[index * perModifier + k];
            if (!code) continue;
            for (int column = 0; column < 4; ++column)
                if (xcb_keysym_t sym = xcb_key_symbols_get_keysym(fKeySymbols, code, column))
                    keysyms[index].push_back(sym);
        }
    const uint32_t* pointers[8];
    int counts[8];
    for (int i = 0; i < 8; ++i) {
        pointers[i] = keysyms[i].data();
        counts[i] = int(keysyms[i].size());
    }
    fModifierLayout = modifier_layout(pointers, counts);
}

uint32_t X11Display::KeysymOf(uint8_t keycode, uint16_t state) {
    std::lock_guard<std::mutex> lock(fKeyboardLock);
    if (!fKeySymbols) return 0;
    // Column 0 plain, 1 shifted (ICCCM's rule for the first group).
    const bool shifted = (state & XCB_MOD_MASK_SHIFT) != 0;
    xcb_keysym_t sym = xcb_key_symbols_get_keysym(fKeySymbols, keycode, shifted ? 1 : 0);
    if (!sym) sym = xcb_key_symbols_get_keysym(fKeySymbols, keycode, 0);
    // Caps Lock upper-cases plain letters.
    if ((state & XCB_MOD_MASK_LOCK) && !shifted && sym >= 'a' && sym <= 'z') sym -= 0x20;
    return sym;
}

// --- Display

BRect X11Display::ScreenFrame() {
    return BRect(0, 0, float(fConnection->Width() / fScale.pixels - 1),
                 float(fConnection->Height() / fScale.pixels - 1));
}

// RandR's monitors are the server's device pixels; the kit's frames are logical.
std::vector<BRect> X11Display::MonitorFrames() {
    return logical_monitor_frames(fMonitors.Frames(), fScale);
}

status_t X11Display::ReadScreen(BRect area, BBitmap* into) { return fReader.Read(area, into); }

std::unique_ptr<NativeWindow> X11Display::CreateWindow(const NativeWindowParams& params) {
    if (Lost()) return nullptr;
    auto make = [this](const NativeWindowParams& device) -> std::unique_ptr<NativeWindow> {
        auto window = std::make_unique<X11Window>(*this, device);
        if (!window->IsValid()) return nullptr;
        return window;
    };
    if (fScale.pixels == 1) return make(params);
    return ScaledWindow::Create(params, fScale, make);
}

BPoint X11Display::PointerPosition() {
    BPoint device = DevicePointerPosition();
    if (fScale.pixels == 1) return device;
    return BPoint(float(fScale.ToLogical(int32(device.x))),
                  float(fScale.ToLogical(int32(device.y))));
}

BPoint X11Display::DevicePointerPosition() {
    xcb_connection_t* c = fRoundTrips->Raw();
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, fConnection->Root()), nullptr));
    if (!reply) return BPoint(0, 0);
    return BPoint(reply->root_x, reply->root_y);
}

uint32 X11Display::PointerButtons() {
    xcb_connection_t* c = fRoundTrips->Raw();
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, fConnection->Root()), nullptr));
    return reply ? kit_buttons_of_state(reply->mask) : 0;
}

uint32 X11Display::Modifiers() {
    // The keyboard's state as its change events left it, whatever the pointer does; without the
    // keyboard extension, asked of the server each time (one short round trip).
    if (fModifiersTracked) {
        std::lock_guard<std::mutex> lock(fKeyboardLock);
        return kit_modifiers(fModifierState.load(std::memory_order_relaxed), fModifierLayout);
    }
    xcb_connection_t* c = fRoundTrips->Raw();
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, fConnection->Root()), nullptr));
    if (!reply) return fModifiers.load();
    uint32 modifiers;
    {
        std::lock_guard<std::mutex> lock(fKeyboardLock);
        modifiers = kit_modifiers(reply->mask, fModifierLayout);
    }
    fModifiers = modifiers;
    return modifiers;
}

bool X11Display::IsTrayAvailable() { return TrayManager() != XCB_WINDOW_NONE; }

std::unique_ptr<ClipboardBackend> X11Display::CreateClipboardBackend() {
    return fClipboard->CreateBackend();
}

// --- Helpers for the windows

void X11Display::NoteUserTime(xcb_timestamp_t time) {
    if (!time) return;
    xcb_timestamp_t last = fLastUserTime.load(std::memory_order_relaxed);
    // Server time wraps after 49 days; a later time is one less than half the range ahead.
    while ((last == 0 || int32_t(time - last) > 0) &&
           !fLastUserTime.compare_exchange_weak(last, time, std::memory_order_relaxed)) {}
}

void X11Display::NoteUserAction() {
    // The time of a property change of ours: the server's clock, as a press would carry it.
    const xcb_timestamp_t now = ServerTime();
    if (now != XCB_CURRENT_TIME) NoteUserTime(now);
}

xcb_timestamp_t X11Display::ServerTime() {
    xcb_connection_t* c = fConnection->Raw();
    std::unique_lock<std::mutex> lock(fTimeLock);
    const uint64_t serial = fTimeSerial;
    xcb_change_property(c, XCB_PROP_MODE_APPEND, fHelper, (*fConnection)[Atom::_KIT_TIME],
                        XCB_ATOM_STRING, 8, 0, nullptr);
    fConnection->Flush();
    fTimeChanged.wait_for(lock, std::chrono::seconds(1),
                          [&] { return fTimeSerial != serial || Lost(); });
    return fTimeSerial != serial ? fServerTime : XCB_CURRENT_TIME;
}

bool X11Display::WindowManagerRuns() {
    xcb_connection_t* c = fConnection->Raw();
    auto check_of = [&](xcb_window_t window) -> xcb_window_t {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, window, (*fConnection)[Atom::_NET_SUPPORTING_WM_CHECK],
                             XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return 0;
        return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
    };
    xcb_window_t check = check_of(fConnection->Root());
    return check && check_of(check) == check;
}

int64 X11Display::CurrentDesktop() {
    xcb_connection_t* c = fConnection->Raw();
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, fConnection->Root(), (*fConnection)[Atom::_NET_CURRENT_DESKTOP],
                         XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return -1;
    return *static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
}

xcb_window_t X11Display::TrayManager() {
    if (!fTraySelection) return XCB_WINDOW_NONE;
    xcb_connection_t* c = fConnection->Raw();
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, fTraySelection), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_visualid_t X11Display::TrayVisual(xcb_window_t manager) {
    xcb_connection_t* c = fConnection->Raw();
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, manager, (*fConnection)[Atom::_NET_SYSTEM_TRAY_VISUAL],
                         XCB_ATOM_VISUALID, 0, 1),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<xcb_visualid_t*>(xcb_get_property_value(reply.get()));
}

void X11Display::Register(xcb_window_t id, X11Window* window) {
    std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
    fWindows[id] = window;
}

void X11Display::Unregister(xcb_window_t id) {
    std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
    fWindows.erase(id);
}

void X11Display::PointerWishChanged() {
    std::lock_guard<std::mutex> wishes(fPointerWishLock);
    int wanted = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
        for (auto& [id, window] : fWindows)
            if (window->WantsPointerEverywhere() && window->Shown()) ++wanted;
    }
    const bool motion = wanted > 0;
    if (motion != (fPointerWanted.exchange(wanted) > 0) && !fConnection->HasFailed()) {
        const uint32_t mask = root_events(motion);
        xcb_change_window_attributes(fConnection->Raw(), fConnection->Root(), XCB_CW_EVENT_MASK,
                                     &mask);
        if (fConnection->XInputOpcode()) {
            RawEventMask raw = raw_events(motion);
            xcb_input_xi_select_events(fConnection->Raw(), fConnection->Root(), 1, &raw.head);
        }
    }
    if (!motion) {
        fReader.DropReadAhead();
        fConnection->Flush();
        return;
    }
    // The window learns where the pointer is now, even before it moves: the event thread is
    // woken to say so.
    fPointerReset = true;
    _WakeEventThread();
}

void X11Display::_WakeEventThread() { _SendToHelper(Atom::_KIT_WAKE); }

void X11Display::_SendToHelper(Atom type) {
    if (fConnection->HasFailed()) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = fHelper;
    message.type = (*fConnection)[type];
    xcb_send_event(fConnection->Raw(), 0, fHelper, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    fConnection->Flush();
}

X11Window* X11Display::_Find(xcb_window_t id) {
    auto it = fWindows.find(id);
    return it == fWindows.end() ? nullptr : it->second;
}

// --- The event thread

void X11Display::Post(const std::shared_ptr<WindowEventPort>& port, BMessage* event) {
    if (!port) {
        delete event;
        return;
    }
    if (std::this_thread::get_id() == fEventThreadId)
        fOutbox.emplace_back(port, event);
    else
        port->Deliver(event);
}

void X11Display::_DeliverOutbox() {
    std::vector<std::pair<std::shared_ptr<WindowEventPort>, BMessage*>> outbox;
    outbox.swap(fOutbox);
    for (auto& [port, event] : outbox) port->Deliver(event);
}

void X11Display::_EventLoop() {
    fEventThreadId = std::this_thread::get_id();
    xcb_connection_t* c = fConnection->Raw();
    while (!fStopping) {
        xcb_generic_event_t* event = _NextEvent();
        if (!event && xcb_connection_has_error(c)) break;
        // Work through everything already here before answering raw motion: one pointer query
        // a batch, however many moves the batch held.
        while (event) {
            _Dispatch(event);
            free(event);
            _DeliverOutbox();
            event = fStopping ? nullptr : xcb_poll_for_queued_event(c);
        }
        // Device motion over the bare desktop that brought no event of the root's: another
        // client takes the root's motion (XInput selections come first), so it is checked again.
        if (fRawMotionInBatch && fOnBareRoot && !fRootEventInBatch) fRootMotionTrusted = false;
        fRawMotionInBatch = fRootEventInBatch = false;
        _EndHeldPress(std::chrono::steady_clock::now());
        if (fPointerMoved) {
            fPointerMoved = false;
            _PointerMoved();
        }
        _CheckPointerWhenDue();
        _SendHeldPointerWhenDue();
        _CheckFocusWhenDue();
        _DeliverOutbox();
        fConnection->Flush();
        if (fMoveUnflushed.exchange(false, std::memory_order_acq_rel)) fRoundTrips->Flush();
    }
    _DeliverOutbox();
    if (!fStopping && fConnection->HasFailed()) _ConnectionLost();
}

// Within two frames of the last pointer event a held one may fall due, and while a shown window
// wants the pointer anywhere its place is checked now and then, so the wait has a time-out then;
// while no window wants it, it has none, and a program whose tools sleep is never woken by a
// timer. A reply that another thread waits for on this connection may bring events into the
// queue while this thread polls the socket; they are handled at the latest when the time-out ends.
xcb_generic_event_t* X11Display::_NextEvent() {
    xcb_connection_t* c = fConnection->Raw();
    for (;;) {
        PointerPacing::Wait wait;
        {
            std::lock_guard<std::mutex> lock(fPointerLock);
            // After a pointer event the rest of its frame is slept out without reading the
            // server: the device's further moves, the report of the window's own move and
            // whatever else comes wake nobody; the frame's end takes them all in one batch.
            wait = fPacing.NextWait(std::chrono::steady_clock::now(), fPointerWanted.load() > 0,
                                    _PointerWatched(), fFocusCheckDue);
        }
        const std::optional<std::chrono::steady_clock::time_point> quiet =
            wait.quiet ? std::optional(wait.until) : std::nullopt;
        const std::optional<std::chrono::steady_clock::time_point> deadline =
            !wait.quiet && wait.until != std::chrono::steady_clock::time_point::max()
                ? std::optional(wait.until)
                : std::nullopt;
        if (quiet) {
            std::this_thread::sleep_until(*quiet);
            if (fStopping) return nullptr;
            continue;
        }
        if (!deadline) return xcb_wait_for_event(c);
        if (xcb_generic_event_t* event = xcb_poll_for_event(c)) return event;
        if (xcb_connection_has_error(c) || fStopping) return nullptr;
        const auto left = *deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return nullptr;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
        (void)poll(&socket, 1, int(ms));
    }
}

// --- Pointer events anywhere, paced

// So a pointer on the move gets one event a refresh, each at the end of a frame, and the thread
// wakes once a frame for it.
void X11Display::_PointerMoved() {
    std::lock_guard<std::mutex> lock(fPointerLock);
    if (fPacing.Moved(std::chrono::steady_clock::now(), fPointerReset.load()) ==
        PointerPacing::Step::kSend)
        _SendPointer();
}

// On the round-trip connection, where the screen reader's read-ahead goes with it (see
// x11_screen_reader.h): the pointer's next place guessed from its last step, the margin
// growing with the step.
std::optional<X11Display::PointerPlace> X11Display::_AskPointer(bool readAhead) {
    xcb_connection_t* c = fRoundTrips->Raw();
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(c, fConnection->Root());
    const std::optional<PointerPacing::Guess> guess =
        readAhead ? fPacing.NextGuess() : std::nullopt;
    if (guess) {
        readAhead = fReader.SendReadAhead(guess->x, guess->y, guess->margin);
    } else {
        readAhead = false;
    }
    Reply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, cookie, nullptr));
    if (readAhead) fReader.TakeReadAhead();
    if (!reply) return std::nullopt;
    fOnBareRoot = reply->child == XCB_WINDOW_NONE;
    return PointerPlace{reply->root_x, reply->root_y, reply->mask};
}

// Whether the pointer's place must be checked now and then (see pointer_pacing.h). Over the bare
// desktop it need not: every move there, a warp too, brings the root a motion or a crossing
// event, once it has been seen that no other client takes the root's motion first.
bool X11Display::_PointerWatched() const {
    return fPointerWanted.load() > 0 && !(fOnBareRoot && fRootMotionTrusted);
}

// Whether the pointer went anywhere without raising raw motion.
void X11Display::_CheckPointerWhenDue() {
    {
        std::lock_guard<std::mutex> lock(fPointerLock);
        if (!fPacing.CheckDue(std::chrono::steady_clock::now(), _PointerWatched())) return;
    }
    // The round trip is made without the lock, which the windows' threads take.
    std::optional<PointerPlace> place = _AskPointer();
    std::lock_guard<std::mutex> lock(fPointerLock);
    if (place) _PointerMovedTo(*place);
}

// The pointer stands at `place`, learnt without raw motion: a change of its place goes out as
// one that raw motion reported would, paced the same way. A change of the keys' state alone
// does not count (the keyboard's own events report that).
void X11Display::_PointerMovedTo(PointerPlace place) {
    if (fPacing.Found(std::chrono::steady_clock::now(), place, fPointerWanted.load() > 0,
                      fPointerReset.load()) == PointerPacing::Step::kSend)
        _SendPointer(place);
}

void X11Display::_SendHeldPointerWhenDue() {
    std::lock_guard<std::mutex> lock(fPointerLock);
    if (fPacing.HeldDue(std::chrono::steady_clock::now())) _SendPointer();
}

void X11Display::_CheckFocusWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (!fFocusCheckDue || now < *fFocusCheckDue) return;
    fFocusCheckDue.reset();
    std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
    for (auto& [id, window] : fWindows)
        if (const auto due = window->CheckFocusLossWhenDue(now)) FocusCheckDueAt(*due);
}

void X11Display::FreshPointerWanted() {
    bool wake;
    {
        std::lock_guard<std::mutex> lock(fPointerLock);
        wake = fPacing.FreshWanted(std::chrono::steady_clock::now(),
                                   std::this_thread::get_id() == fEventThreadId.load());
    }
    if (wake) _WakeEventThread();
}

// A key or a button on one of the program's windows comes after the moves made before it (a
// menu chooses with its keys where the pointer left it): a pointer event held, or due for
// motion earlier in this batch, or for a place the windows have not heard of (the pointer got
// there without device motion), goes out first, at the place and state the input event gives.
// The batch's own answer still follows, for a change the input made.
void X11Display::_SendPointerBeforeInput(const xcb_key_press_event_t* input) {
    std::lock_guard<std::mutex> lock(fPointerLock);
    fOnBareRoot = false;  // not known to be: the next check says
    const PointerPlace place{input->root_x, input->root_y, input->state};
    if (fPacing.BeforeInput(std::chrono::steady_clock::now(), place, fPointerWanted.load() > 0,
                            fPointerMoved))
        _SendPointer(place);
}

// Tells the windows that want the pointer anywhere where it is, at `known` or else where the
// server says: all of them when it moved or its buttons or keys changed, else only those that
// asked for a fresh event.
void X11Display::_SendPointer(std::optional<PointerPlace> known) {
    const bool wanted = fPointerWanted.load() > 0;
    fPacing.Sending(std::chrono::steady_clock::now(), wanted && fPointerReset.exchange(false));
    std::optional<PointerPlace> place;
    bool changed = false;
    if (wanted) {
        place = known ? known : _AskPointer(true);
        if (place) {
            changed = fPacing.Sent(*place);
            fReader.NotePointerSent(place->x, place->y);
            fPacing.SetFrame(fRefresh.FrameAt(place->x, place->y));
        }
    }
    // Every window's wish is answered, and a held report of a move goes out with the event or,
    // where none goes to that window, by itself.
    std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
    for (auto& [id, window] : fWindows) {
        const bool fresh = window->TakeFreshPointerWish();
        // While a press is held no tool hears of the pointer: the eyedropper keeps what it
        // read at the press (see x11_tray_host_presses.h).
        if (place && (changed || fresh) && window->WantsPointerEverywhere() && window->Shown() &&
            !fTrayHostPresses.Held())
            window->OnPointerAnywhere(place->x, place->y, uint16_t(place->state), XCB_CURRENT_TIME);
        else
            window->PostHeldMove();
    }
}

void X11Display::_Dispatch(xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & ~0x80;
    if (type == 0) {
        fConnection->Report(reinterpret_cast<xcb_generic_error_t*>(event), nullptr);
        return;
    }
    if (type == XCB_GE_GENERIC) {
        _DispatchGeneric(reinterpret_cast<xcb_ge_generic_event_t*>(event));
        return;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        _LoadKeyboard();
        return;
    }
    // RandR's changes: the monitors' frames and their refresh rates. Both ask for them on the
    // root, the monitors' mask the wider one (one mask a client and window: the last wins).
    if (fRefresh.IsChange(type) || fMonitors.IsRandrEvent(event)) {
        _ReloadRefresh();
        fMonitors.Refresh();
        return;
    }
    if (fDamage && type == fConnection->DamageEventBase() + XCB_DAMAGE_NOTIFY) {
        fReader.NoteDamage();
        return;
    }
    if (fConnection->XkbEventBase() && type == fConnection->XkbEventBase()) {
        auto* state = reinterpret_cast<xcb_xkb_state_notify_event_t*>(event);
        if (state->xkbType == XCB_XKB_STATE_NOTIFY)
            fModifierState.store(state->mods, std::memory_order_relaxed);
        return;
    }
    // Another client's SendEvent carries whatever time it likes: a time in the future would make
    // the server ignore the next selection and focus requests. Only the server's events count.
    const bool synthetic = (event->response_type & 0x80) != 0;
    if (xcb_timestamp_t time = time_of(event); time && !synthetic) NoteUserTime(time);

    xcb_window_t window = window_of(event);
    if (type == XCB_SELECTION_REQUEST || type == XCB_SELECTION_CLEAR ||
        type == XCB_SELECTION_NOTIFY) {
        fClipboard->OnEvent(event);
        return;
    }
    if (window == fHelper) {
        if (type == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t*>(event)->type ==
                (*fConnection)[Atom::_KIT_WAKE]) {
            fPointerMoved = true;  // a window began to want the pointer, or one wants a fresh event
            return;
        }
        if (type == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t*>(event)->type ==
                (*fConnection)[Atom::_KIT_TRAY_ANSWER]) {
            fTrayHostPresses.TakeAnswers();
            _EndHeldPress(std::chrono::steady_clock::now());
            return;
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            if (synthetic) return;  // property changes are the server's to report
            auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->atom == (*fConnection)[Atom::_KIT_TIME]) {
                std::lock_guard<std::mutex> lock(fTimeLock);
                fServerTime = property->time;
                ++fTimeSerial;
                fTimeChanged.notify_all();
                return;
            }
        }
        fClipboard->OnEvent(event);
        return;
    }
    if (window == fConnection->Root()) {
        _RootEvent(event);
        return;
    }
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE || type == XCB_BUTTON_PRESS ||
        type == XCB_BUTTON_RELEASE)
        _SendPointerBeforeInput(
            reinterpret_cast<xcb_key_press_event_t*>(event));  // buttons: the same layout
    std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
    if (X11Window* target = _Find(window)) {
        target->OnEvent(event);
    } else if (type == XCB_CONFIGURE_NOTIFY || type == XCB_REPARENT_NOTIFY ||
               type == XCB_DESTROY_NOTIFY) {
        // Another client's window: a tray's, above a docked window.
        for (auto& [id, native] : fWindows) native->OnAncestorEvent(event);
    }
}

void X11Display::_RootEvent(xcb_generic_event_t* event) {
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MOTION_NOTIFY || type == XCB_ENTER_NOTIFY || type == XCB_LEAVE_NOTIFY) {
        // Selected while a window wants the pointer anywhere: the pointer moved over the bare
        // desktop, or went in or out of it. The batch's query says where it is now.
        fRootEventInBatch = fPointerMoved = true;
        if (type == XCB_MOTION_NOTIFY) fRootMotionTrusted = true;
        return;
    }
    if (type == XCB_CONFIGURE_NOTIFY) {
        if (event->response_type & 0x80) return;  // the screen's size is the server's word
        auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
        fConnection->SetScreenSize(configure->width, configure->height);
        fRoundTrips->SetScreenSize(configure->width, configure->height);
        fMonitors.Refresh();  // also how a monitor set or deleted by a client shows
        _ReloadRefresh();
        return;
    }
    if (type == XCB_CLIENT_MESSAGE) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == (*fConnection)[Atom::MANAGER] &&
            message->data.data32[1] == fTraySelection) {
            std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
            // Docking again may make a window anew with the new tray's visual, which registers
            // it under a new id: the map changes under the loop, so the loop goes over a copy.
            std::vector<X11Window*> windows;
            for (auto& [id, window] : fWindows) windows.push_back(window);
            for (X11Window* window : windows) window->OnTrayAppeared();
        }
    }
}

void X11Display::_DispatchGeneric(xcb_ge_generic_event_t* event) {
    if (event->extension != fConnection->XInputOpcode()) return;
    switch (event->event_type) {
        case XCB_INPUT_RAW_MOTION:
            fRawMotionInBatch = fPointerMoved = true;
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS: {
            auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
            NoteUserTime(raw->time);
            _RawButtonPress(uint8_t(raw->detail), raw->time);
            fPointerMoved = true;  // the buttons changed
            break;
        }
        case XCB_INPUT_RAW_BUTTON_RELEASE: {
            auto* raw = reinterpret_cast<xcb_input_raw_button_release_event_t*>(event);
            NoteUserTime(raw->time);
            if (!is_wheel_button(uint8_t(raw->detail)))
                fTrayHostPresses.Released(std::chrono::steady_clock::now());
            fPointerMoved = true;
            break;
        }
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE: {
            auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
            NoteUserTime(raw->time);
            break;
        }
        default:
            break;
    }
}

// Raw events carry no place: the pointer's is asked. A press acts where the pointer is, so the
// windows that follow it hear of that place first (an eyedropper picks the colour there), also
// when it got there without device motion, a warp just before the click.
void X11Display::_RawButtonPress(uint8_t button, xcb_timestamp_t time) {
    if (is_wheel_button(button)) return;
    const std::optional<PointerPlace> place = _AskPointer();
    if (!place) return;
    {
        std::lock_guard<std::mutex> lock(fPointerLock);
        if (fPacing.BeforePress(std::chrono::steady_clock::now(), *place,
                                fPointerWanted.load() > 0))
            _SendPointer(*place);
    }
    std::lock_guard<std::recursive_mutex> lock(fWindowsLock);
    // A press on a window that never takes the focus (the tray icon, a menu) leaves it alone.
    for (auto& [id, window] : fWindows)
        if (window->KeepsFocusElsewhereAt(place->x, place->y)) return;
    // One on a tray host's panel waits for the host's word (tray_host_press.h).
    if (_HoldsPress(place->x, place->y, time)) return;
    for (auto& [id, window] : fWindows) window->OnPressAnywhere(place->x, place->y, time);
}

void X11Display::_ReloadRefresh() {
    fRefresh.Load(fConnection->Raw(), fConnection->Root());
    std::lock_guard<std::mutex> lock(fPointerLock);
    const std::optional<PointerPlace> last = fPacing.Last();
    fPacing.SetFrame(last ? fRefresh.FrameAt(last->x, last->y) : fRefresh.FrameAt(-1, -1));
}

void X11Display::_ConnectionLost() {
    if (fLost.exchange(true)) return;
    fprintf(stderr, "%s: lost the connection to the X server on \"%s\"; quitting\n",
            program_invocation_short_name, fConnection->DisplayName().c_str());
    fflush(stderr);
    fClipboard->ConnectionLost();
    {
        std::lock_guard<std::mutex> lock(fTimeLock);
        fTimeChanged.notify_all();
    }
    // The display front decides what the loss means for the process. The event thread (this
    // one) has ended its loop by the time the process exits; it is joined first, as the
    // display's destructor, which that exit skips, would have done.
    static X11Display* lost = this;
    Display::ConnectionLost([] {
        if (lost->fEventThread.joinable() &&
            lost->fEventThread.get_id() != std::this_thread::get_id())
            lost->fEventThread.join();
    });
}

}  // namespace kit::x11
