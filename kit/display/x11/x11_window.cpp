// X11Window's life and its requests: creating the X window with its properties, showing, hiding,
// moving, focus and the tray. Events are in x11_window_events.cpp, presenting in
// x11_window_present.cpp.
#include "kit/display/x11/x11_window.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/display/x11/x11_display.h"
#include "kit/display/x11/x11_window_icon.h"

namespace kit::x11 {

namespace {

constexpr uint32_t kEventMask =
    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
    XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
    XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_PROPERTY_CHANGE;

// ICCCM WM_HINTS flags and states; XEmbed flags; tray opcodes.
constexpr uint32_t kInputHint = 1, kStateHint = 2, kWindowGroupHint = 64;
constexpr uint32_t kNormalState = 1, kIconicState = 3;
constexpr uint32_t kXEmbedMapped = 1;
constexpr uint32_t kSystemTrayRequestDock = 0;
// _NET_WM_STATE actions.
constexpr uint32_t kStateRemove = 0, kStateAdd = 1;
// How long a menu keeps trying to take the pointer from a grab that is just ending.
constexpr auto kGrabPatience = std::chrono::milliseconds(300);

// A window that the display keeps above the others hears when another comes to cover it.
uint32_t event_mask(const WindowHints& hints) {
    return kEventMask | (hints.staysAbove ? XCB_EVENT_MASK_VISIBILITY_CHANGE : 0);
}

int whole(float v) {
    if (!(v == v)) return 0;
    return int(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
}

}  // namespace

X11Window::X11Window(X11Display& display, const NativeWindowParams& params)
    : fDisplay(display),
      fPort(params.port),
      fStaging(display.RoundTrips()),
      fTitle(params.title ? params.title : ""),
      fLook(params.look),
      fFeel(params.feel),
      fFlags(params.flags),
      fKind(params.kind),
      fHints(window_hints(params.look, params.feel, params.flags, params.kind)) {
    fWidth = std::max(1, whole(params.frame.Width()) + 1);
    fHeight = std::max(1, whole(params.frame.Height()) + 1);
    fAskedWidth = fWidth;
    fAskedHeight = fHeight;
    fOrigin = {whole(params.frame.left), whole(params.frame.top)};
    fReported = fOrigin;
    X11Connection& x = fDisplay.Connection();
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        if (!_CreateX(x.RootVisual().id, x.Screen()->root_depth, 0)) return;
    }
    fDisplay.Register(fId, this);
}

X11Window::~X11Window() {
    if (fId) fDisplay.Unregister(fId);
    bool wanted = fWantsPointer;
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        fWantsPointer = false;
        _DestroyX();
    }
    if (wanted) fDisplay.PointerWishChanged();
    fDisplay.Connection().Flush();
}

bool X11Window::_CreateX(xcb_visualid_t visual, uint8_t depth, xcb_colormap_t colormap) {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    VisualChoice choice;
    if (!x.FormatOfVisual(visual, &choice)) return false;
    fFormat = choice.format;
    fVisual = visual;
    if (visual == x.RootVisual().id) fFormat.alphaMask = 0;
    fDepth = depth;

    // Values in the order of their mask bits. A docked icon's margins show the tray behind it:
    // transparent pixels with the tray's own visual, its background otherwise. Elsewhere the
    // window's pixmap paints everything, so the server clears nothing.
    const bool docking = fDocking.Wanted();
    uint32_t mask = 0;
    std::vector<uint32_t> values;
    if (docking && colormap) {
        mask |= XCB_CW_BACK_PIXEL;
        values.push_back(0);
    } else {
        mask |= XCB_CW_BACK_PIXMAP;
        values.push_back(docking ? uint32_t(XCB_BACK_PIXMAP_PARENT_RELATIVE)
                                 : uint32_t(XCB_BACK_PIXMAP_NONE));
    }
    mask |= XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    values.insert(values.end(), {0, fHints.overrideRedirect ? 1u : 0u, event_mask(fHints)});
    if (colormap) {
        mask |= XCB_CW_COLORMAP;
        values.push_back(colormap);
    }
    xcb_window_t id = xcb_generate_id(c);
    const Point at = fDocking.Docked() || docking ? Point{0, 0} : fOrigin;
    if (!x.Check(
            xcb_create_window_checked(c, depth, id, x.Root(), int16_t(at.x), int16_t(at.y),
                                      uint16_t(fWidth), uint16_t(fHeight), 0,
                                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, mask, values.data()),
            "creating a window"))
        return false;
    fId = id;
    fColormap = colormap;
    fParent = x.Root();
    fMarginPixel.reset();
    _WriteAllProperties();
    return true;
}

