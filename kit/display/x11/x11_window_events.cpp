// X11Window's events, on the display's event thread: X events in, kit messages out.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/display/x11/x11_display.h"
#include "kit/display/x11/x11_focus.h"
#include "kit/display/x11/x11_window.h"
#include "kit/graphics/interface_defs.h"

namespace kit::x11 {

namespace {

constexpr uint32_t kXEmbedEmbeddedNotify = 0;
constexpr uint32_t kIconicState = 3;

BMessage* pointer_message(uint32 what, BPoint where, BPoint screen, uint32 buttons,
                          uint32 modifiers) {
    return make_mouse_event(what, where, screen, buttons, modifiers, system_time()).release();
}

}  // namespace

void X11Window::OnEvent(xcb_generic_event_t* event) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId) return;
    // Any client can send any event (SendEvent): of the window's structure, only the server's
    // word counts, and a window manager's synthetic ConfigureNotify (see _OnConfigure).
    const bool synthetic = (event->response_type & 0x80) != 0;
    switch (event->response_type & ~0x80) {
        case XCB_EXPOSE: {
            auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
            _PaintExposed(fDisplay.Connection(), expose->x, expose->y, expose->width,
                          expose->height);
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
            _OnConfigure(reinterpret_cast<xcb_configure_notify_event_t*>(event));
            break;
        case XCB_REPARENT_NOTIFY:
            if (!synthetic) _OnReparent(reinterpret_cast<xcb_reparent_notify_event_t*>(event));
            break;
        case XCB_MAP_NOTIFY:
            if (!synthetic) _OnMapped();
            break;
        case XCB_UNMAP_NOTIFY:
            if (!synthetic) _OnUnmapped();
            break;
        case XCB_DESTROY_NOTIFY:
            if (!synthetic && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == fId)
                _OnDestroyed();
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            _OnButton(reinterpret_cast<xcb_button_press_event_t*>(event),
                      (event->response_type & ~0x80) == XCB_BUTTON_PRESS);
            break;
        case XCB_MOTION_NOTIFY: {
            auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            _OnMotion(motion->event_x, motion->event_y, motion->root_x, motion->root_y,
                      motion->state, motion->time);
            break;
        }
        case XCB_LEAVE_NOTIFY: {
            // The last position, outside the window, so that views learn the pointer left them.
            auto* leave = reinterpret_cast<xcb_leave_notify_event_t*>(event);
            if (leave->mode == XCB_NOTIFY_MODE_NORMAL &&
                leave->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                _OnMotion(leave->event_x, leave->event_y, leave->root_x, leave->root_y,
                          leave->state, leave->time);
            break;
        }
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            _OnKey(reinterpret_cast<xcb_key_press_event_t*>(event),
                   (event->response_type & ~0x80) == XCB_KEY_PRESS);
            break;
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            _OnFocus(reinterpret_cast<xcb_focus_in_event_t*>(event),
                     (event->response_type & ~0x80) == XCB_FOCUS_IN);
            break;
        case XCB_CLIENT_MESSAGE:
            _OnClientMessage(reinterpret_cast<xcb_client_message_event_t*>(event));
            break;
        case XCB_PROPERTY_NOTIFY:
            _OnProperty(reinterpret_cast<xcb_property_notify_event_t*>(event));
            break;
        case XCB_VISIBILITY_NOTIFY:
            if (reinterpret_cast<xcb_visibility_notify_event_t*>(event)->state !=
                XCB_VISIBILITY_UNOBSCURED)
                _KeepAbove();
            break;
        default:
            break;
    }
}

// --- Geometry

std::optional<X11Window::Point> X11Window::_QueryOrigin() {
    X11Connection& x = fDisplay.Connection();
    Reply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        x.Raw(), xcb_translate_coordinates(x.Raw(), fId, x.Root(), 0, 0), nullptr));
    if (!reply) return std::nullopt;
    return Point{reply->dst_x, reply->dst_y};
}

