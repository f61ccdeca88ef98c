// The headless display's core: its table of windows, focus and stacking, the virtual input and
// the event thread that hands the resulting messages to the windows.
#include "kit/display/headless/headless_display.h"

#include <algorithm>
#include <cmath>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/display/headless/headless_state.h"
#include "kit/graphics/bitmap.h"

namespace kit {

namespace {

// Alpha is forced to 255 whatever c.alpha holds, so the screen stays opaque: {0x33, 0x66, 0x99}
// gives 0xff336699.
uint32 pixel_word(rgb_color c) {
    return 0xff000000u | (uint32(c.red) << 16) | (uint32(c.green) << 8) | uint32(c.blue);
}

// Halves round up on both sides of zero: 2.5 becomes 3 and -1.5 becomes -1.
BPoint whole(BPoint p) { return BPoint(std::floor(p.x + 0.5f), std::floor(p.y + 0.5f)); }

}  // namespace

// Members are initialised in the order the header declares them, and later ones build on earlier
// ones: fScale is settled before the logical size, that before the device size, and that before
// fDesktop. The logical size is capped at kMaxBitmapSide / fScale.pixels so that the device size
// stays within kMaxBitmapSide. A width of 0 becomes 1; 1280 at 2 pixels per logical pixel gives
// 2560 device pixels, if the cap allows it.
HeadlessDisplay::HeadlessDisplay(const HeadlessOptions& options)
    : fOptions(options),
      fScale{std::clamp(options.scale.pixels, int32(1), DeviceScale::kMaxPixels),
             options.scale.text > 0 && options.scale.text < 100 ? options.scale.text : 1.0f},
      fWidth(std::clamp(options.width, int32(1), kMaxBitmapSide / fScale.pixels)),
      fHeight(std::clamp(options.height, int32(1), kMaxBitmapSide / fScale.pixels)),
      fDeviceWidth(fWidth * fScale.pixels),
      fDeviceHeight(fHeight * fScale.pixels),
      fDesktopColor(options.desktopColor),
      fDesktop(size_t(fDeviceWidth) * size_t(fDeviceHeight), pixel_word(options.desktopColor)),
      fTrayAvailable(options.trayAvailable) {
    fClipboard = _NewClipboard();
    // The event thread uses the members at once, so it starts only after the clipboard and
    // everything else are in place.
    fThread = std::thread([this] { _EventLoop(); });
}

// Input still queued is dropped, not carried out. Messages left in fOutbox were never handed to a
// port and are held by raw pointers, so they are deleted here, after the join, when the event
// thread can no longer touch the list.
HeadlessDisplay::~HeadlessDisplay() {
    {
        // The flag is set under the lock so that the event thread cannot check it, find it false
        // and then go to sleep past the notification.
        std::lock_guard<std::mutex> lock(fLock);
        fQuitting = true;
    }
    fWake.notify_all();
    fThread.join();
    for (auto& [port, message] : fOutbox) delete message;
}

// --- The event thread

void HeadlessDisplay::_Queue(std::function<void()> input) {
    {
        // Takes fLock itself, so the caller must not hold it. Queued closures run with fLock held
        // and therefore must never call this or any public method that locks; they work on the
        // members directly.
        std::lock_guard<std::mutex> lock(fLock);
        fInput.push_back(std::move(input));
    }
    fWake.notify_all();
}

// Takes ownership of `event`; fLock must be held. Nothing is delivered here: the event waits in
// fOutbox, in posting order, for the event loop to hand it over. The entry holds its own reference
// to the port, which therefore lives until delivery even if the window goes first.
void HeadlessDisplay::_Post(WindowState* window, BMessage* event) {
    if (!window->port) {
        delete event;
        return;
    }
    fOutbox.emplace_back(window->port, event);
    fWake.notify_all();
}

// Each pass carries out at most one input and then delivers everything posted so far, so the
// events of one input reach the windows before the next input runs. Messages posted from other
// threads wake the loop as well, with no input queued.
void HeadlessDisplay::_EventLoop() {
    std::unique_lock<std::mutex> lock(fLock);
    while (true) {
        fWake.wait(lock, [this] { return fQuitting || !fInput.empty() || !fOutbox.empty(); });
        if (fQuitting) break;
        // Covers the stretch below where the lock is released and both queues may be empty
        // although messages are still being delivered; WaitUntilIdle would otherwise return too
        // early.
        fBusy = true;
        if (!fInput.empty()) {
            // Moved out and popped before the call, so the queue no longer holds the input while
            // it runs.
            std::function<void()> input = std::move(fInput.front());
            fInput.pop_front();
            input();
        }
        // Deliver without the lock: a receiver posts into a window's queue, and the window's
        // thread may be waiting for this lock meanwhile.
        Outbox outbox;
        // Swapping leaves fOutbox empty for whatever is posted during delivery; the next pass
        // picks that up.
        outbox.swap(fOutbox);
        lock.unlock();
        // Deliver takes over the message, which is why the loop does not delete it.
        for (auto& [port, message] : outbox) port->Deliver(message);
        // Drops the port references while still unlocked, as this may destroy the last one.
        outbox.clear();
        lock.lock();
        fBusy = false;
        // New input or events may have arrived while the lock was released, so waiters are woken
        // only when both queues are still empty.
        if (fInput.empty() && fOutbox.empty()) fIdle.notify_all();
    }
}

// Must not be called from the event thread, whether in a queued closure or inside Deliver: fBusy
// stays true until that call returns, so the wait could not end.
bool HeadlessDisplay::WaitUntilIdle(bigtime_t timeout) {
    std::unique_lock<std::mutex> lock(fLock);
    auto idle = [this] { return !fBusy && fInput.empty() && fOutbox.empty(); };
    // The infinite timeout is the largest bigtime_t; added to the current time as a deadline it
    // would overflow, so it gets a wait without one.
    if (timeout == B_INFINITE_TIMEOUT) {
        fIdle.wait(lock, idle);
        return true;
    }
    return fIdle.wait_for(lock, std::chrono::microseconds(timeout), idle);
}

// --- Screen and pointer state

BRect HeadlessDisplay::ScreenFrame() {
    std::lock_guard<std::mutex> lock(fLock);
    return BRect(0, 0, float(fWidth - 1), float(fHeight - 1));
}

std::vector<BRect> HeadlessDisplay::MonitorFrames() {
    std::lock_guard<std::mutex> lock(fLock);
    if (fMonitors.empty()) return {BRect(0, 0, float(fWidth - 1), float(fHeight - 1))};
    return fMonitors;
}

// The new size is worked out on the caller's thread from the constant fOptions and fScale, which
// need no lock; only the queued closure touches the shared members. Frames have inclusive edges:
// monitors (0, 0, 1919, 1079) and (1920, 0, 3199, 1023) make a screen of 3200 x 1080.
void HeadlessDisplay::SetMonitors(const std::vector<BRect>& monitors) {
    std::vector<BRect> valid;
    int32 width = fOptions.width, height = fOptions.height;
    for (const BRect& monitor : monitors) {
        if (!monitor.IsValid() || monitor.left < 0 || monitor.top < 0) continue;
        // The first usable monitor discards the options' size, which would otherwise act as a
        // minimum. If no monitor is usable, that size stays and the list ends up empty.
        if (valid.empty()) width = height = 1;
        valid.push_back(monitor);
        width = std::max(width, int32(std::ceil(monitor.right)) + 1);
        height = std::max(height, int32(std::ceil(monitor.bottom)) + 1);
    }
    // Logical pixels, as the monitors are; the desktop holds their device pixels.
    width = std::clamp(width, int32(1), kMaxBitmapSide / fScale.pixels);
    height = std::clamp(height, int32(1), kMaxBitmapSide / fScale.pixels);
    _Queue([this, valid = std::move(valid), width, height] {
        fMonitors = valid;
        // With the size unchanged only the monitor list is replaced; the desktop pixels, pointer
        // and tray stay as they are.
        if (width == fWidth && height == fHeight) return;
        fWidth = width;
        fHeight = height;
        fDeviceWidth = fWidth * fScale.pixels;
        fDeviceHeight = fHeight * fScale.pixels;
        fDesktop.assign(size_t(fDeviceWidth) * size_t(fDeviceHeight), pixel_word(fDesktopColor));
        // The screen always starts at (0, 0), so only the far edges can leave the pointer outside.
        // It is moved without a B_MOUSE_MOVED event.
        fDevicePointer.x = std::min(fDevicePointer.x, float(fDeviceWidth - 1));
        fDevicePointer.y = std::min(fDevicePointer.y, float(fDeviceHeight - 1));
        fPointer = BPoint(float(fScale.ToLogical(int32(fDevicePointer.x))),
                          float(fScale.ToLogical(int32(fDevicePointer.y))));
        // The tray hangs on the right edge, so docked windows move along with it.
        _LayOutTray();
    });
}

BPoint HeadlessDisplay::PointerPosition() {
    std::lock_guard<std::mutex> lock(fLock);
    return fPointer;
}

BPoint HeadlessDisplay::DevicePointerPosition() {
    std::lock_guard<std::mutex> lock(fLock);
    return fDevicePointer;
}

uint32 HeadlessDisplay::PointerButtons() {
    std::lock_guard<std::mutex> lock(fLock);
    return fButtons;
}

uint32 HeadlessDisplay::Modifiers() {
    std::lock_guard<std::mutex> lock(fLock);
    return fModifiers;
}

bool HeadlessDisplay::IsTrayAvailable() {
    std::lock_guard<std::mutex> lock(fLock);
    return fTrayAvailable;
}

BRect HeadlessDisplay::TrayFrame() const {
    std::lock_guard<std::mutex> lock(fLock);
    // Edges are inclusive: on a screen 1280 wide the strip runs from 1024 to 1279, which is 256
    // pixels.
    return BRect(float(fWidth - kTrayWidth), 0, float(fWidth - 1), float(kTrayHeight - 1));
}

void HeadlessDisplay::SetDesktopColor(rgb_color color) {
    std::lock_guard<std::mutex> lock(fLock);
    fDesktopColor = color;
    std::fill(fDesktop.begin(), fDesktop.end(), pixel_word(color));
}

void HeadlessDisplay::SetDesktop(const BBitmap& image) {
    std::lock_guard<std::mutex> lock(fLock);
    // The colour goes down first, so it fills whatever a smaller image leaves uncovered, and the
    // whole desktop when the image's colour space is not accepted.
    std::fill(fDesktop.begin(), fDesktop.end(), pixel_word(fDesktopColor));
    if (image.ColorSpace() != B_RGB32 && image.ColorSpace() != B_RGBA32) return;
    int32 w = std::min(image.Width(), fDeviceWidth);
    int32 h = std::min(image.Height(), fDeviceHeight);
    const uint8* bits = static_cast<const uint8*>(image.Bits());
    for (int32 y = 0; y < h; y++) {
        // Rows are found through BytesPerRow, since a bitmap's rows may be longer than its pixels.
        const uint32* row = reinterpret_cast<const uint32*>(bits + size_t(y) * image.BytesPerRow());
        uint32* out = &fDesktop[size_t(y) * fDeviceWidth];
        for (int32 x = 0; x < w; x++) out[x] = row[x] | 0xff000000u;
    }
}

void HeadlessDisplay::Reset() {
    // Lets input queued earlier finish first; run later, it would change the state cleared below.
    // Because of the waits, Reset must not run on the event thread or with fLock held.
    WaitUntilIdle(B_INFINITE_TIMEOUT);
    {
        std::lock_guard<std::mutex> lock(fLock);
        fPointer = BPoint(0, 0);
        fDevicePointer = BPoint(0, 0);
        fButtons = 0;
        fModifiers = 0;
        fGrab = nullptr;
        fClicks.Reset();
    }
    SetMonitors({});
    // Takes effect at once, perhaps before the queued SetMonitors. Either order ends in the
    // options' colour, because a resize fills the desktop from fDesktopColor.
    SetDesktopColor(fOptions.desktopColor);
    SetTrayAvailable(fOptions.trayAvailable);
    _ClearClipboard();
    WaitUntilIdle(B_INFINITE_TIMEOUT);
}

// --- Stacking and focus

bool HeadlessDisplay::_IsVisible(const WindowState* window) const {
    return window->shown && !window->minimized;
}

bool HeadlessDisplay::_CanFocus(const WindowState* window) const {
    return _IsVisible(window) && window->kind != NativeWindowKind::kPopup && !window->docked &&
           (window->flags & B_AVOID_FOCUS) == 0;
}

// Sorts afresh on each call, bottom to top: the layer decides first, the stamp only within a
// layer, so a normal window with stamp 9 still lies below a floating one with stamp 3. The
// pointers are borrowed from fWindows and hold only while fLock is held.
std::vector<HeadlessDisplay::WindowState*> HeadlessDisplay::_StackingOrder() const {
    std::vector<WindowState*> order;
    order.reserve(fWindows.size());
    for (auto& window : fWindows) order.push_back(window.get());
    std::sort(order.begin(), order.end(), [](const WindowState* a, const WindowState* b) {
        if (a->Layer() != b->Layer()) return a->Layer() < b->Layer();
        return a->stackStamp < b->stackStamp;
    });
    return order;
}

HeadlessDisplay::WindowState* HeadlessDisplay::_WindowAt(BPoint where) const {
    std::vector<WindowState*> order = _StackingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (_IsVisible(*it) && (*it)->frame.Contains(where)) return *it;
    }
    return nullptr;
}

