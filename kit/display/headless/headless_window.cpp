// The headless display's native windows: each call changes the window's state in the display's
// table under the display's lock; what a real display would report back is queued as events.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/display/headless/headless_display.h"
#include "kit/display/headless/headless_state.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/pixel_rules.h"

namespace kit {

namespace {

// Serves twice: as the fill for pixels that nothing has been presented to yet, and as the mask
// that forces the top byte to 0xff when _Present copies pixels in.
constexpr uint32 kBlack = 0xff000000u;

// Rounds the position and the size, not the four edges, so that a window's size does not depend on
// where it stands. A frame from 0.4 to 10.6 is 10.2 wide and becomes 0 to 10; rounding its edges
// would give 0 to 11. A negative size becomes 0, which still covers one pixel.
BRect whole_frame(BRect frame) {
    float left = std::floor(frame.left + 0.5f);
    float top = std::floor(frame.top + 0.5f);
    float width = std::max(0.0f, std::floor(frame.Width() + 0.5f));
    float height = std::max(0.0f, std::floor(frame.Height() + 0.5f));
    return BRect(left, top, left + width, top + height);
}

}  // namespace

// Fits the pixels to `frame`, which must hold its new whole-number value before the call. Width()
// is one less than the pixels covered: a frame from 0 to 99 at scale 2 gives (99 + 1) * 2 = 200
// device pixels. The top left part that old and new size share is kept, the rest starts black.
void HeadlessDisplay::WindowState::ResizePixels(int32 scale) {
    int32 w = (int32(frame.Width()) + 1) * scale;
    int32 h = (int32(frame.Height()) + 1) * scale;
    if (w == pixelWidth && h == pixelHeight) return;
    std::vector<uint32> resized(size_t(w) * size_t(h), kBlack);
    // Rows are copied one at a time because the old and new rows differ in length. On the first
    // call pixelHeight is 0, so the empty vector is not indexed.
    for (int32 y = 0; y < std::min(h, pixelHeight); y++) {
        std::memcpy(&resized[size_t(y) * w], &pixels[size_t(y) * pixelWidth],
                    sizeof(uint32) * size_t(std::min(w, pixelWidth)));
    }
    // The vector and its two dimensions change together: _Present finds a row by multiplying with
    // pixelWidth.
    pixels.swap(resized);
    pixelWidth = w;
    pixelHeight = h;
}

// A handle on a state that lives in the display's table. The overrides take fLock before they
// touch the state and keep it while they call the display's underscore helpers. The lock is a
// plain std::mutex, so those helpers must not take it again, and one override must not call
// another.
class HeadlessDisplay::Window final : public NativeWindow {
public:
    Window(HeadlessDisplay* display, WindowState* state) : fDisplay(display), fState(state) {}

    ~Window() override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        // The window leaves the tray and is forgotten while its state still exists; the erase then
        // frees the state, and fState dangles from there on.
        fDisplay->_SetDocked(fState, false);
        fDisplay->_Forget(fState);
        auto& windows = fDisplay->fWindows;
        windows.erase(std::remove_if(windows.begin(), windows.end(),
                                     [this](auto& w) { return w.get() == fState; }),
                      windows.end());
    }

