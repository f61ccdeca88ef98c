// HeadlessDisplay: a display in memory, for tests, benchmarks and machines without a screen.
//
// The virtual screen is a desktop image (a plain colour until a test sets one) with the shown
// windows composited over it in stacking order: normal windows, then modal ones, then floating
// ones (B_FLOATING_ALL_WINDOW_FEEL), then the tray strip with its docked windows, then pop-ups.
// Within a layer the window shown, activated or raised last is in front.
//
// Input is virtual: the control surface below moves the pointer, presses buttons and keys. Each
// call is queued and carried out on the display's own event thread, in order, which then hands
// the resulting messages to the windows as a real display would; WaitUntilIdle waits until all
// of that has happened. Focus follows a click-to-focus window manager: pressing a button over
// the desktop deactivates the active window; over a window that may take the focus, activates
// and raises it. Windows with B_AVOID_FOCUS, docked windows and pop-ups never take the focus.
//
// The tray strip is the rectangle TrayFrame() at the top-right of the screen. Docked windows
// stand in a row in it, in the order they were docked: the first one's top-left at
// (TrayFrame().left + kTrayPadding, TrayFrame().top + kTrayPadding), each next one kTrayPadding
// pixels right of the one before.
//
// The screen is one monitor until a test lays out several (SetMonitors); the screen then grows
// or shrinks to the rectangle from (0, 0) that holds them all, as an X screen does.
//
// The clipboard is a message in memory, shared by every BClipboard of the process.
//
// Scale: with a scale in the options the screen is width x height logical pixels of
// scale.pixels x scale.pixels device pixels each; the desktop image, the composited screen, the
// screen reads and the windows' pixels are device pixels. MovePointerDevice puts the pointer on
// one device pixel, which pointer events then carry ("kit:device_where").
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/display/display.h"
#include "kit/display/display_events.h"
#include "kit/graphics/pixel_rules.h"
#include "kit/support/rgb_color.h"
#include "kit/support/string.h"

class BMessage;

namespace kit {

struct HeadlessOptions {
    int32 width = 1280;
    int32 height = 1024;
    rgb_color desktopColor = {0x33, 0x66, 0x99, 0xff};
    bool trayAvailable = true;
    DeviceScale scale;  // 1x unless a test asks
};

class HeadlessDisplay final : public Display {
public:
    static constexpr int32 kTrayWidth = 256;
    static constexpr int32 kTrayHeight = 24;
    static constexpr int32 kTrayPadding = 2;

    explicit HeadlessDisplay(const HeadlessOptions& options = {});
    ~HeadlessDisplay() override;

    // --- Display

    const char* Name() const override { return "headless"; }
    BRect ScreenFrame() override;
    std::vector<BRect> MonitorFrames() override;
    DeviceScale Scale() override { return fScale; }
    BPoint DevicePointerPosition() override;
    [[nodiscard]] status_t ReadScreen(BRect area, BBitmap* into) override;
    std::unique_ptr<NativeWindow> CreateWindow(const NativeWindowParams& params) override;
    BPoint PointerPosition() override;
    uint32 PointerButtons() override;
    uint32 Modifiers() override;
    bool IsTrayAvailable() override;
    std::unique_ptr<ClipboardBackend> CreateClipboardBackend() override;

    // --- Control surface: input (queued, carried out on the event thread in order)

    // Whole pixels; the position is kept on the screen. MovePointer puts the pointer on the
    // logical pixel's first (top-left) device pixel.
    void MovePointer(BPoint where);
    void MovePointerDevice(BPoint deviceWhere);
    // Adds / removes buttons (B_PRIMARY_MOUSE_BUTTON...) to / from those held.
    void PressButtons(uint32 buttons);
    void ReleaseButtons(uint32 buttons);
    // Move, press, release.
    void Click(BPoint where, uint32 buttons = B_PRIMARY_MOUSE_BUTTON);
    // The modifier keys held from now on (B_SHIFT_KEY...).
    void SetModifiers(uint32 modifiers);
    // A key with its UTF-8 text (B_TAB, "a"...) and an optional key code, with the modifiers
    // held now. TypeKey is a press and a release.
    void PressKey(const char* bytes, int32 key = 0);
    void ReleaseKey(const char* bytes, int32 key = 0);
    void TypeKey(const char* bytes, int32 key = 0);
    // The user asks to close the frontmost window of that title (its close button).
    void RequestClose(const char* title);
    // A tray that goes away undocks its windows (and tells them); one that comes back docks
    // those that asked to be docked again.
    void SetTrayAvailable(bool available);

    // True once every queued input and every event it caused has been handed to the windows
    // (their loopers may still be working on them); false after `timeout`.
    bool WaitUntilIdle(bigtime_t timeout);

    // --- Control surface: the screen