// A visible pop-up comes before both the grab and the active window: presses, releases and keys go
// to it alone while it is up.
HeadlessDisplay::WindowState* HeadlessDisplay::_TopPopup() const {
    std::vector<WindowState*> order = _StackingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (_IsVisible(*it) && (*it)->kind == NativeWindowKind::kPopup) return *it;
    }
    return nullptr;
}

void HeadlessDisplay::_Raise(WindowState* window) { window->stackStamp = ++fStackCounter; }

// Passing null leaves no window active. The old window's deactivation is posted before the new
// one's activation, and the new one also comes to the front of its layer. A window that is already
// active gets no event and keeps its stamp.
void HeadlessDisplay::_SetActive(WindowState* window) {
    if (window == fActive) return;
    if (fActive) _Post(fActive, make_activation_event(false, system_time()).release());
    fActive = window;
    if (window) {
        _Raise(window);
        _Post(window, make_activation_event(true, system_time()).release());
    }
}

// Clears the raw pointers fActive and fGrab where they refer to this window, so that no later
// input is routed to it. It does not take the window out of fDocked.
void HeadlessDisplay::_Forget(WindowState* window) {
    if (fActive == window) _SetActive(nullptr);
    if (fGrab == window) fGrab = nullptr;
}

// Position and size are compared separately: a plain move posts one event and keeps the pixel
// buffer, while a change of both posts the move first, then the resize.
void HeadlessDisplay::_SetFrame(WindowState* window, BRect frame) {
    BRect old = window->frame;
    window->frame = frame;
    if (old.LeftTop() != frame.LeftTop())
        _Post(window, make_moved_event(frame.LeftTop(), system_time()).release());
    if (old.Width() != frame.Width() || old.Height() != frame.Height()) {
        window->ResizePixels(fScale.pixels);
        _Post(window, make_resized_event(frame.Width(), frame.Height(), system_time()).release());
    }
}

