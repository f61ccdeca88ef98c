// X11Window: the native window of one BWindow on an X server.
//
// The window's pixels live in a server-side pixmap as large as the content: Present copies the
// dirty area of the back buffer into it (MIT-SHM PutImage where the server shares memory, plain
// PutImage otherwise) and from there onto the window, so that an Expose is answered by the server
// copy alone, without asking the views to draw again.
//
// Geometry: the frame the kit sees is the content area in screen coordinates, whatever the window
// manager's decoration. Changes are reported when the server reports them; a move to where the
// window already stands, or again to where the window manager put it after the same request,
// sends nothing, so that a window manager that adjusts a position never starts a loop of moves.
//
// Threads: the NativeWindow methods run on the owning BWindow's thread; the On* handlers run on
// the display's event thread. Both sides take fLock for the state they share.
#pragma once

#include <xcb/xcb.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/display/display.h"
#include "kit/display/display_events.h"
#include "kit/display/tool_focus.h"
#include "kit/display/tray_docking.h"
#include "kit/display/x11/x11_input_map.h"
#include "kit/display/x11/x11_pixel_format.h"
#include "kit/display/x11/x11_shm_segment.h"
#include "kit/display/x11/x11_window_hints.h"

class BMessage;

namespace kit::x11 {

class X11Display;

class X11Window final : public NativeWindow {
public:
    X11Window(X11Display& display, const NativeWindowParams& params);
    ~X11Window() override;
    bool IsValid() const { return fId != 0; }
    xcb_window_t Id() const { return fId; }

    // --- NativeWindow

    void SetTitle(const char* title) override;
    void SetAttributes(window_look look, window_feel feel, uint32 flags) override;
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
    void MoveTo(BPoint leftTop) override;
    void ResizeTo(float width, float height) override;
    void Show() override;
    void Hide() override;
    void Activate(bool active) override;
    void Minimize(bool minimize) override;
    void Raise() override;
    void Present(const BBitmap& backBuffer, BRect area) override;
    void SetWantsPointerEverywhere(bool wants) override;
    bool SendFreshPointerSoon() override;
    [[nodiscard]] status_t DockInTray(bool redockOnNewTray) override;
    void UndockFromTray() override;

    // --- Event thread

    void OnEvent(xcb_generic_event_t* event);
    // The pointer moved anywhere (raw motion), in screen coordinates with the X state.
    void OnPointerAnywhere(int rootX, int rootY, uint16_t state, xcb_timestamp_t time);
    // A button went down somewhere on the screen at (rootX, rootY).
    void OnPressAnywhere(int rootX, int rootY, xcb_timestamp_t time);
    // Whether that press would take the window's focus away (a floating tool's, active, the
    // press outside it and later than its activation).
    bool LosesFocusToPressAt(int rootX, int rootY, xcb_timestamp_t time);
    // A floating tool's loss of the X focus that waits for the window manager to settle (see
    // x11_focus.h): decided when due; returns when the next look is due, if one is.
    std::optional<std::chrono::steady_clock::time_point> CheckFocusLossWhenDue(
        std::chrono::steady_clock::time_point now);
    // A tray manager appeared (MANAGER) or the one we were docked in went away.
    void OnTrayAppeared();
    // A structure event (ConfigureNotify, ReparentNotify, DestroyNotify) of a window other than
    // the program's own: when it is one of the tray's windows above a docked window, the docked
    // window learns where it now stands.
    void OnAncestorEvent(xcb_generic_event_t* event);
    bool WantsPointerEverywhere() const { return fWantsPointer; }
    // Whether the window asked for a fresh pointer event since the last; clears the wish.
    bool TakeFreshPointerWish() { return fFreshPointerWish.exchange(false); }
    // Posts the held report of the window's own move (see fHeldMove) when no pointer event
    // carries it now.
    void PostHeldMove();
    bool Shown() const { return fShown; }
    // Whether a press at this screen point lands on this window and it never takes the focus
    // (docked windows, pop-ups, B_AVOID_FOCUS): such presses leave the focus where it is.
    bool KeepsFocusElsewhereAt(int rootX, int rootY);

private:
    struct Point {
        int x = 0, y = 0;
        bool operator==(const Point& o) const { return x == o.x && y == o.y; }
        bool operator!=(const Point& o) const { return !(*this == o); }
    };