void X11Window::_OnConfigure(const xcb_configure_notify_event_t* event) {
    // ICCCM 4.1.5: a manager's synthetic event gives a managed top-level window's place in root
    // coordinates, and only that: a new size always comes from the server. Nobody manages a tray
    // icon or an override-redirect window, so a synthetic event about one is another client's.
    const bool synthetic = (event->response_type & 0x80) != 0;
    if (synthetic && (fDocking.Docked() || fDocking.Wanted() || fHints.overrideRedirect)) return;
    bool slotChanged = false;
    if (fDocking.Docked()) {
        // The tray gives the slot; the content keeps its size and stands in the slot's middle.
        slotChanged = event->width != fSlotWidth || event->height != fSlotHeight;
        fSlotWidth = event->width;
        fSlotHeight = event->height;
        fContentOffset = {(fSlotWidth - fWidth) / 2, (fSlotHeight - fHeight) / 2};
        _PaintExposed(fDisplay.Connection(), 0, 0, fSlotWidth, fSlotHeight);
    } else if (!synthetic && (event->width != fWidth || event->height != fHeight)) {
        fWidth = event->width;
        fHeight = event->height;
        _Post(make_resized_event(float(fWidth - 1), float(fHeight - 1), system_time()).release());
    }
    // A real event gives the place relative to the parent, which for a reparented window is the
    // manager's frame.
    if (synthetic || fParent == fDisplay.Connection().Root()) {
        _UpdatePosition({event->x, event->y});
    } else if (auto origin = _QueryOrigin()) {
        _UpdatePosition(*origin);
    }
    if (slotChanged) _PostDockChanged();
}

void X11Window::_AdoptSlot() {
    // The window may already have the size of its slot: a tray that sized it before embedding
    // it sends no ConfigureNotify after.
    X11Connection& x = fDisplay.Connection();
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.Raw(), xcb_get_geometry(x.Raw(), fId), nullptr));
    fSlotWidth = geometry ? geometry->width : fWidth;
    fSlotHeight = geometry ? geometry->height : fHeight;
    fContentOffset = {(fSlotWidth - fWidth) / 2, (fSlotHeight - fHeight) / 2};
}

void X11Window::_LeaveSlot() {
    // A margin left over would shift every place the server reports by it, and the slot's size
    // would come back with the next ConfigureNotify as a resize of the window.
    fContentOffset = {0, 0};
    if (fSlotWidth == fWidth && fSlotHeight == fHeight) return;
    const uint32_t values[] = {uint32_t(fWidth), uint32_t(fHeight)};
    xcb_configure_window(fDisplay.Connection().Raw(), fId,
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    fSlotWidth = fWidth;
    fSlotHeight = fHeight;
}

void X11Window::_OnMapped() {
    fMapped = true;
    // Mapped while it waits for a tray: not by the kit, which maps a tray icon only once it is
    // docked. A tray that died with the icon in its save-set hands it back to the root mapped,
    // and a window manager then frames it as a window of its own.
    if (fDocking.Mapped().withdraw) {
        _Withdraw();
        return;
    }
    if (fFocusOnMap) {
        fFocusOnMap = false;
        xcb_set_input_focus(fDisplay.Connection().Raw(), XCB_INPUT_FOCUS_PARENT, fId, fActivatedAt);
    }
    // Where the manager put the window, now that it manages it.
    if (auto origin = _QueryOrigin()) _UpdatePosition(*origin);
}

// Another window covers this one, which must stand above every managed window: it goes right
// above the highest of those, and so stays below the pop-ups (menus, tooltips) above them, which
// are gone again in a moment. A managed window is a top-level one that is not override-redirect
// (openbox's frames, a client of a manager that does not frame), or one that holds a client the
// manager manages (WM_STATE): i3's frames are override-redirect. Rare (a window raised or mapped
// over this one), so a few round trips, each asking about all the windows at once.
void X11Window::_KeepAbove() {
    if (!fHints.staysAbove || !fMapped || !fShown) return;
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, x.Root()), nullptr));
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());  // bottom first
    const int count = xcb_query_tree_children_length(tree.get());
    int self = 0;
    while (self < count && children[self] != fId) ++self;
    if (self >= count) return;
    const std::vector<xcb_window_t> above(children + self + 1, children + count);

    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    for (xcb_window_t w : above) attributes.push_back(xcb_get_window_attributes(c, w));
    std::vector<bool> managed(above.size(), false);
    std::vector<size_t> unmanagedShown;  // override-redirect and viewable: a frame of i3's?
    for (size_t i = 0; i < above.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        if (!a->override_redirect)
            managed[i] = true;
        else
            unmanagedShown.push_back(i);
    }
    std::vector<xcb_query_tree_cookie_t> trees;
    for (size_t i : unmanagedShown) trees.push_back(xcb_query_tree(c, above[i]));
    std::vector<std::pair<size_t, xcb_get_property_cookie_t>> states;
    for (size_t k = 0; k < unmanagedShown.size(); ++k) {
        const size_t i = unmanagedShown[k];
        states.emplace_back(
            i, xcb_get_property(c, 0, above[i], x[Atom::WM_STATE], XCB_ATOM_ANY, 0, 0));
        Reply<xcb_query_tree_reply_t> inside(xcb_query_tree_reply(c, trees[k], nullptr));
        if (!inside) continue;
        const xcb_window_t* kids = xcb_query_tree_children(inside.get());
        for (int j = 0; j < xcb_query_tree_children_length(inside.get()); ++j)
            states.emplace_back(
                i, xcb_get_property(c, 0, kids[j], x[Atom::WM_STATE], XCB_ATOM_ANY, 0, 0));
    }
    for (auto& [i, cookie] : states) {
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(c, cookie, nullptr));
        if (state && state->type != XCB_NONE) managed[i] = true;
    }
    xcb_window_t highest = XCB_WINDOW_NONE;
    for (size_t i = 0; i < above.size(); ++i)
        if (managed[i]) highest = above[i];
    if (!highest) return;
    // The sibling may be gone by now: the error is dropped, and its going uncovers this window.
    const uint32_t values[] = {highest, XCB_STACK_MODE_ABOVE};
    xcb_discard_reply(c,
                      xcb_configure_window_checked(
                          c, fId, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values)
                          .sequence);
    fDisplay.Reader().NoteOwnDrawing();
    x.Flush();
}