// --- The tray

void HeadlessDisplay::_LayOutTray() {
    // On a screen 1280 wide the first window stands at x = 1280 - 256 + 2 = 1026. Width() is one
    // less than the pixels covered, hence the + 1 below: after a window with Width() 15 the next
    // stands at 1026 + 15 + 1 + 2 = 1044.
    float x = float(fWidth - kTrayWidth + kTrayPadding);
    float y = float(kTrayPadding);
    for (WindowState* window : fDocked) {
        _SetFrame(window, window->frame.OffsetToCopy(x, y));
        x += window->frame.Width() + 1 + kTrayPadding;
    }
}

// Undocking also hides the window and takes focus and grab from it. The row is laid out again
// before the dock event is posted, so a newly docked window hears of its move, if any, first.
void HeadlessDisplay::_SetDocked(WindowState* window, bool docked) {
    if (window->docked == docked) return;
    window->docked = docked;
    if (docked) {
        fDocked.push_back(window);
    } else {
        fDocked.erase(std::remove(fDocked.begin(), fDocked.end(), window), fDocked.end());
        window->shown = false;
        _Forget(window);
    }
    _LayOutTray();
    _Post(window, make_dock_changed_event(docked).release());
}

void HeadlessDisplay::SetTrayAvailable(bool available) {
    _Queue([this, available] {
        if (fTrayAvailable == available) return;
        fTrayAvailable = available;
        if (available) {
            for (auto& window : fWindows) {
                if (window->redock) _SetDocked(window.get(), true);
            }
        } else {
            // Iterates over a copy, because _SetDocked erases each window from fDocked as it goes.
            std::vector<WindowState*> docked = fDocked;
            for (WindowState* window : docked) _SetDocked(window, false);
        }
    });
}