    // Window lifetime and properties (fLock held).
    bool _CreateX(xcb_visualid_t visual, uint8_t depth, xcb_colormap_t colormap);
    void _DestroyX();
    void _WriteAllProperties();
    void _WriteHints();
    void _WriteSizeHints();
    void _WriteTitle();
    xcb_timestamp_t _ActivationTime();  // without fLock
    void _ActivateLocked(xcb_timestamp_t time);
    // A window the display stacks and focuses itself (WindowHints::staysAbove): on top of the
    // managed windows again, once one of them covers it; and, as it hides, the focus back to the
    // window that had it before the window took it, when it still holds it.
    void _KeepAbove();
    void _GiveFocusBack();
    void _Dock(xcb_window_t manager);

    // Show and Hide but for telling the display of a changed wish for the pointer; false when
    // there was nothing to do.
    bool _Show();
    bool _Hide();

    // Presenting (fLock held).
    bool _EnsurePixmap(int width, int height);
    void _WaitForPresent();  // until the server is done with the last shared-memory present
    void _PresentsDone();    // until the server has done every present sent so far
    // A hidden window's presents wait until it is shown, which draws it whole: the segment and
    // the buffer they are staged in are given back meanwhile, and made again by the next one.
    void _ReleaseStaging();
    // On either connection: the event thread answers Expose on the main one, Present works on
    // the display's round-trip connection. A docked window's slot is painted on the main one
    // only, after the presents sent so far (see _PaintMargins).
    void _CopyToWindow(X11Connection& x, int left, int top, int width, int height);
    void _PaintExposed(X11Connection& x, int left, int top, int width, int height);
    // Paints part of a docked window's slot as its margins: see fMarginPixel.
    void _PaintMargins(X11Connection& x, int left, int top, int width, int height);

    // Events (event thread, fLock held unless said).
    void _OnConfigure(const xcb_configure_notify_event_t* event);
    void _OnReparent(const xcb_reparent_notify_event_t* event);
    void _OnMapped();
    void _OnUnmapped();
    // Another client destroyed the window (a tray that dies takes its icons' windows with it):
    // a new one takes its place, with the same pixels, and docks again when it asked to.
    void _OnDestroyed();
    // Whether `window` is one of the tray's: made by the client that owns the tray manager's
    // window that the icon asked to dock (a client's windows share the id bits outside the
    // server's resource mask). Neither the root, nor a window manager's frame, nor anybody
    // else's window is a tray.
    bool _IsTrayWindow(xcb_window_t window) const;
    // Out of the tray, or never in it: the window is unmapped and withdrawn from any window
    // manager that took it for a window of its own.
    void _Withdraw();
    // A docked window's slot is its size on the server; the content is centred in it.
    void _AdoptSlot();
    // Out of the slot: the window is its content again, on the server too, with no margins.
    void _LeaveSlot();
    // Tells the kit of docking or undocking, with the slot when docked.
    void _PostDockChanged();
    // The windows between a docked window and the root, nearest first; none when not docked.
    std::vector<xcb_window_t> _Ancestors();
    // Watches the windows _Ancestors gives (and no others) for moves: a tray moves its own
    // windows, and the icons inside them hear nothing of it.
    void _WatchAncestors();
    void _OnButton(const xcb_button_press_event_t* event, bool pressed);
    void _OnMotion(int eventX, int eventY, int rootX, int rootY, uint16_t state,
                   xcb_timestamp_t time);
    void _OnKey(const xcb_key_press_event_t* event, bool pressed);
    void _OnFocus(const xcb_focus_in_event_t* event, bool in);
    void _OnClientMessage(const xcb_client_message_event_t* event);
    void _OnProperty(const xcb_property_notify_event_t* event);
    void _UpdatePosition(Point windowOrigin);
    void _SetActive(bool active);
    void _Post(BMessage* event);
    // The origin of the window on the screen, asked of the server.
    std::optional<Point> _QueryOrigin();