void X11Window::_OnUnmapped() {
    fMapped = false;
    // The kit's own Hide clears fShown first. A docked icon unmapped by someone else while its
    // tray manager is gone has lost its tray, even when no reparent or destruction says so.
    if (!fDocking.Docked() || !fShown) return;
    const xcb_window_t manager = fDisplay.TrayManager();
    const TrayDocking::Steps steps =
        fDocking.Unmapped(fShown, manager != fDockManager, manager && manager != fDockManager);
    _ApplyDocking(steps, manager);
    if (steps.changed) _PostDockChanged();
}

bool X11Window::_IsTrayWindow(xcb_window_t window) const {
    X11Connection& x = fDisplay.Connection();
    if (!window || !fDockManager || window == x.Root()) return false;
    const uint32_t clientBits = ~xcb_get_setup(x.Raw())->resource_id_mask;
    return (window & clientBits) == (fDockManager & clientBits);
}

void X11Window::_Withdraw() {
    X11Connection& x = fDisplay.Connection();
    xcb_unmap_window(x.Raw(), fId);
    if (!fHints.overrideRedirect) {
        // ICCCM 4.1.4: the synthetic UnmapNotify withdraws the window from a manager.
        xcb_unmap_notify_event_t unmap{};
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = x.Root();
        unmap.window = fId;
        xcb_send_event(x.Raw(), 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&unmap));
    }
    x.Flush();
}

void X11Window::_OnDestroyed() {
    const TrayDocking::Steps steps = fDocking.Destroyed();
    fDisplay.Unregister(fId);
    // Nothing of the old window is left to undo but what is the display's own: the pixmap, the
    // GC and the colormap stay, and serve the new window.
    fId = 0;
    fParent = 0;
    fMapped = false;
    fGrabbed = false;
    fContentOffset = {0, 0};
    fShown = false;
    _WatchAncestors();  // no window: none
    if (!_CreateX(fVisual, fDepth, fColormap)) {
        if (steps.changed) _PostDockChanged();
        return;
    }
    fDisplay.Register(fId, this);
    if (steps.changed) _PostDockChanged();
    // The tray itself may still run (another client destroyed its window for the icon): it is
    // asked at once. Otherwise the next tray's MANAGER message brings the request.
    if (steps.askTray)
        if (xcb_window_t manager = fDisplay.TrayManager()) _Dock(manager);
}

void X11Window::_OnReparent(const xcb_reparent_notify_event_t* event) {
    fParent = event->parent;
    const xcb_window_t root = fDisplay.Connection().Root();
    const TrayDocking::Parent parent = _IsTrayWindow(event->parent) ? TrayDocking::Parent::kTray
                                       : event->parent == root      ? TrayDocking::Parent::kRoot
                                                                    : TrayDocking::Parent::kOther;
    // Only a docked window that leaves its tray may go on to another one.
    const xcb_window_t manager =
        fDocking.Docked() ? fDisplay.TrayManager() : xcb_window_t(XCB_WINDOW_NONE);
    const TrayDocking::Steps steps =
        fDocking.Reparented(parent, manager && manager != fDockManager);
    _ApplyDocking(steps, manager);
    _WatchAncestors();
    // The kit hears where the window now stands before it hears of the docking: a tray item
    // reads the tray's colour around its frame then.
    if (auto origin = _QueryOrigin()) _UpdatePosition(*origin);
    if (steps.changed) _PostDockChanged();
}