void X11Window::_DestroyX() {
    if (!fId) return;
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    // The presents on the other connection are all done before their pixmap and window go; the
    // copies the event thread sent from the pixmap come before its end on this one.
    if (fGC) _PresentsDone();
    fDisplay.RoundTrips().ReportQueuedErrors();
    if (!x.HasFailed()) {
        if (fGrabbed) {
            xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        }
        if (fPixmap) xcb_free_pixmap(c, fPixmap);
        if (fGC) xcb_free_gc(c, fGC);
        xcb_destroy_window(c, fId);
        if (fColormap) xcb_free_colormap(c, fColormap);
    }
    fStaging.Release();
    fGrabbed = false;
    fGC = 0;
    fPixmap = 0;
    fPixmapWidth = fPixmapHeight = 0;
    fColormap = 0;
    fId = 0;
    fMapped = false;
    _WatchAncestors();  // no window: none
}

// --- Properties

void X11Window::_WriteAllProperties() {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    const char* name = program_invocation_short_name;
    std::string wmClass = std::string(name) + '\0' + std::string(name) + '\0';
    if (wmClass.size() > 1 && wmClass[strlen(name) + 1] >= 'a' && wmClass[strlen(name) + 1] <= 'z')
        wmClass[strlen(name) + 1] = char(wmClass[strlen(name) + 1] - 'a' + 'A');
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.data());
    const uint32_t protocols[] = {x[Atom::WM_DELETE_WINDOW], x[Atom::_NET_WM_PING]};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::WM_PROTOCOLS], XCB_ATOM_ATOM, 32, 2,
                        protocols);
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_PID], XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING,
                        8, uint32_t(strlen(host)), host);
    const uint32_t leader = fDisplay.HelperWindow();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::WM_CLIENT_LEADER], XCB_ATOM_WINDOW,
                        32, 1, &leader);
    _WriteTitle();
    _WriteHints();
    _WriteSizeHints();
    if (!fHints.overrideRedirect) write_program_icon(x, fId);
    if (fDocking.Wanted()) {
        const uint32_t info[] = {0, fShown ? kXEmbedMapped : 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_XEMBED_INFO],
                            x[Atom::_XEMBED_INFO], 32, 2, info);
    }
}

void X11Window::_WriteTitle() {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    const uint32_t length = uint32_t(fTitle.size());
    bool ascii = true;
    for (unsigned char ch : fTitle) ascii = ascii && ch < 0x80;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, XCB_ATOM_WM_NAME,
                        ascii ? xcb_atom_t(XCB_ATOM_STRING) : x[Atom::UTF8_STRING], 8, length,
                        fTitle.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_NAME], x[Atom::UTF8_STRING],
                        8, length, fTitle.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_ICON_NAME],
                        x[Atom::UTF8_STRING], 8, length, fTitle.data());
}

void X11Window::_WriteHints() {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    const uint32_t type = x[fHints.type];
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM,
                        32, 1, &type);
    std::vector<uint32_t> states;
    for (Atom state : fHints.states) states.push_back(x[state]);
    if (fMinimized) states.push_back(x[Atom::_NET_WM_STATE_HIDDEN]);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_STATE], XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    const MotifHints& m = fHints.motif;
    const uint32_t motif[] = {m.flags, m.functions, m.decorations, m.inputMode, m.status};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_MOTIF_WM_HINTS],
                        x[Atom::_MOTIF_WM_HINTS], 32, 5, motif);
    if (fHints.allDesktops) {
        const uint32_t all = 0xffffffffu;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_DESKTOP],
                            XCB_ATOM_CARDINAL, 32, 1, &all);
    }
    const uint32_t wmHints[9] = {kInputHint | kStateHint | kWindowGroupHint,
                                 fHints.acceptsFocus ? 1u : 0u,
                                 fMinimized ? kIconicState : kNormalState,
                                 0,
                                 0,
                                 0,
                                 0,
                                 0,
                                 fDisplay.HelperWindow()};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        wmHints);
}