// --- Virtual input

BMessage* HeadlessDisplay::_WithDevice(std::unique_ptr<BMessage> event) const {
    // Adds the device pixel to the event and gives up ownership; the result is meant to go
    // straight to _Post, which takes it over.
    add_device_where(event.get(), fDevicePointer, fScale);
    return event.release();
}

BMessage* HeadlessDisplay::_PointerEvent(uint32 what, const WindowState* window) const {
    // The first point is relative to the window, the second to the screen: pointer (110, 60) over
    // a window at (100, 50) gives (10, 10).
    return _WithDevice(make_mouse_event(what, fPointer - window->frame.LeftTop(), fPointer,
                                        fButtons, fModifiers, system_time()));
}

// The move goes to one holder, the top pop-up, else the grabbing window, else the one under the
// pointer, and to every visible window with wantsPointer. A window that is both gets a single
// event; a hidden one gets none, even while it holds the grab.
void HeadlessDisplay::_PointerMoved() {
    WindowState* holder = _TopPopup();
    if (!holder) holder = fGrab ? fGrab : _WindowAt(fPointer);
    for (WindowState* window : _StackingOrder()) {
        if (!_IsVisible(window)) continue;
        if (window == holder || window->wantsPointer)
            _Post(window, _PointerEvent(B_MOUSE_MOVED, window));
    }
}