std::vector<xcb_window_t> X11Window::_Ancestors() {
    std::vector<xcb_window_t> chain;
    if (!fId || !fDocking.Docked()) return chain;
    X11Connection& x = fDisplay.Connection();
    constexpr size_t kMaxDepth = 32;  // against a tree that changes while it is read
    for (xcb_window_t w = fId; chain.size() < kMaxDepth;) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(x.Raw(), xcb_query_tree(x.Raw(), w), nullptr));
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == x.Root()) break;
        w = tree->parent;
        chain.push_back(w);
    }
    return chain;
}

void X11Window::_WatchAncestors() {
    X11Connection& x = fDisplay.Connection();
    if (x.HasFailed()) {
        fWatched.clear();
        return;
    }
    // Another client's windows may go at any time: errors about them are dropped.
    auto select = [&](xcb_window_t window, uint32_t mask) {
        xcb_discard_reply(
            x.Raw(), xcb_change_window_attributes_checked(x.Raw(), window, XCB_CW_EVENT_MASK, &mask)
                         .sequence);
    };
    auto contains = [](const std::vector<xcb_window_t>& list, xcb_window_t window) {
        return std::find(list.begin(), list.end(), window) != list.end();
    };
    // The chain is read again once its windows are watched: one reparented in between (a window
    // manager framing the tray) is watched too.
    std::vector<xcb_window_t> chain = _Ancestors();
    for (int round = 0; round < 4; ++round) {
        for (xcb_window_t w : chain)
            if (!contains(fWatched, w)) select(w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        for (xcb_window_t w : fWatched)
            if (!contains(chain, w)) select(w, XCB_EVENT_MASK_NO_EVENT);
        fWatched = chain;
        std::vector<xcb_window_t> now = _Ancestors();
        if (now == chain) break;
        chain = std::move(now);
    }
    x.Flush();
}

void X11Window::OnAncestorEvent(xcb_generic_event_t* event) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    // The server's word about the tray's windows only: a synthetic event says nothing that a
    // real one on them or on their ancestors does not.
    if (!fId || fWatched.empty() || (event->response_type & 0x80)) return;
    const uint8_t type = event->response_type & ~0x80;
    // StructureNotify only: each event names the watched window itself.
    xcb_window_t window = XCB_WINDOW_NONE;
    if (type == XCB_CONFIGURE_NOTIFY)
        window = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
    else if (type == XCB_REPARENT_NOTIFY)
        window = reinterpret_cast<xcb_reparent_notify_event_t*>(event)->window;
    else if (type == XCB_DESTROY_NOTIFY)
        window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
    auto it = std::find(fWatched.begin(), fWatched.end(), window);
    if (it == fWatched.end()) return;
    if (type == XCB_DESTROY_NOTIFY) {
        fWatched.erase(it);
        return;
    }
    if (type == XCB_REPARENT_NOTIFY) _WatchAncestors();
    if (auto origin = _QueryOrigin()) _UpdatePosition(*origin);
}

void X11Window::_PostDockChanged() {
    std::optional<BRect> slot;
    if (fDocking.Docked())
        slot = BRect(float(-fContentOffset.x), float(-fContentOffset.y),
                     float(fSlotWidth - fContentOffset.x - 1),
                     float(fSlotHeight - fContentOffset.y - 1));
    _Post(make_dock_changed_event(fDocking.Docked(), slot).release());
}

void X11Window::_UpdatePosition(Point windowOrigin) {
    fOrigin = windowOrigin;
    const Point content{windowOrigin.x + fContentOffset.x, windowOrigin.y + fContentOffset.y};
    if (fRequested && !fSettled) {
        // Where a manager first puts a window it maps is its own choice, not its answer to a
        // move asked before: that move may be asked again.
        if (!fRequestedUnmapped) fSettled = content;
    } else if (fSettled && content != *fSettled) {
        // Moved by someone else (the user, the manager): the next request counts again.
        fRequested.reset();
        fSettled.reset();
    }
    if (content == fReported) return;
    fReported = content;
    std::unique_ptr<BMessage> moved =
        make_moved_event(BPoint(float(content.x), float(content.y)), system_time());
    // The kit already stands where it asked to be; its report waits for the fresh pointer event
    // the display sends within two frames.
    if (fRequested && content == *fRequested && fFreshPointerWish.load()) {
        PostHeldMove();
        fHeldMove = std::move(moved);
        return;
    }
    _Post(moved.release());
}