void X11Window::_WriteSizeHints() {
    SizeHints hints =
        size_hints(fFlags, fMinWidth, fMaxWidth, fMinHeight, fMaxHeight, fAskedWidth, fAskedHeight);
    hints.values[1] = uint32_t(fOrigin.x);
    hints.values[2] = uint32_t(fOrigin.y);
    hints.values[3] = uint32_t(fWidth);
    hints.values[4] = uint32_t(fHeight);
    if (fDocking.Wanted()) {
        // A tray sizes an icon's slot by the size the icon asks for in its hints.
        hints.values[0] |= SizeHints::kPBaseSize;
        hints.values[5] = hints.values[7] = hints.values[15] = uint32_t(fWidth);
        hints.values[6] = hints.values[8] = hints.values[16] = uint32_t(fHeight);
    }
    xcb_change_property(fDisplay.Connection().Raw(), XCB_PROP_MODE_REPLACE, fId,
                        XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints.values);
}

void X11Window::SetTitle(const char* title) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fTitle = title ? title : "";
    if (!fId) return;
    _WriteTitle();
    fDisplay.Connection().Flush();
}

void X11Window::SetAttributes(window_look look, window_feel feel, uint32 flags) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    WindowHints old = fHints;
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fHints = window_hints(look, feel, flags, fKind);
    if (!fId) return;
    _WriteHints();
    _WriteSizeHints();
    X11Connection& x = fDisplay.Connection();
    if (old.overrideRedirect != fHints.overrideRedirect || old.staysAbove != fHints.staysAbove) {
        // Whether the window manager sees the window counts from its next map.
        const uint32_t values[] = {fHints.overrideRedirect ? 1u : 0u, event_mask(fHints)};
        xcb_change_window_attributes(x.Raw(), fId, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                                     values);
    }
    // A mapped window's states change through the window manager (EWMH _NET_WM_STATE).
    if (fMapped && !fHints.overrideRedirect) {
        auto has = [](const WindowHints& h, Atom a) {
            return std::find(h.states.begin(), h.states.end(), a) != h.states.end();
        };
        for (Atom state : {Atom::_NET_WM_STATE_ABOVE, Atom::_NET_WM_STATE_STICKY,
                           Atom::_NET_WM_STATE_SKIP_TASKBAR, Atom::_NET_WM_STATE_SKIP_PAGER}) {
            if (has(old, state) == has(fHints, state)) continue;
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = fId;
            message.type = x[Atom::_NET_WM_STATE];
            message.data.data32[0] = has(fHints, state) ? kStateAdd : kStateRemove;
            message.data.data32[1] = x[state];
            message.data.data32[3] = 1;
            xcb_send_event(
                x.Raw(), 0, x.Root(),
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
        }
    }
    x.Flush();
}

void X11Window::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fMinWidth = minWidth;
    fMaxWidth = maxWidth;
    fMinHeight = minHeight;
    fMaxHeight = maxHeight;
    if (!fId) return;
    _WriteSizeHints();
    fDisplay.Connection().Flush();
}

// --- Geometry

