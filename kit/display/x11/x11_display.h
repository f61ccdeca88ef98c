// X11Display: the kit's display on an X server, through XCB.
//
// One connection and one event thread. The thread turns X events into the kit's messages and
// hands them to the windows' ports; the windows' own requests and the clipboard's transfers are
// sent from the calling thread on the same connection, which XCB allows. The round trips that
// the windows' threads make many times a second (screen reads, presents, pointer queries) go
// over a second connection that carries no events: there the waiting thread reads its own reply,
// where on the first one the event thread, which is always reading, would wake to hand it over.
// When the connection breaks the thread says so in one line, asks the application to quit (its
// windows quit with it) and makes sure the process ends with a non-zero status.
//
// Input beyond the windows' own events comes from XInput 2 raw events on the root window: raw
// motion drives the pointer events of windows that want them anywhere on the screen (at most one
// a refresh of the monitor under the pointer, the latest position; no screen shows more), raw
// button presses tell the floating tools that the user clicked elsewhere, raw key presses count as
// the user's input for activation and the clipboard. A pointer moved without device motion (a warp,
// an absolute XTest move) raises no raw event: while such windows are shown, the event thread
// also asks where the pointer is a few frames after it last knew (except over the bare desktop,
// whose own events tell), and before it reports a press.
#pragma once

#include <xcb/xcb.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/display/display.h"
#include "kit/display/pointer_pacing.h"
#include "kit/display/x11/x11_connection.h"
#include "kit/display/x11/x11_input_map.h"
#include "kit/display/x11/x11_monitor_refresh.h"
#include "kit/display/x11/x11_monitors.h"
#include "kit/display/x11/x11_screen_reader.h"
#include "kit/display/x11/x11_tray_host_presses.h"

struct _XCBKeySymbols;

namespace kit::x11 {

class X11Clipboard;
class X11Window;

class X11Display final : public Display {
public:
    // Null with one line in `whyNot` when the server cannot be reached.
    static std::unique_ptr<X11Display> Open(const char* displayName, std::string* whyNot);
    ~X11Display() override;

    // --- Display

    const char* Name() const override { return "x11"; }
    BRect ScreenFrame() override;
    std::vector<BRect> MonitorFrames() override;
    DeviceScale Scale() override { return fScale; }
    [[nodiscard]] status_t ReadScreen(BRect area, BBitmap* into) override;
    std::unique_ptr<NativeWindow> CreateWindow(const NativeWindowParams& params) override;
    BPoint PointerPosition() override;
    BPoint DevicePointerPosition() override;
    uint32 PointerButtons() override;
    uint32 Modifiers() override;
    bool IsTrayAvailable() override;
    void NoteUserAction() override;
    void SetTrayHostProcesses(const void* owner, std::vector<int32> pids) override;
    void TrayHostAnswered() override;
    std::unique_ptr<ClipboardBackend> CreateClipboardBackend() override;

    // --- For the parts of the X11 display (windows, clipboard, tray)

    X11Connection& Connection() { return *fConnection; }
    // The connection for the windows' threads' frequent round trips (see above); the main one
    // where a second could not be opened.
    X11Connection& RoundTrips() { return *fRoundTrips; }
    ScreenReader& Reader() { return fReader; }
    X11Clipboard& Clipboard() { return *fClipboard; }
    // A hidden window of the display's own: the client leader, the clipboard's owner window.
    xcb_window_t HelperWindow() const { return fHelper; }

    // The server time of the latest user input (press, release, key) anywhere on the screen;
    // 0 before the first. Used to activate windows and to own the clipboard as of that input.
    xcb_timestamp_t LastUserTime() const { return fLastUserTime.load(std::memory_order_relaxed); }
    void NoteUserTime(xcb_timestamp_t time);
    // A fresh server timestamp (one round trip through a property change on the helper window).
    xcb_timestamp_t ServerTime();

    // Whether a window manager runs now (_NET_SUPPORTING_WM_CHECK names a live window).
    bool WindowManagerRuns();
    // _NET_CURRENT_DESKTOP, or -1 when the window manager does not say.
    int64 CurrentDesktop();

    // The tray manager's window for this screen, 0 when no tray runs.
    xcb_window_t TrayManager();
    // The visual the tray asks its icons to use (_NET_SYSTEM_TRAY_VISUAL), 0 for none.
    xcb_visualid_t TrayVisual(xcb_window_t manager);

    // Windows register while they exist, so that the event thread can find them by X id.
    void Register(xcb_window_t id, X11Window* window);
    void Unregister(xcb_window_t id);
    // A window's wish for pointer events anywhere changed.
    void PointerWishChanged();
    // A window that moved wants a pointer event anywhere soon, even if the pointer rests.
    void FreshPointerWanted();
    // A move waits unflushed in the round-trip connection's buffer (X11Window::MoveTo): the
    // event thread flushes it at the end of its next turn, which comes within two frames.
    void MoveWaitsForFlush() { fMoveUnflushed.store(true, std::memory_order_release); }

    // Hands an event to a window's port: at once from a window's thread, and from the event
    // thread once it holds no lock of the display's (so a port's receiver never waits on one).
    void Post(const std::shared_ptr<WindowEventPort>& port, BMessage* event);

    // True once the connection has failed.
    bool Lost() const { return fLost.load(); }

private:
    X11Display(std::unique_ptr<X11Connection> connection,
               std::unique_ptr<X11Connection> roundTrips);
    bool _Start(std::string* whyNot);
    void _SelectRootEvents();
    void _LoadKeyboard();
    void _TrackModifiers();
    void _TrackDamage();