// --- Pointer and keys

void X11Window::_OnButton(const xcb_button_press_event_t* event, bool pressed) {
    // A tray may move its icons without telling them; every press says where the window is.
    const Point origin{event->root_x - event->event_x, event->root_y - event->event_y};
    if (origin != fOrigin) _UpdatePosition(origin);
    const BPoint where(float(event->event_x - fContentOffset.x),
                       float(event->event_y - fContentOffset.y));
    const BPoint screen(event->root_x, event->root_y);
    const uint32 modifiers = kit_modifiers(event->state, fDisplay.Layout());
    if (is_wheel_button(event->detail)) {
        if (!pressed) return;
        float dx, dy;
        wheel_delta(event->detail, &dx, &dy);
        _Post(make_wheel_event(dx, dy, system_time()).release());
        return;
    }
    if (!kit_button(event->detail)) return;
    const uint32 buttons = kit_buttons_after(event->state, event->detail, pressed);
    if (!pressed) {
        _Post(pointer_message(B_MOUSE_UP, where, screen, buttons, modifiers));
        return;
    }
    const int32 clicks = fClicks.Press(fPressClock.Microseconds(event->time), screen, buttons);
    _Post(make_mouse_down(where, screen, buttons, modifiers, system_time(), clicks).release());
}

void X11Window::_OnMotion(int eventX, int eventY, int rootX, int rootY, uint16_t state,
                          xcb_timestamp_t) {
    // Raw motion already reports every move to a window that wants them all.
    if (fWantsPointer && fDisplay.Connection().XInputOpcode()) return;
    _Post(pointer_message(
        B_MOUSE_MOVED, BPoint(float(eventX - fContentOffset.x), float(eventY - fContentOffset.y)),
        BPoint(float(rootX), float(rootY)), kit_buttons_of_state(state),
        kit_modifiers(state, fDisplay.Layout())));
}

void X11Window::OnPointerAnywhere(int rootX, int rootY, uint16_t state, xcb_timestamp_t) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || !fShown) {
        PostHeldMove();
        return;
    }
    const BPoint where(float(rootX - fReported.x), float(rootY - fReported.y));
    _Post(pointer_message(B_MOUSE_MOVED, where, BPoint(float(rootX), float(rootY)),
                          kit_buttons_of_state(state), kit_modifiers(state, fDisplay.Layout())));
}

void X11Window::_OnKey(const xcb_key_press_event_t* event, bool pressed) {
    const uint32_t sym = fDisplay.KeysymOf(event->detail, event->state);
    const std::string bytes = kit_key_bytes(sym);
    if (bytes.empty()) return;  // modifier keys and keys without text
    _Post(make_key_event(pressed ? B_KEY_DOWN : B_KEY_UP, bytes.c_str(), event->detail,
                         kit_modifiers(event->state, fDisplay.Layout()), system_time())
              .release());
}

// --- Focus

void X11Window::_OnFocus(const xcb_focus_in_event_t* event, bool in) {
    if (fKind == NativeWindowKind::kPopup || !fShown) return;
    if (!focus_change_counts(event->mode, event->detail)) return;
    if (in) {
        fFocusLooks.Cancel();
        _SetActive(true);
        return;
    }
    if (!fHints.focusByUserAction) {
        _SetActive(false);
        return;
    }
    // A floating tool: only the keyboard's moving the focus counts here (presses anywhere are
    // seen by the display), and only once the window manager had time to follow the pointer.
    if (!fActive || fFocusLooks.Pending()) return;
    const std::optional<ToolFocusFacts> state = _FocusState();
    if (state && fFocusLooks.Lost(std::chrono::steady_clock::now(), *state))
        fDisplay.FocusCheckDueAt(*fFocusLooks.Due());
}