    X11Display& fDisplay;
    std::shared_ptr<WindowEventPort> fPort;
    std::recursive_mutex fLock;

    xcb_window_t fId = 0;
    xcb_visualid_t fVisual = 0;
    xcb_colormap_t fColormap = 0;  // ours, for a visual other than the root's
    uint8_t fDepth = 0;
    PixelFormat fFormat;
    xcb_gcontext_t fGC = 0;
    xcb_pixmap_t fPixmap = 0;  // the content as last presented
    int fPixmapWidth = 0, fPixmapHeight = 0;
    ShmSegment fStaging;
    bool fStagingFailed = false;
    std::optional<xcb_get_input_focus_cookie_t> fPresentFence;  // the last ShmPutImage is done
    bool fPresentsInFlight = false;  // presents sent since _PresentsDone last waited for them
    std::vector<uint8_t> fPlainBuffer;

    std::string fTitle;
    window_look fLook;
    window_feel fFeel;
    uint32 fFlags;
    NativeWindowKind fKind;
    WindowHints fHints;
    float fMinWidth = 0, fMaxWidth = 32767, fMinHeight = 0, fMaxHeight = 32767;

    // Geometry: the content's size and its top-left on the screen, as the server last said.
    int fWidth, fHeight;
    // The size last asked for, which pinned size hints (B_NOT_RESIZABLE) hold: the server's
    // answer to a resize may come after the next hints are written (a resize just before Show).
    int fAskedWidth, fAskedHeight;
    Point fOrigin;    // of the X window
    Point fReported;  // the content top-left last reported to the kit
    std::atomic<bool> fFreshPointerWish{false};
    // The report of a move the kit asked for, while a fresh pointer event is due: it goes out
    // just before that event or any other message, so that one wake-up of the window's thread
    // serves both. Under fLock.
    std::unique_ptr<BMessage> fHeldMove;
    std::optional<Point> fRequested;  // the last move asked for
    std::optional<Point> fSettled;    // where the window stood after that move
    bool fRequestedUnmapped = false;  // that move was asked before the manager mapped the window
    xcb_window_t fParent = 0;

    std::atomic<bool> fShown{false};
    bool fMapped = false;
    bool fActive = false;  // as last reported to the kit
    std::atomic<bool> fWantsPointer{false};
    bool fMinimized = false;
    bool fGrabbed = false;
    bool fFocusOnMap = false;          // no window manager: take the focus once mapped
    xcb_timestamp_t fActivatedAt = 0;  // presses before this do not take the focus away
    xcb_window_t fFocusBefore = 0;     // see _GiveFocusBack
    // A floating tool's focus that went away from the pointer, looked at again (event thread).
    ToolFocusLooks fFocusLooks;
    // The top-level windows that have the X focus and that are under the pointer, and the
    // tool's own; nothing when the server does not answer.
    std::optional<ToolFocusFacts> _FocusState();

    // Tray.
    TrayDocking fDocking;
    // Carries out the steps of a change of docking but the owner's hearing of it (`changed`),
    // `manager` the tray that asks go to.
    void _ApplyDocking(const TrayDocking::Steps& steps, xcb_window_t manager);
    xcb_window_t fDockManager = 0;  // the tray manager last asked to dock the window
    Point fContentOffset;           // where the content stands inside the tray's slot
    int fSlotWidth = 0, fSlotHeight = 0;
    std::vector<xcb_window_t> fWatched;  // the tray's windows above the slot (_WatchAncestors)
    // With the screen's visual, a tray may paint nothing under its icons (the slot has no
    // background of its own), so margins left to the server would keep whatever stood there:
    // they take the colour of the content's top-left pixel instead, for a tray item the tray's.
    std::optional<uint32_t> fMarginPixel;  // set as the GC's foreground at each fill
    uint16_t fPressedState = 0;
    // Multiple clicks, compared by every button held after the press.
    PressClock fPressClock;
    ClickCounter fClicks;
};

}  // namespace kit::x11
