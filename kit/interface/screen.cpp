// BScreen: the display's screen, in logical and in device pixels.
#include "kit/interface/screen.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display.h"
#include "kit/display/display_events.h"
#include "kit/display/monitors.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/pixel_rules.h"

using kit::DeviceScale;
using kit::pixel_of;
using kit::pixel_rect;
using kit::rect_of;

// Reports the screen's geometry and copies its pixels, asking the shared display anew on each
// call. The object keeps nothing but its validity, which the instance methods test before they
// touch the display. Device rectangles are made by rounding a logical rectangle to whole pixels
// and then scaling it. ReadBitmap goes the other way, reading device pixels and thinning them to
// logical ones, while DeviceWhere picks one device pixel inside a logical one.
BScreen::BScreen(screen_id id) : fValid(id == B_MAIN_SCREEN_ID) {}

BRect BScreen::Frame() const {
    if (!fValid) return BRect();
    return kit::Display::Get().ScreenFrame();
}

std::vector<BRect> BScreen::MonitorFrames() const {
    if (!fValid) return {};
    return kit::Display::Get().MonitorFrames();
}

BRect BScreen::MonitorFrame(BPoint where) const {
    if (!fValid) return BRect();
    kit::Display& display = kit::Display::Get();
    return kit::monitor_frame_at(display.MonitorFrames(), where, display.ScreenFrame());
}

DeviceScale BScreen::Scale() const {
    if (!fValid) return DeviceScale();
    return kit::Display::Get().Scale();
}

BRect BScreen::DeviceFrame() const {
    if (!fValid) return BRect();
    kit::Display& display = kit::Display::Get();
    return rect_of(display.Scale().ToDevice(pixel_rect(display.ScreenFrame())));
}

BRect BScreen::MonitorDeviceFrame(BPoint where) const {
    if (!fValid) return BRect();
    kit::Display& display = kit::Display::Get();
    BRect monitor = kit::monitor_frame_at(display.MonitorFrames(), where, display.ScreenFrame());
    return rect_of(display.Scale().ToDevice(pixel_rect(monitor)));
}

status_t BScreen::ReadDeviceBitmap(BBitmap* bitmap, BRect deviceBounds) {
    if (!fValid) return B_ERROR;
    return kit::Display::Get().ReadScreen(deviceBounds, bitmap);
}

status_t BScreen::ReadBitmap(BBitmap* bitmap, bool, BRect* bounds) {
    if (!fValid) return B_ERROR;
    kit::Display& display = kit::Display::Get();
    const DeviceScale scale = display.Scale();
    const BRect area = bounds ? *bounds : display.ScreenFrame();
    // At 1x logical and device pixels coincide, so the display can fill the caller's bitmap
    // directly.
    if (scale.pixels == 1) return display.ReadScreen(area, bitmap);
    // The loop below writes four bytes per pixel straight into the bitmap's memory, so other
    // colour spaces must be turned away here.
    if (!bitmap || !bitmap->IsValid() ||
        (bitmap->ColorSpace() != B_RGB32 && bitmap->ColorSpace() != B_RGBA32))
        return B_BAD_VALUE;
    clipping_rect logical = pixel_rect(area);
    if (!logical.IsValid()) return B_BAD_VALUE;
    // Only as much of the area as the bitmap holds, read whole, then every logical pixel's
    // first device pixel kept.
    logical.right = std::min(logical.right, logical.left + bitmap->Width() - 1);
    // Edges are inclusive: with top 20 and a bitmap of 100 rows, the last row read is at most 119.
    logical.bottom = std::min(logical.bottom, logical.top + bitmap->Height() - 1);
    clipping_rect device = scale.ToDevice(logical);
    BBitmap whole(BRect(0, 0, float(device.Width() - 1), float(device.Height() - 1)), B_RGB32);
    if (!whole.IsValid()) return B_NO_MEMORY;
    // The read goes into the temporary bitmap, so a failure leaves the caller's pixels untouched.
    if (status_t status = display.ReadScreen(rect_of(device), &whole); status != B_OK)
        return status;
    const auto* from = static_cast<const uint8*>(whole.Bits());
    auto* to = static_cast<uint8*>(bitmap->Bits());
    for (int32 y = 0; y < logical.Height(); y++) {
        // At 2x, output row 3 comes from device row 6. Each bitmap steps by its own BytesPerRow,
        // since the two row lengths differ.
        const uint8* row = from + size_t(y) * scale.pixels * whole.BytesPerRow();
        uint8* out = to + size_t(y) * bitmap->BytesPerRow();
        for (int32 x = 0; x < logical.Width(); x++)
            std::memcpy(out + size_t(x) * 4, row + size_t(x) * scale.pixels * 4, 4);
    }
    return B_OK;
}

BPoint BScreen::DeviceWhere(const BMessage* event, BPoint screenWhere) {
    kit::Display& display = kit::Display::Get();
    const DeviceScale scale = display.Scale();
    const int32 x = pixel_of(screenWhere.x), y = pixel_of(screenWhere.y);
    const BPoint first(float(x * scale.pixels), float(y * scale.pixels));
    if (scale.pixels == 1) return first;
    // A device pixel counts when it maps back to the same logical pixel. At 2x, logical (10, 7)
    // accepts (21, 15) but not (22, 15), which belongs to column 11.
    auto inside = [&](BPoint device) {
        return scale.ToLogical(pixel_of(device.x)) == x && scale.ToLogical(pixel_of(device.y)) == y;
    };
    BPoint device;
    // The event is asked first because the pointer may have moved on since it was sent. A missing
    // field or a point outside the logical pixel falls through to the current position.
    if (event &&
        (event->what == B_MOUSE_MOVED || event->what == B_MOUSE_DOWN ||
         event->what == B_MOUSE_UP) &&
        event->FindPoint(kit::event_field::kDeviceWhere, &device) == B_OK && inside(device))
        return device;
    device = display.DevicePointerPosition();
    return inside(device) ? device : first;
}