void HeadlessDisplay::_SetPointer(BPoint device) {
    device.x = std::clamp(device.x, 0.0f, float(fDeviceWidth - 1));
    device.y = std::clamp(device.y, 0.0f, float(fDeviceHeight - 1));
    // Staying on the same device pixel posts nothing. With several device pixels per logical
    // pixel, a move within one logical pixel still posts an event, though fPointer is unchanged.
    if (device == fDevicePointer) return;
    fDevicePointer = device;
    fPointer =
        BPoint(float(fScale.ToLogical(int32(device.x))), float(fScale.ToLogical(int32(device.y))));
    _PointerMoved();
}

void HeadlessDisplay::MovePointer(BPoint where) {
    _Queue([this, where] {
        // Rounded and clamped in logical pixels before scaling, so the result is the pixel's first
        // device pixel: at scale 2, x = 10.4 becomes 10, then 20. This happens inside the closure
        // because a SetMonitors queued earlier may change the size.
        BPoint p = whole(where);
        p.x = std::clamp(p.x, 0.0f, float(fWidth - 1));
        p.y = std::clamp(p.y, 0.0f, float(fHeight - 1));
        _SetPointer(BPoint(p.x * float(fScale.pixels), p.y * float(fScale.pixels)));
    });
}

void HeadlessDisplay::MovePointerDevice(BPoint deviceWhere) {
    _Queue([this, deviceWhere] { _SetPointer(whole(deviceWhere)); });
}

void HeadlessDisplay::_Press(uint32 buttons) {
    // Buttons already held are ignored: with 1 held, pressing 3 adds only 2.
    uint32 pressed = buttons & ~fButtons;
    if (pressed == 0) return;
    bool first = fButtons == 0;
    fButtons |= pressed;

    WindowState* target = _TopPopup();
    if (!target) {
        // Only the first button down picks the window, changes the focus and sets the grab;
        // further buttons go to the same window wherever the pointer is. With a pop-up up, none of
        // this happens and the press goes to the pop-up. A window that may not take the focus
        // still gets the grab.
        if (first) {
            WindowState* hit = _WindowAt(fPointer);
            if (!hit)
                _SetActive(nullptr);  // the desktop takes the focus away
            else if (_CanFocus(hit))
                _SetActive(hit);
            fGrab = hit;
        }
        target = fGrab;
    }

    const bigtime_t now = system_time();
    // Counted even when no window receives the press, so a press on the bare desktop is part of
    // the click history too.
    const int32 clicks = fClicks.Press(now, fPointer, pressed);
    if (target) {
        _Post(target, _WithDevice(make_mouse_down(fPointer - target->frame.LeftTop(), fPointer,
                                                  fButtons, fModifiers, now, clicks)));
    }
}