    void SetTitle(const char* title) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        fState->title = title ? title : "";
    }

    void SetAttributes(window_look look, window_feel feel, uint32 flags) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        fState->look = look;
        fState->feel = feel;
        fState->flags = flags;
        // Asked after the new values are stored, so that the answer is about them. An active
        // window that can no longer take the focus gives it up, and no other is chosen here.
        if (fDisplay->fActive == fState && !fDisplay->_CanFocus(fState))
            fDisplay->_SetActive(nullptr);
    }

    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        fState->minWidth = minWidth;
        // A maximum below its minimum is raised to it, since std::clamp in ResizeTo is undefined
        // when the bounds are reversed. The present frame is not fitted to the new limits here.
        fState->maxWidth = std::max(minWidth, maxWidth);
        fState->minHeight = minHeight;
        fState->maxHeight = std::max(minHeight, maxHeight);
    }

    void MoveTo(BPoint leftTop) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        if (fState->docked) return;  // the tray decides where its windows stand
        // The size is made whole first, then the frame is shifted as one piece. Halves round up:
        // 10.5 goes to 11, -0.5 to 0.
        BRect frame = whole_frame(fState->frame);
        frame.OffsetTo(std::floor(leftTop.x + 0.5f), std::floor(leftTop.y + 0.5f));
        fDisplay->_SetFrame(fState, frame);
    }

    void ResizeTo(float width, float height) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        width = std::clamp(width, fState->minWidth, fState->maxWidth);
        height = std::clamp(height, fState->minHeight, fState->maxHeight);
        BRect frame = fState->frame;
        frame.right = frame.left + width;
        frame.bottom = frame.top + height;
        fDisplay->_SetFrame(fState, whole_frame(frame));
        // MoveTo leaves a docked window's place to the tray, so a new size has the tray laid out
        // again.
        if (fState->docked) fDisplay->_LayOutTray();
    }

    void Show() override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        // A second Show must neither raise the window nor take the focus again.
        if (fState->shown) return;
        fState->shown = true;
        fDisplay->_Raise(fState);
        if (fDisplay->_CanFocus(fState)) fDisplay->_SetActive(fState);
    }

    void Hide() override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        if (!fState->shown) return;
        // The state stays in the table, so that a later Show can use it.
        fState->shown = false;
        fDisplay->_Forget(fState);
    }

    void Activate(bool active) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        if (active) {
            if (fDisplay->_CanFocus(fState)) fDisplay->_SetActive(fState);
        } else if (fDisplay->fActive == fState) {
            fDisplay->_SetActive(nullptr);
        }
    }

    void Minimize(bool minimize) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        if (fState->minimized == minimize) return;
        fState->minimized = minimize;
        // Restoring raises the window but, unlike Show, does not make it active.
        if (minimize)
            fDisplay->_Forget(fState);
        else
            fDisplay->_Raise(fState);
    }

    void Raise() override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        fDisplay->_Raise(fState);
    }

    void Present(const BBitmap& backBuffer, BRect area) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        fDisplay->_Present(fState, backBuffer, area);
    }

    void SetWantsPointerEverywhere(bool wants) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        fState->wantsPointer = wants;
    }

    status_t DockInTray(bool redockOnNewTray) override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        // Stored before the tray is looked for, so the wish to dock again is kept even when the
        // call returns B_NO_INIT.
        fState->redock = redockOnNewTray;
        if (!fDisplay->fTrayAvailable) return B_NO_INIT;
        fDisplay->_SetDocked(fState, true);
        return B_OK;
    }

    void UndockFromTray() override {
        std::lock_guard<std::mutex> lock(fDisplay->fLock);
        // Withdraws the wish that DockInTray stored, apart from leaving the present tray.
        fState->redock = false;
        fDisplay->_SetDocked(fState, false);
    }

private:
    HeadlessDisplay* fDisplay;
    WindowState* fState;  // owned by the display's table, removed by our destructor
};

std::unique_ptr<NativeWindow> HeadlessDisplay::CreateWindow(const NativeWindowParams& params) {
    std::lock_guard<std::mutex> lock(fLock);
    auto state = std::make_unique<WindowState>();
    state->title = params.title ? params.title : "";
    state->look = params.look;
    state->feel = params.feel;
    state->flags = params.flags;
    state->kind = params.kind;
    state->port = params.port;
    state->frame = whole_frame(params.frame);
    // Needs the frame set above; the pixels start out all black.
    state->ResizePixels(fScale.pixels);
    state->stackStamp = ++fStackCounter;
    // Taken before the move empties `state`. The state is allocated on its own, so this pointer
    // stays good when the table grows and moves its elements.
    WindowState* raw = state.get();
    fWindows.push_back(std::move(state));
    return std::make_unique<Window>(this, raw);
}

// Expects the caller to hold the lock. A buffer in another colour space than the two 32-bit ones
// is ignored without a report.
void HeadlessDisplay::_Present(WindowState* window, const BBitmap& buffer, BRect area) {
    if (buffer.ColorSpace() != B_RGB32 && buffer.ColorSpace() != B_RGBA32) return;
    clipping_rect r = fScale.ToDevice(pixel_rect(area));
    // The window and the buffer can differ in size, so the area is cut to both. Edges are
    // inclusive, hence the -1: with a window 150 pixels wide and a buffer of 200, the last column
    // is at most 149.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min({r.right, window->pixelWidth - 1, buffer.Width() - 1});
    r.bottom = std::min({r.bottom, window->pixelHeight - 1, buffer.Height() - 1});
    if (!r.IsValid()) return;
    const uint8* bits = static_cast<const uint8*>(buffer.Bits());
    for (int32 y = r.top; y <= r.bottom; y++) {
        // Source rows are BytesPerRow() apart, which may include padding; the window's rows follow
        // each other without a gap.
        const uint32* in = reinterpret_cast<const uint32*>(bits + size_t(y) * buffer.BytesPerRow());
        uint32* out = &window->pixels[size_t(y) * window->pixelWidth];
        // Makes the pixel opaque whatever its top byte held: 0x00123456 is stored as 0xff123456.
        for (int32 x = r.left; x <= r.right; x++) out[x] = in[x] | kBlack;
    }
}

}  // namespace kit
