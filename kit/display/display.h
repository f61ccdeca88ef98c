// Display: the one seam between the kit and a windowing system.
//
// Everything the kit needs from a screen passes through the two interfaces below: `Display`
// (the screen, the pointer and keyboard state, the clipboard, the tray, and the factory of native
// windows) and `NativeWindow` (one on-screen window of a BWindow). They speak in screen
// coordinates and kit types only; each implementation (headless/, x11/) is the only code that
// knows which world it runs in.
//
// Coordinates: screen coordinates have (0, 0) at the screen's top-left pixel. A frame is a BRect
// of whole numbers naming the content area (no decoration) with the kit's inclusive edges: a frame
// of Width() w covers w + 1 pixel columns. Window coordinates have (0, 0) at the content area's
// top-left pixel.
//
// Scale: every coordinate the kit and a display exchange is in logical pixels, except where a
// call says "device pixels". A display on a screen with a desktop scale (Scale(), device_scale.h)
// draws each window with Scale().pixels device pixels a logical pixel each way (the back buffer a
// window presents is that much larger than its frame), and reads the screen in device pixels.
// Logical screen position p is device pixel p * Scale().pixels; device pixel d lies in logical
// pixel floor(d / Scale().pixels). At 1x the two are the same.
//
// Events: a display reports input and window changes from its own thread, as BMessages handed to
// the WindowEventPort of the window concerned. The messages and their fields:
//   B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED
//       "where" (BPoint, window coordinates), "screen_where" (BPoint), "buttons" (int32, every
//       button down after the event, B_PRIMARY_MOUSE_BUTTON...), "modifiers" (int32),
//       "when" (int64, system_time()), and for B_MOUSE_DOWN "clicks" (int32, 1 for a single
//       click, 2 for a double click...); where the scale is not 1x, "kit:device_where"
//       (BPoint, the pointer's device pixel on the screen).
//       A window receives B_MOUSE_MOVED while the pointer is over it, while it holds the pointer
//       (from a press on it until every button is up; a shown pop-up always holds it), and for
//       every move anywhere on the screen once it asked with SetWantsPointerEverywhere(true).
//       Presses and releases go to the window under the pointer, or to the one holding it.
//   B_KEY_DOWN, B_KEY_UP
//       "byte" (int8, the first byte of "bytes"), "key" (int32, a key code of the display),
//       "modifiers" (int32), "bytes" (string, the UTF-8 text of the key), "when" (int64).
//       Keys go to the active window, or to a shown pop-up, which holds the keyboard.
//   B_WINDOW_ACTIVATED   "active" (bool): the window gained or lost the focus.
//   B_WINDOW_MOVED       "where" (BPoint): the content area's new top-left, screen coordinates.
//   B_WINDOW_RESIZED     "width", "height" (float, the frame's Width() and Height()).
//   B_MINIMIZE           "minimize" (bool): the window was minimized or restored from outside.
//   B_QUIT_REQUESTED     the user asked to close the window: "kit:close_request" (bool, true)
//                        tells it from the program's own requests (a tray may ask so too).
//   B_ZOOM               the user asked to zoom (maximize) it; the window decides what to do.
//   kMsgTrayDockChanged  "docked" (bool): the tray took the window in, or let it go (the tray
//                        went away); an undocked window is hidden. Where the tray's slot is
//                        larger than the content, "slot" (BRect): the slot in the content's
//                        coordinates; sent again, docked, whenever the slot changes.
// Moves and resizes are reported for every change of the frame, including those the window asked
// for itself, so that the window always learns where it really stands; a request that changes
// nothing is not reported.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/display_choice.h"
#include "kit/graphics/device_scale.h"
#include "kit/graphics/interface_defs.h"
#include "kit/support/rect.h"

class BBitmap;
class BMessage;

namespace kit {

class ClipboardBackend;

// Kit-internal event code (see above); 'k' and a lower-case letter are the kit's own codes.
constexpr uint32 kMsgTrayDockChanged = 'ktdk';

class HeadlessDisplay;
struct HeadlessOptions;

// The receiving end of a native window's events. The window's owner (BWindow) makes the port and
// closes it before it goes away; a display may keep the port and deliver to it from any thread at
// any time, since delivery to a closed port only deletes the message. That keeps the display's
// event thread free of any lifetime question about the windows it serves.
class WindowEventPort {
public:
    // Receives each event; it owns the message. Called on the display's thread, never while the
    // display holds a lock that a window thread may wait for, and it must not block.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void DisplayEvent(BMessage* event) = 0;
    };