void X11Window::MoveTo(BPoint leftTop) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || fDocking.Docked()) return;  // the tray decides where its icons stand
    const Point wanted{whole(leftTop.x), whole(leftTop.y)};
    const Point current = fReported;
    if (wanted == current && !(fRequested && !fSettled)) return;
    // The window manager already answered this very request with where the window stands now.
    if (fRequested && *fRequested == wanted && fSettled && *fSettled == current) return;
    fRequested = wanted;
    fRequestedUnmapped = !fMapped;
    fSettled.reset();
    const int32_t values[] = {wanted.x, wanted.y};
    if (fHints.overrideRedirect && fWantsPointer && fShown) {
        // A tool moving at a pointer frame, after its read: the move waits in the round-trip
        // connection's buffer for the present of the frame, and reaches the server with it in
        // one turn; where no present follows, the event thread sends it within a frame.
        xcb_configure_window(fDisplay.RoundTrips().Raw(), fId,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        fDisplay.Reader().NoteOwnDrawing();
        fDisplay.MoveWaitsForFlush();
        return;
    }
    xcb_configure_window(fDisplay.Connection().Raw(), fId,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    fDisplay.Reader().NoteOwnDrawing();
    fDisplay.Connection().Flush();
}

void X11Window::ResizeTo(float width, float height) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId) return;
    const int w = std::max(1, whole(width) + 1), h = std::max(1, whole(height) + 1);
    if (fDocking.Docked()) {
        // The slot stays the tray's; the content is centred in it again, and the tray learns
        // the size the icon would like.
        fWidth = fAskedWidth = w;
        fHeight = fAskedHeight = h;
        fContentOffset = {(fSlotWidth - fWidth) / 2, (fSlotHeight - fHeight) / 2};
        _WriteSizeHints();
        // The margins are painted again; the kit presents the content anew after a resize.
        _PaintMargins(fDisplay.Connection(), 0, 0, fSlotWidth, fSlotHeight);
        fDisplay.Connection().Flush();
        return;
    }
    if (w == fWidth && h == fHeight && w == fAskedWidth && h == fAskedHeight) return;
    fAskedWidth = w;
    fAskedHeight = h;
    // The pinned size hints follow the program's own resize first, or the manager refuses it.
    if (fFlags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE)) _WriteSizeHints();
    const uint32_t values[] = {uint32_t(w), uint32_t(h)};
    xcb_configure_window(fDisplay.Connection().Raw(), fId,
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    fDisplay.Reader().NoteOwnDrawing();
    fDisplay.Connection().Flush();
}

// --- Showing and focus

// A shown window that wants the pointer anywhere makes the display watch its motion, so the
// display hears of it after the window's lock is let go.
void X11Window::Show() {
    if (_Show() && fWantsPointer) fDisplay.PointerWishChanged();
}

void X11Window::Hide() {
    if (_Hide() && fWantsPointer) fDisplay.PointerWishChanged();
}

bool X11Window::_Show() {
    // Asked before the lock: a fresh time needs the event thread, which may be waiting for it.
    const xcb_timestamp_t time = _ActivationTime();
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || fShown) return false;
    fShown = true;
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    if (fDocking.Wanted()) {
        const uint32_t info[] = {0, kXEmbedMapped};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_XEMBED_INFO],
                            x[Atom::_XEMBED_INFO], 32, 2, info);
        if (fDocking.Docked()) xcb_map_window(c, fId);
        x.Flush();
        return true;
    }
    if (fKind == NativeWindowKind::kPopup) {
        xcb_map_window(c, fId);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, fId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // A menu holds the pointer and the keyboard while it is open. The press that opened it
        // may still hold a grab of its own for a moment, and another program may hold either
        // briefly; keep trying for a while.
        const auto deadline = std::chrono::steady_clock::now() + kGrabPatience;
        const uint16_t pointerMask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                     XCB_EVENT_MASK_LEAVE_WINDOW;
        bool pointerHeld = false, keyboardHeld = false;
        for (;;) {
            if (!pointerHeld) {
                Reply<xcb_grab_pointer_reply_t> pointer(xcb_grab_pointer_reply(
                    c,
                    xcb_grab_pointer(c, 0, fId, pointerMask, XCB_GRAB_MODE_ASYNC,
                                     XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                    nullptr));
                pointerHeld = pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS;
            }
            if (!keyboardHeld) {
                Reply<xcb_grab_keyboard_reply_t> keyboard(xcb_grab_keyboard_reply(
                    c,
                    xcb_grab_keyboard(c, 0, fId, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                      XCB_GRAB_MODE_ASYNC),
                    nullptr));
                keyboardHeld = keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS;
            }
            if ((pointerHeld && keyboardHeld) || x.HasFailed() ||
                std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        fGrabbed = pointerHeld || keyboardHeld;
        x.Flush();
        return true;
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_USER_TIME],
                        XCB_ATOM_CARDINAL, 32, 1, &time);
    if (fHints.followToCurrentDesktop && !fHints.allDesktops) {
        int64 desktop = fDisplay.CurrentDesktop();
        if (desktop >= 0) {
            const uint32_t value = uint32_t(desktop);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_DESKTOP],
                                XCB_ATOM_CARDINAL, 32, 1, &value);
        }
    }
    _WriteHints();
    _WriteSizeHints();
    if (fHints.staysAbove) {
        // No window manager stacks it: it goes on top of everything shown now.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, fId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    xcb_map_window(c, fId);
    fDisplay.Reader().NoteOwnDrawing();
    // The map goes out with the activation's requests: a window the display focuses itself is
    // then never viewable without the focus (see _ActivateLocked).
    if (fHints.acceptsFocus) _ActivateLocked(time);
    x.Flush();
    return true;
}