    // The event thread.
    void _EventLoop();
    void _Dispatch(xcb_generic_event_t* event);
    void _DispatchGeneric(xcb_ge_generic_event_t* event);
    void _RootEvent(xcb_generic_event_t* event);
    void _RawButtonPress(uint8_t button, xcb_timestamp_t time);
    void _ReloadRefresh();  // the monitors changed
    void _ConnectionLost();

    X11Window* _Find(xcb_window_t id);  // with fWindowsLock held

    std::unique_ptr<X11Connection> fConnection;
    std::unique_ptr<X11Connection> fOwnRoundTrips;  // null when the main connection serves
    X11Connection* fRoundTrips;
    ScreenReader fReader;
    X11Monitors fMonitors;  // refreshed by the event thread
    // The desktop's scale (x11_desktop_scale.h); the server's pixels are device pixels, and the
    // windows are made in them behind a ScaledWindow.
    DeviceScale fScale;
    std::unique_ptr<X11Clipboard> fClipboard;
    xcb_window_t fHelper = 0;
    uint32_t fDamage = 0;           // DAMAGE on the root window, for the screen reader
    xcb_atom_t fTraySelection = 0;  // _NET_SYSTEM_TRAY_S<screen>

    std::thread fEventThread;
    std::atomic<std::thread::id> fEventThreadId{};
    std::vector<std::pair<std::shared_ptr<WindowEventPort>, BMessage*>>
        fOutbox;  // event thread only
    void _DeliverOutbox();
    std::atomic<bool> fStopping{false};
    std::atomic<bool> fLost{false};
    std::atomic<xcb_timestamp_t> fLastUserTime{0};

    // Windows by X id. The event thread holds the lock while it works on a window, and a window
    // unregisters under it, so no event ever reaches a window that is gone.
    std::recursive_mutex fWindowsLock;
    std::map<xcb_window_t, X11Window*> fWindows;
    std::atomic<int> fPointerWanted{0};  // shown windows that want the pointer anywhere
    std::mutex fPointerWishLock;         // keeps the raw motion selected in step with it

    std::atomic<bool> fPointerReset{false};
    std::atomic<bool> fMoveUnflushed{false};
    void _WakeEventThread();
    // A client message of type `type` to the helper window, which the event thread gets behind
    // every event the server queued for the program before.
    void _SendToHelper(Atom type);
    bool fPointerMoved = false;  // event thread only: raw motion seen in this batch
    // The bare desktop (the pointer over the root window itself) needs no checking (see
    // _PointerWatched). Event thread only.
    bool fOnBareRoot = false;         // where the last query found the pointer
    bool fRootMotionTrusted = false;  // the root's motion events have been seen to reach us
    bool fRawMotionInBatch = false, fRootEventInBatch = false;
    // Pointer events anywhere go out at most once a frame of the monitor under the pointer, by
    // the rule of pointer_pacing.h; the event thread sends them all, after the events queued
    // before. The pacing is shared with the windows' threads under fPointerLock.
    std::mutex fPointerLock;
    MonitorRefresh fRefresh;  // event thread only
    PointerPacing fPacing;
    using PointerPlace = PointerPacing::Place;
    bool _PointerWatched() const;  // event thread, fPointerLock held
    void _PointerMoved();
    void _PointerMovedTo(PointerPlace place);  // event thread, fPointerLock held
    // Event thread: one QueryPointer, with the screen reader's read-ahead where asked.
    std::optional<PointerPlace> _AskPointer(bool readAhead = false);
    void _CheckPointerWhenDue();  // event thread
    void _SendPointer(
        std::optional<PointerPlace> known = std::nullopt);  // event thread, fPointerLock held
    void _SendPointerBeforeInput(const xcb_key_press_event_t* input);  // event thread
    void _SendHeldPointerWhenDue();                                    // event thread
    // When a floating tool's loss of the focus is next looked at (see x11_focus.h). Event
    // thread only.
    std::optional<std::chrono::steady_clock::time_point> fFocusCheckDue;
    void FocusCheckDueAt(std::chrono::steady_clock::time_point due) {  // for the windows
        if (!fFocusCheckDue || due < *fFocusCheckDue) fFocusCheckDue = due;
    }
    void _CheckFocusWhenDue();  // event thread
    // Presses on tray hosts' panels (x11_tray_host_presses.h; x11_display_tray_host.cpp), all on
    // the event thread: whether a press that a tool would lose its focus to is held (with
    // fWindowsLock held), and the end of the held one once it is decided by `now`.
    X11TrayHostPresses fTrayHostPresses;
    bool _HoldsPress(int x, int y, xcb_timestamp_t time);
    void _EndHeldPress(std::chrono::steady_clock::time_point now);
    xcb_generic_event_t*
    _NextEvent();  // event thread; null when a held event is due or the connection failed

    // Keyboard: keysyms and which modifiers are Alt and Super; replaced on MappingNotify.
    std::mutex fKeyboardLock;
    _XCBKeySymbols* fKeySymbols = nullptr;
    ModifierLayout fModifierLayout;
    std::atomic<uint32> fModifiers{0};  // the last answer, for when the server is gone
    // The keyboard extension's modifier state (X's modifier bits), kept by the event thread.
    bool fModifiersTracked = false;  // set before the event thread starts
    std::atomic<uint16_t> fModifierState{0};

    // ServerTime waits for its property change here.
    std::mutex fTimeLock;
    std::condition_variable fTimeChanged;
    xcb_timestamp_t fServerTime = 0;
    uint64_t fTimeSerial = 0;

    friend class X11Window;

public:
    // The keysym of a key event (event thread).
    uint32_t KeysymOf(uint8_t keycode, uint16_t state);
    const ModifierLayout& Layout() const { return fModifierLayout; }
};

}  // namespace kit::x11