    explicit WindowEventPort(Receiver* receiver) : fReceiver(receiver) {}
    WindowEventPort(const WindowEventPort&) = delete;
    WindowEventPort& operator=(const WindowEventPort&) = delete;

    // Hands `event` (owned) to the receiver, or deletes it when the port is closed.
    void Deliver(BMessage* event);
    // After Close returns no delivery is under way and none will reach the receiver.
    void Close();

private:
    std::mutex fLock;
    Receiver* fReceiver;
};

enum class NativeWindowKind {
    kNormal,
    // A menu: never takes the focus; while shown it holds the pointer and the keyboard, so it
    // gets every pointer event (also outside its frame, "where" still in its own coordinates) and
    // every key until it is hidden. Clicks outside it change no focus.
    kPopup,
};

struct NativeWindowParams {
    BRect frame;  // content area, screen coordinates
    const char* title = "";
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;  // B_NOT_RESIZABLE, B_AVOID_FOCUS, ...
    NativeWindowKind kind = NativeWindowKind::kNormal;
    std::shared_ptr<WindowEventPort> port;  // where the window's events go
};

// One window on the display, owned by its BWindow. A new native window is hidden. Its methods are
// called by the owning window's thread (or a thread holding that window's lock), one at a time;
// they may be called while other windows call theirs.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    virtual void SetTitle(const char* title) = 0;
    virtual void SetAttributes(window_look look, window_feel feel, uint32 flags) = 0;
    // In frame units (Width() and Height()); they bound ResizeTo and the user alike. A window
    // with B_NOT_RESIZABLE in its flags is not resized by the user at all, yet ResizeTo (the
    // kit fitting it to its contents) still applies.
    virtual void SetSizeLimits(float minWidth, float maxWidth, float minHeight,
                               float maxHeight) = 0;

    // Moves the content area's top-left to `leftTop` (screen coordinates, made whole).
    virtual void MoveTo(BPoint leftTop) = 0;
    // Sets the frame's Width() and Height().
    virtual void ResizeTo(float width, float height) = 0;

    // Showing puts the window in front of its layer and, unless it avoids the focus (B_AVOID_FOCUS
    // or a pop-up), makes it the active window.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // true: make it the active window and bring it forward; false: give the focus up.
    virtual void Activate(bool active) = 0;
    virtual void Minimize(bool minimize) = 0;
    // Brings the window to the front of its layer without changing the focus.
    virtual void Raise() = 0;

    // Copies `area` (window coordinates, clipped to the buffer) of the window's back buffer (a
    // B_RGB32 bitmap as large as the frame in device pixels) to the screen.
    virtual void Present(const BBitmap& backBuffer, BRect area) = 0;

    // With true, the window receives B_MOUSE_MOVED for every pointer move anywhere on the screen.
    virtual void SetWantsPointerEverywhere(bool wants) = 0;
    // After the window moved, its pointer views must learn where the pointer now is in it. True
    // when the display sends the window such a B_MOUSE_MOVED itself, soon (within a few frames
    // of the screen) and even if the pointer rests, unless a move of the pointer does first;
    // false (the default) when the kit must post one.
    virtual bool SendFreshPointerSoon() { return false; }

    // Docks the window into the desktop's tray: the tray decides its place, reported by
    // B_WINDOW_MOVED; clicks on it arrive as usual. B_NO_INIT when there is no tray now; with
    // `redockOnNewTray` the window is docked (again) whenever a tray appears, also after such an
    // answer. Undocking makes the window an ordinary hidden window again.
    [[nodiscard]] virtual status_t DockInTray(bool redockOnNewTray) = 0;
    virtual void UndockFromTray() = 0;
};

// A windowing system. One is open per process; every method may be called from any thread.
class Display {
public:
    virtual ~Display() = default;