bool X11Window::_Hide() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || !fShown) return false;
    fShown = false;
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    if (fGrabbed) {
        xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
        xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
        fGrabbed = false;
    }
    if (fDocking.Wanted()) {
        const uint32_t info[] = {0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_XEMBED_INFO],
                            x[Atom::_XEMBED_INFO], 32, 2, info);
    }
    if (fHints.staysAbove) _GiveFocusBack();
    xcb_unmap_window(c, fId);
    fDisplay.Reader().NoteOwnDrawing();
    if (!fHints.overrideRedirect && !fDocking.Docked()) {
        // ICCCM 4.1.4: the synthetic UnmapNotify withdraws the window even from a manager that
        // has not mapped it yet.
        xcb_unmap_notify_event_t unmap{};
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = x.Root();
        unmap.window = fId;
        xcb_send_event(c, 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&unmap));
    }
    x.Flush();
    _SetActive(false);
    _ReleaseStaging();
    return true;
}

void X11Window::Activate(bool active) {
    const xcb_timestamp_t time = active ? _ActivationTime() : 0;
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || !fShown) return;
    if (active) {
        if (fHints.acceptsFocus && !fDocking.Docked() && fKind != NativeWindowKind::kPopup)
            _ActivateLocked(time);
        return;
    }
    _SetActive(false);
}

xcb_timestamp_t X11Window::_ActivationTime() {
    // The user's latest input; without any yet (a program just started) the present moment.
    xcb_timestamp_t time = fDisplay.LastUserTime();
    return time ? time : fDisplay.ServerTime();
}

void X11Window::_ActivateLocked(xcb_timestamp_t time) {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    fActivatedAt = time;
    if (!fHints.overrideRedirect && fDisplay.WindowManagerRuns()) {
        if (fHints.followToCurrentDesktop && !fHints.allDesktops) {
            int64 desktop = fDisplay.CurrentDesktop();
            if (desktop >= 0) {
                xcb_client_message_event_t move{};
                move.response_type = XCB_CLIENT_MESSAGE;
                move.format = 32;
                move.window = fId;
                move.type = x[Atom::_NET_WM_DESKTOP];
                move.data.data32[0] = uint32_t(desktop);
                move.data.data32[1] = 1;
                xcb_send_event(
                    c, 0, x.Root(),
                    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char*>(&move));
            }
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, fId, x[Atom::_NET_WM_USER_TIME],
                            XCB_ATOM_CARDINAL, 32, 1, &time);
        // EWMH: source 1, an application acting on the user's input of `time`.
        xcb_client_message_event_t activate{};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.format = 32;
        activate.window = fId;
        activate.type = x[Atom::_NET_ACTIVE_WINDOW];
        activate.data.data32[0] = 1;
        activate.data.data32[1] = time;
        activate.data.data32[2] = XCB_WINDOW_NONE;
        xcb_send_event(c, 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&activate));
    } else {
        // No window manager, or none that sees the window: it takes the focus itself once it
        // is viewable, as of the user's input that woke it (so a later click elsewhere, which a
        // window manager answers with that click's time, still wins), and hands it back to the
        // window that had it when it hides.
        // The server maps an override-redirect window at once, so its focus is asked right
        // behind the map, in the same flush (the focus it had is asked on the other connection
        // before the map goes out): whoever sees it viewable sees it focused, and its FocusIn
        // comes before any press made on seeing it. Asked at the MapNotify, which the event
        // thread may read a frame late, the focus came after such a press, which found the tool
        // not yet active and was lost. A managed window is mapped only once its manager lets it.
        if (fHints.staysAbove) {
            X11Connection& trips = fDisplay.RoundTrips();
            Reply<xcb_get_input_focus_reply_t> focus(
                xcb_get_input_focus_reply(trips.Raw(), xcb_get_input_focus(trips.Raw()), nullptr));
            if (focus && focus->focus != fId && focus->focus != x.Root() &&
                focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT && focus->focus != XCB_NONE)
                fFocusBefore = focus->focus;
        }
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, fId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        if (fMapped || fHints.overrideRedirect)
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, fId, time);
        else
            fFocusOnMap = true;
    }
    x.Flush();
}