    // The desktop becomes `image` (device pixels) from the screen's top-left (B_RGB32 or B_RGBA32;
    // the rest is the desktop colour), or the plain colour.
    void SetDesktop(const BBitmap& image);
    void SetDesktopColor(rgb_color color);
    BRect TrayFrame() const;
    // Queued as input is. The monitors become `monitors` (screen coordinates, the primary
    // first; invalid frames are left out), and the screen the rectangle from (0, 0) to the
    // farthest right and bottom edge among them, its desktop then the plain colour; the
    // pointer is kept on it and the tray at its top-right. An empty list brings back the
    // options' screen as one monitor.
    void SetMonitors(const std::vector<BRect>& monitors);
    // The composited screen as a B_RGB32 bitmap, in device pixels.
    std::unique_ptr<BBitmap> Screenshot();
    [[nodiscard]] status_t SaveScreenshot(const char* path);

    // --- Control surface: the windows, as the display knows them

    struct WindowInfo {
        BString title;
        BRect frame;
        window_look look = B_TITLED_WINDOW_LOOK;
        window_feel feel = B_NORMAL_WINDOW_FEEL;
        uint32 flags = 0;
        bool popup = false;
        bool shown = false;
        bool minimized = false;
        bool active = false;
        bool docked = false;
        bool wantsPointerEverywhere = false;
    };
    // Bottom to top in stacking order.
    std::vector<WindowInfo> Windows();
    // The frontmost window of that title; false when there is none.
    bool FindWindow(const char* title, WindowInfo* info);
    // The title of the active window, empty when none is active.
    BString ActiveWindowTitle();
    // A copy of the pixels the window of that title last presented (B_RGB32, as large as its
    // frame in device pixels); null when there is no such window.
    std::unique_ptr<BBitmap> WindowPixels(const char* title);

    // Puts the pointer at (0, 0) with no button or modifier down, the screen, its one monitor,
    // the desktop colour and the tray as the options said, and empties the clipboard (between
    // tests).
    void Reset();

    class Clipboard;  // the in-memory store behind the clipboard backends

private:
    class Window;
    struct WindowState;
    friend class Window;

    using Outbox = std::vector<std::pair<std::shared_ptr<WindowEventPort>, BMessage*>>;

    // Everything below runs with fLock held.
    void _Queue(std::function<void()> input);
    void _Post(WindowState* window, BMessage* event);
    void _EventLoop();
    std::vector<WindowState*> _StackingOrder() const;
    WindowState* _WindowAt(BPoint where) const;
    WindowState* _TopPopup() const;
    bool _IsVisible(const WindowState* window) const;
    bool _CanFocus(const WindowState* window) const;
    void _Raise(WindowState* window);
    void _SetActive(WindowState* window);
    void _Forget(WindowState* window);
    void _LayOutTray();
    void _SetDocked(WindowState* window, bool docked);
    void _SetFrame(WindowState* window, BRect frame);
    BMessage* _PointerEvent(uint32 what, const WindowState* window) const;
    void _PointerMoved();
    void _SetPointer(BPoint device);
    BMessage* _WithDevice(std::unique_ptr<BMessage> event) const;
    void _Press(uint32 buttons);
    void _Release(uint32 buttons);
    void _Key(uint32 what, const BString& bytes, int32 key);
    void _Composite(clipping_rect area, uint32* out, int32 outStride) const;
    void _Present(WindowState* window, const BBitmap& buffer, BRect area);
    static std::shared_ptr<Clipboard> _NewClipboard();
    void _ClearClipboard();

    const HeadlessOptions fOptions;
    const DeviceScale fScale;

    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::condition_variable fIdle;
    std::deque<std::function<void()>> fInput;
    Outbox fOutbox;
    bool fBusy = false;
    bool fQuitting = false;

    int32 fWidth;
    int32 fHeight;
    int32 fDeviceWidth;  // fWidth * fScale.pixels
    int32 fDeviceHeight;
    rgb_color fDesktopColor;
    std::vector<uint32> fDesktop;  // fDeviceWidth * fDeviceHeight pixels, B_RGB32 words
    std::vector<BRect> fMonitors;  // empty: one monitor, the whole screen (logical)
    std::vector<std::unique_ptr<WindowState>> fWindows;
    uint64 fStackCounter = 0;
    WindowState* fActive = nullptr;
    WindowState* fGrab = nullptr;  // holds the pointer from a press until every button is up
    bool fTrayAvailable;
    std::vector<WindowState*> fDocked;  // in tray order

    BPoint fPointer;        // logical
    BPoint fDevicePointer;  // the device pixel in fPointer
    uint32 fButtons = 0;
    uint32 fModifiers = 0;
    ClickCounter fClicks;  // presses compared by the buttons they press

    std::shared_ptr<Clipboard> fClipboard;

    std::thread fThread;  // last: started when everything above is ready
};

}  // namespace kit