void HeadlessDisplay::_Release(uint32 buttons) {
    uint32 released = buttons & fButtons;
    if (released == 0) return;
    // Cleared before the event is made, so B_MOUSE_UP carries the buttons still held.
    fButtons &= ~released;
    WindowState* target = _TopPopup();
    if (!target) target = fGrab ? fGrab : _WindowAt(fPointer);
    if (target) _Post(target, _PointerEvent(B_MOUSE_UP, target));
    // Only after the target was chosen, so the last release still reaches the window that got the
    // first press.
    if (fButtons == 0) fGrab = nullptr;
}

void HeadlessDisplay::PressButtons(uint32 buttons) {
    _Queue([this, buttons] { _Press(buttons); });
}

void HeadlessDisplay::ReleaseButtons(uint32 buttons) {
    _Queue([this, buttons] { _Release(buttons); });
}

void HeadlessDisplay::Click(BPoint where, uint32 buttons) {
    MovePointer(where);
    PressButtons(buttons);
    ReleaseButtons(buttons);
}

void HeadlessDisplay::SetModifiers(uint32 modifiers) {
    _Queue([this, modifiers] { fModifiers = modifiers; });
}

// Without a pop-up or an active window the key is dropped.
void HeadlessDisplay::_Key(uint32 what, const BString& bytes, int32 key) {
    WindowState* target = _TopPopup();
    if (!target) target = fActive;
    if (!target) return;
    _Post(target, make_key_event(what, bytes.String(), key, fModifiers, system_time()).release());
}

void HeadlessDisplay::PressKey(const char* bytes, int32 key) {
    // Copied because the closure runs after the call returns, when the caller's bytes may be gone.
    BString text(bytes);
    _Queue([this, text, key] { _Key(B_KEY_DOWN, text, key); });
}

void HeadlessDisplay::ReleaseKey(const char* bytes, int32 key) {
    BString text(bytes);
    _Queue([this, text, key] { _Key(B_KEY_UP, text, key); });
}

void HeadlessDisplay::TypeKey(const char* bytes, int32 key) {
    PressKey(bytes, key);
    ReleaseKey(bytes, key);
}

// The window is looked up when the request is carried out, so it sees the effect of input queued
// before it. Hidden and minimized windows match as well. The window only gets a message; nothing
// is closed here.
void HeadlessDisplay::RequestClose(const char* title) {
    BString name(title);
    _Queue([this, name] {
        std::vector<WindowState*> order = _StackingOrder();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if ((*it)->title == name) {
                _Post(*it, make_close_request().release());
                return;
            }
        }
    });
}

// --- Windows as the display knows them

std::vector<HeadlessDisplay::WindowInfo> HeadlessDisplay::Windows() {
    // The infos are copies taken under one lock; they stay usable afterwards but do not follow
    // later changes.
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<WindowInfo> infos;
    for (const WindowState* window : _StackingOrder()) {
        WindowInfo info;
        info.title = window->title;
        info.frame = window->frame;
        info.look = window->look;
        info.feel = window->feel;
        info.flags = window->flags;
        info.popup = window->kind == NativeWindowKind::kPopup;
        info.shown = window->shown;
        info.minimized = window->minimized;
        info.active = window == fActive;
        info.docked = window->docked;
        info.wantsPointerEverywhere = window->wantsPointer;
        infos.push_back(info);
    }
    return infos;
}

bool HeadlessDisplay::FindWindow(const char* title, WindowInfo* info) {
    // Windows() takes fLock, so it must not be held here. The list runs bottom to top and is
    // searched from its end to find the frontmost match; `info` may be null and is left untouched
    // when nothing matches.
    std::vector<WindowInfo> infos = Windows();
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
        if (it->title == title) {
            if (info) *info = *it;
            return true;
        }
    }
    return false;
}

BString HeadlessDisplay::ActiveWindowTitle() {
    std::lock_guard<std::mutex> lock(fLock);
    return fActive ? fActive->title : BString();
}

}  // namespace kit