std::optional<std::chrono::steady_clock::time_point> X11Window::CheckFocusLossWhenDue(
    std::chrono::steady_clock::time_point now) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fFocusLooks.Pending()) return std::nullopt;
    if (!fShown || !fActive) {
        fFocusLooks.Cancel();
        return std::nullopt;
    }
    if (now < *fFocusLooks.Due()) return fFocusLooks.Due();
    const FocusLook look = fFocusLooks.Look(now, _FocusState());
    if (look == FocusLook::kWaitAgain) return fFocusLooks.Due();
    if (look == FocusLook::kLose) _SetActive(false);
    return std::nullopt;
}

std::optional<ToolFocusFacts> X11Window::_FocusState() {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    auto top_level = [&](xcb_window_t window) -> xcb_window_t {
        for (int depth = 0; window && window != x.Root() && depth < 64; ++depth) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            if (!tree) return 0;
            if (tree->parent == x.Root()) return window;
            window = tree->parent;
        }
        return window;
    };
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, x.Root()), nullptr));
    if (!focus || !pointer) return std::nullopt;
    xcb_window_t focused = focus->focus;
    if (focused == XCB_INPUT_FOCUS_POINTER_ROOT) focused = 0;
    return ToolFocusFacts{top_level(focused), pointer->child ? pointer->child : x.Root(),
                          top_level(fId)};
}

void X11Window::OnPressAnywhere(int rootX, int rootY, xcb_timestamp_t time) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (LosesFocusToPressAt(rootX, rootY, time)) _SetActive(false);
}

bool X11Window::LosesFocusToPressAt(int rootX, int rootY, xcb_timestamp_t time) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || !fShown || !fActive || !fHints.focusByUserAction) return false;
    // The press that woke the window is older than its activation.
    if (fActivatedAt && int32_t(time - fActivatedAt) <= 0) return false;
    const bool inside = rootX >= fReported.x && rootX < fReported.x + fWidth &&
                        rootY >= fReported.y && rootY < fReported.y + fHeight;
    return !inside;
}

bool X11Window::KeepsFocusElsewhereAt(int rootX, int rootY) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || !fShown) return false;
    if (!fDocking.Docked() && fKind != NativeWindowKind::kPopup && !(fFlags & B_AVOID_FOCUS))
        return false;
    const int width = fDocking.Docked() ? fSlotWidth : fWidth,
              height = fDocking.Docked() ? fSlotHeight : fHeight;
    return rootX >= fOrigin.x && rootX < fOrigin.x + width && rootY >= fOrigin.y &&
           rootY < fOrigin.y + height;
}

void X11Window::_SetActive(bool active) {
    if (fActive == active) return;
    fActive = active;
    _Post(make_activation_event(active, system_time()).release());
}

// --- Messages and properties

void X11Window::_OnClientMessage(const xcb_client_message_event_t* event) {
    X11Connection& x = fDisplay.Connection();
    if (event->type == x[Atom::WM_PROTOCOLS]) {
        const uint32_t protocol = event->data.data32[0];
        if (protocol == x[Atom::WM_DELETE_WINDOW]) {
            _Post(make_close_request().release());
        } else if (protocol == x[Atom::_NET_WM_PING]) {
            // EWMH: answer by sending the message back to the root window.
            xcb_client_message_event_t pong = *event;
            pong.window = x.Root();
            xcb_send_event(
                x.Raw(), 0, x.Root(),
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&pong));
        }
    } else if (event->type == x[Atom::_XEMBED] && event->data.data32[1] == kXEmbedEmbeddedNotify) {
        // Anyone may send the message: it counts only when the window stands in the tray's
        // windows, where the tray that was asked put it.
        if (_IsTrayWindow(fParent)) {
            const TrayDocking::Steps steps = fDocking.Embedded();
            _ApplyDocking(steps, XCB_WINDOW_NONE);
            if (steps.changed) {
                _WatchAncestors();
                _PostDockChanged();
            }
        }
    }
}

void X11Window::_OnProperty(const xcb_property_notify_event_t* event) {
    X11Connection& x = fDisplay.Connection();
    if (event->atom != x[Atom::WM_STATE] || fHints.overrideRedirect) return;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        x.Raw(), xcb_get_property(x.Raw(), 0, fId, x[Atom::WM_STATE], x[Atom::WM_STATE], 0, 2),
        nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return;
    const bool iconic =
        *static_cast<uint32_t*>(xcb_get_property_value(reply.get())) == kIconicState;
    if (iconic == fMinimized) return;
    fMinimized = iconic;
    _Post(make_minimize_event(iconic, system_time()).release());
}

}  // namespace kit::x11