    // The display, opened on first use: the headless one when InstallHeadless ran first,
    // otherwise the native display that the environment names among those registered
    // (choose_native_display, display_choice.h). When none can be opened the process prints one
    // line on standard error and exits with status 1: a program never runs unseen. Opening
    // installs the display's clipboard backend.
    static Display& Get();
    // Hands the kit a native display the program was built with (the program's start does, through
    // register_native_displays, before anything opens a display), after those registered before
    // it. From then on the first use of be_clipboard opens the display too. B_NOT_ALLOWED once a
    // display is open; B_BAD_VALUE for an entry without a name, variable or opener.
    [[nodiscard]] static status_t RegisterNative(const NativeDisplayEntry& entry);
    // Whether a display was opened (nothing opens one before something needs it).
    static bool IsOpen();
    // Tests and benchmarks: opens the headless display with `options` as the process's display.
    // Must come before anything opened one; afterwards it returns the display already open when
    // that is the headless one, and aborts otherwise.
    static HeadlessDisplay& InstallHeadless(const HeadlessOptions& options);
    static HeadlessDisplay& InstallHeadless();
    // What a native display calls, once, when it has lost its windowing system: the program
    // cannot go on unseen. The application is asked to quit; whatever ends the process from then
    // on ends it with status 1, and it ends within a few seconds even when a window does not
    // answer, at once when there is no application. `beforeExit` runs on that way out (the
    // display joins its threads there, as its destructor, which the exit skips, would have).
    static void ConnectionLost(void (*beforeExit)());

    virtual const char* Name() const = 0;

    // The main screen's rectangle: (0, 0, width - 1, height - 1).
    virtual BRect ScreenFrame() = 0;
    // The frames of the monitors that show the screen (screen coordinates, logical pixels as
    // ScreenFrame, the primary one first), as the windowing system reports them now; kept up to
    // date as monitors come, go or change. Never empty: a screen with no word of its monitors is
    // one monitor, the whole screen frame. Which one holds a point: monitor_frame_at
    // (monitors.h).
    virtual std::vector<BRect> MonitorFrames() = 0;
    // The desktop's scale, fixed while the display is open; 1x unless the display says.
    virtual DeviceScale Scale() { return DeviceScale(); }
    // Copies the screen's pixels under `area` (device pixels) into `into` (B_RGB32 or B_RGBA32,
    // alpha 255), without the cursor. The area's pixels are chosen by the kit's pixel rule
    // (pixel_rules.h) and land from the bitmap's top-left on, as far as the bitmap reaches; pixels
    // of the area that lie off the screen come out black; bitmap pixels beyond the area are left
    // unchanged. B_BAD_VALUE for a null, invalid or unsupported bitmap or an invalid area.
    [[nodiscard]] virtual status_t ReadScreen(BRect area, BBitmap* into) = 0;

    // A new hidden native window; null only when the display has failed.
    virtual std::unique_ptr<NativeWindow> CreateWindow(const NativeWindowParams& params) = 0;

    // The pointer and keyboard now, in screen coordinates and the kit's masks.
    virtual BPoint PointerPosition() = 0;
    // The pointer's device pixel; the default is PointerPosition()'s first device pixel.
    virtual BPoint DevicePointerPosition() {
        BPoint p = PointerPosition();
        float pixels = float(Scale().pixels);
        return BPoint(p.x * pixels, p.y * pixels);
    }
    virtual uint32 PointerButtons() = 0;
    virtual uint32 Modifiers() = 0;

    // Whether a tray to dock into is there now.
    virtual bool IsTrayAvailable() = 0;
    // The user acted on the program by a way that this display did not see (a tray host passed
    // on a click over the session bus): the window activated next counts as answering input of
    // this moment, as it would after a click on one of the program's windows. A display whose
    // window manager weighs activations by the time of the input asks its server for the time.
    virtual void NoteUserAction() {}

    // Tray hosts that draw one of the program's items in a panel of their own and pass clicks
    // on to it by calls of their own (a StatusNotifierItem host; see tray_host_press.h). `owner`
    // (any address unique to the caller, such as the item) names the processes of its item's
    // hosts; an empty list takes them back. While a press on a window of one of these processes
    // would take a floating tool's focus, it is held until the item reports a call of its host's
    // (TrayHostAnswered) or HeldTrayHostPress's bound passes. A display that cannot tell whose a
    // window is (the headless one: its trays are its own) ignores them.
    virtual void SetTrayHostProcesses(const void* owner, std::vector<int32> pids) {
        (void)owner;
        (void)pids;
    }
    // An item's host called it (Activate, ContextMenu, a request of its exported menu): a press
    // held now is the host's. To be called after the call arrived, from any thread; the display
    // weighs it after every press the user made before the host called.
    virtual void TrayHostAnswered() {}

    // The system clipboard's store, installed into BClipboard when the display opens.
    virtual std::unique_ptr<ClipboardBackend> CreateClipboardBackend() = 0;
};

}  // namespace kit
