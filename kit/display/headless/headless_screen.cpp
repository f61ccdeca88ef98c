// The headless display's screen: the desktop with the shown windows composited over it, read
// back as the kit's screen reads, screenshots and a window's own pixels.
#include <algorithm>
#include <cstring>

#include "kit/display/headless/headless_display.h"
#include "kit/display/headless/headless_state.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/pixel_rules.h"
#include "kit/translation/png_codec.h"

namespace kit {

namespace {

constexpr uint32 kBlack = 0xff000000u;

bool is_32_bit(const BBitmap* bitmap) {
    return bitmap && bitmap->IsValid() &&
           (bitmap->ColorSpace() == B_RGB32 || bitmap->ColorSpace() == B_RGBA32);
}

// Edges are inclusive. Rectangles that do not overlap give right < left or bottom < top, which the
// caller detects with IsValid().
clipping_rect intersect(clipping_rect a, clipping_rect b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

}  // namespace

// Fills `out` (area.Width() x area.Height() words, rows `outStride` words apart) with the
// screen's pixels under `area`; pixels off the screen are black.
void HeadlessDisplay::_Composite(clipping_rect area, uint32* out, int32 outStride) const {
    const clipping_rect screen = {0, 0, fDeviceWidth - 1, fDeviceHeight - 1};
    for (int32 y = area.top; y <= area.bottom; y++) {
        uint32* row = out + size_t(y - area.top) * outStride;
        // Everything starts black because the blits below are clipped to the screen and leave the
        // parts of `area` outside it untouched.
        std::fill(row, row + area.Width(), kBlack);
    }
    auto blit = [&](clipping_rect where, const uint32* pixels, int32 stride, int32 originX,
                    int32 originY) {
        clipping_rect r = intersect(intersect(where, area), screen);
        if (!r.IsValid()) return;
        for (int32 y = r.top; y <= r.bottom; y++) {
            // Source and target are offset separately: for a window at x = 100 and an area
            // starting at 120, the copy starts at pixel 20 of the window's row and pixel 0 of the
            // output row.
            const uint32* from = pixels + size_t(y - originY) * stride + (r.left - originX);
            uint32* to = out + size_t(y - area.top) * outStride + (r.left - area.left);
            std::memcpy(to, from, sizeof(uint32) * size_t(r.Width()));
        }
    };
    blit(screen, fDesktop.data(), fDeviceWidth, 0, 0);
    // Bottom to top, so windows in front overwrite those behind. Pixels are copied whole, without
    // blending.
    for (const WindowState* window : _StackingOrder()) {
        if (!_IsVisible(window)) continue;
        clipping_rect frame = fScale.ToDevice(pixel_rect(window->frame));
        // The extent comes from the pixel buffer rather than from the frame, so that blit reads no
        // further than the rows the buffer has.
        frame.right = frame.left + window->pixelWidth - 1;
        frame.bottom = frame.top + window->pixelHeight - 1;
        blit(frame, window->pixels.data(), window->pixelWidth, frame.left, frame.top);
    }
}

// `area` is in device pixels. Parts of it beyond the screen are not an error and come back black.
status_t HeadlessDisplay::ReadScreen(BRect area, BBitmap* into) {
    if (!is_32_bit(into)) return B_BAD_VALUE;
    clipping_rect span = pixel_rect(area);
    if (!span.IsValid()) return B_BAD_VALUE;
    // Only as much of the area as the bitmap holds.
    span.right = std::min(span.right, span.left + into->Width() - 1);
    // Inclusive edges again: a bitmap 100 high read from top 50 reaches down to 149 at most.
    span.bottom = std::min(span.bottom, span.top + into->Height() - 1);
    // Held for the whole composite, so no window moves or presents halfway through the picture.
    std::lock_guard<std::mutex> lock(fLock);
    // _Composite counts its stride in 32-bit words, so it can write straight into the bitmap only
    // when a row is a whole number of words. Otherwise it fills a tightly packed buffer, which is
    // then copied row by row.
    if (into->BytesPerRow() % 4 == 0) {
        _Composite(span, static_cast<uint32*>(into->Bits()), into->BytesPerRow() / 4);
        return B_OK;
    }
    std::vector<uint32> pixels(size_t(span.Width()) * span.Height());
    _Composite(span, pixels.data(), span.Width());
    uint8* bits = static_cast<uint8*>(into->Bits());
    for (int32 y = 0; y < span.Height(); y++) {
        std::memcpy(bits + size_t(y) * into->BytesPerRow(), &pixels[size_t(y) * span.Width()],
                    sizeof(uint32) * size_t(span.Width()));
    }
    return B_OK;
}

std::unique_ptr<BBitmap> HeadlessDisplay::Screenshot() {
    BRect frame(0, 0, float(fDeviceWidth - 1), float(fDeviceHeight - 1));
    auto shot = std::make_unique<BBitmap>(frame, B_RGB32);
    if (!shot->IsValid() || ReadScreen(frame, shot.get()) != B_OK) return nullptr;
    return shot;
}

// Encoding works on the finished copy, after fLock has been released, so writing the file does not
// hold up the event thread.
status_t HeadlessDisplay::SaveScreenshot(const char* path) {
    std::unique_ptr<BBitmap> shot = Screenshot();
    if (!shot) return B_NO_MEMORY;
    return PngCodec::EncodeFile(*shot, path);
}

// Takes the frontmost window of that title, even one that is hidden or minimized, and copies its
// own buffer, so windows lying over it do not show.
std::unique_ptr<BBitmap> HeadlessDisplay::WindowPixels(const char* title) {
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<WindowState*> order = _StackingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const WindowState* window = *it;
        if (window->title != title) continue;
        auto copy = std::make_unique<BBitmap>(
            BRect(0, 0, float(window->pixelWidth - 1), float(window->pixelHeight - 1)), B_RGB32);
        if (!copy->IsValid()) return nullptr;
        uint8* bits = static_cast<uint8*>(copy->Bits());
        for (int32 y = 0; y < window->pixelHeight; y++) {
            // Copied row by row because the bitmap's rows may be longer than the window's, which
            // are packed without gaps.
            std::memcpy(bits + size_t(y) * copy->BytesPerRow(),
                        &window->pixels[size_t(y) * window->pixelWidth],
                        sizeof(uint32) * size_t(window->pixelWidth));
        }
        return copy;
    }
    return nullptr;
}

}  // namespace kit