void X11Window::_GiveFocusBack() {
    const xcb_window_t before = fFocusBefore;
    fFocusBefore = 0;
    if (!before || !fMapped) return;
    // Only a focus the window still holds: a click elsewhere has given it to the window clicked,
    // or is about to, with the time of that click, which the hand-back uses too so that the
    // window manager's choice wins either way. The window may be gone: errors are dropped.
    X11Connection& trips = fDisplay.RoundTrips();
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(trips.Raw(), xcb_get_input_focus(trips.Raw()), nullptr));
    if (!focus || focus->focus != fId) return;
    const xcb_timestamp_t time = fDisplay.LastUserTime();
    xcb_connection_t* c = fDisplay.Connection().Raw();
    xcb_discard_reply(c,
                      xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, before,
                                                  time ? time : xcb_timestamp_t(XCB_CURRENT_TIME))
                          .sequence);
}

void X11Window::Minimize(bool minimize) {
    const xcb_timestamp_t time = minimize ? 0 : _ActivationTime();
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || fDocking.Docked() || fHints.overrideRedirect) return;
    X11Connection& x = fDisplay.Connection();
    if (minimize == fMinimized) return;
    fMinimized = minimize;
    if (minimize) {
        // ICCCM 4.1.4: WM_CHANGE_STATE with IconicState asks the manager to iconify.
        xcb_client_message_event_t change{};
        change.response_type = XCB_CLIENT_MESSAGE;
        change.format = 32;
        change.window = fId;
        change.type = x[Atom::WM_CHANGE_STATE];
        change.data.data32[0] = kIconicState;
        xcb_send_event(x.Raw(), 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&change));
    } else if (fShown) {
        xcb_map_window(x.Raw(), fId);
        if (fHints.acceptsFocus) _ActivateLocked(time);
    }
    x.Flush();
}

void X11Window::Raise() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || fDocking.Docked()) return;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(fDisplay.Connection().Raw(), fId, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    fDisplay.Connection().Flush();
}

void X11Window::SetWantsPointerEverywhere(bool wants) {
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        if (fWantsPointer == wants) return;
        fWantsPointer = wants;
    }
    fDisplay.PointerWishChanged();
}

bool X11Window::SendFreshPointerSoon() {
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        if (!fId || !fWantsPointer || !fDisplay.Connection().XInputOpcode()) return false;
    }
    fFreshPointerWish = true;
    fDisplay.FreshPointerWanted();
    return true;
}

// --- The tray

status_t X11Window::DockInTray(bool redockOnNewTray) {
    xcb_window_t manager = fDisplay.TrayManager();
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        if (!fDocking.Dock(redockOnNewTray, manager != XCB_WINDOW_NONE).askTray) return B_NO_INIT;
    }
    _Dock(manager);
    return B_OK;
}

void X11Window::_Dock(xcb_window_t manager) {
    X11Connection& x = fDisplay.Connection();
    // Icons take the tray's visual where it names one (an ARGB tray draws them translucent);
    // a window's visual is fixed, so the window is made again with it.
    xcb_visualid_t visual = fDisplay.TrayVisual(manager);
    if (!visual) visual = x.RootVisual().id;
    VisualChoice choice;
    if (!x.FormatOfVisual(visual, &choice)) {
        visual = x.RootVisual().id;
        choice = x.RootVisual();
    }
    xcb_window_t oldId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        if (!fId) return;
        if (visual != fVisual) oldId = fId;
        fDockManager = manager;
    }
    if (oldId) {
        fDisplay.Unregister(oldId);
        std::unique_lock<std::recursive_mutex> lock(fLock);
        if (fId != oldId) {
            // Another client destroyed the window in the meantime, and the event thread made and
            // registered a new one with the old visual: that one is made again in its turn.
            lock.unlock();
            _Dock(manager);
            return;
        }
        _DestroyX();
        xcb_colormap_t colormap = 0;
        if (visual != x.RootVisual().id) {
            colormap = xcb_generate_id(x.Raw());
            xcb_create_colormap(x.Raw(), XCB_COLORMAP_ALLOC_NONE, colormap, x.Root(), visual);
        }
        if (!_CreateX(visual, choice.depth, colormap)) return;
    }
    if (oldId) fDisplay.Register(fId, this);
    std::lock_guard<std::recursive_mutex> lock(fLock);
    _WriteSizeHints();
    const uint32_t info[] = {0, fShown ? kXEmbedMapped : 0};
    xcb_change_property(x.Raw(), XCB_PROP_MODE_REPLACE, fId, x[Atom::_XEMBED_INFO],
                        x[Atom::_XEMBED_INFO], 32, 2, info);
    xcb_client_message_event_t dock{};
    dock.response_type = XCB_CLIENT_MESSAGE;
    dock.format = 32;
    dock.window = manager;
    dock.type = x[Atom::_NET_SYSTEM_TRAY_OPCODE];
    dock.data.data32[0] = fDisplay.LastUserTime();
    dock.data.data32[1] = kSystemTrayRequestDock;
    dock.data.data32[2] = fId;
    xcb_send_event(x.Raw(), 0, manager, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&dock));
    x.Flush();
}

void X11Window::_ApplyDocking(const TrayDocking::Steps& steps, xcb_window_t manager) {
    X11Connection& x = fDisplay.Connection();
    // Out of the slot, whichever way: the places and sizes the server reports are the content's.
    if (steps.lostTray || steps.leaveTray) _LeaveSlot();
    if (steps.lostTray) fShown = false;
    if (steps.leaveTray) {
        xcb_unmap_window(x.Raw(), fId);
        xcb_reparent_window(x.Raw(), fId, x.Root(), int16_t(fOrigin.x), int16_t(fOrigin.y));
        x.Flush();
    }
    if (steps.withdraw) _Withdraw();
    if (steps.adoptSlot) _AdoptSlot();
    if (steps.askTray && manager) _Dock(manager);
}

void X11Window::UndockFromTray() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    const TrayDocking::Steps steps = fDocking.Undock();
    if (!fId) return;
    X11Connection& x = fDisplay.Connection();
    _ApplyDocking(steps, XCB_WINDOW_NONE);
    if (steps.changed) {
        _WatchAncestors();  // undocked: none
        _Post(make_dock_changed_event(false).release());
    }
    xcb_delete_property(x.Raw(), fId, x[Atom::_XEMBED_INFO]);
    fShown = false;
    x.Flush();
}

void X11Window::OnTrayAppeared() {
    bool dock;
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        dock = fDocking.TrayAppeared().askTray && fId;
    }
    if (!dock) return;
    if (xcb_window_t manager = fDisplay.TrayManager()) _Dock(manager);
}

void X11Window::_Post(BMessage* event) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    PostHeldMove();
    fDisplay.Post(fPort, event);
}

void X11Window::PostHeldMove() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (fHeldMove) fDisplay.Post(fPort, fHeldMove.release());
}

}  // namespace kit::x11
