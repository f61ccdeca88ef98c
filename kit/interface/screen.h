// BScreen: the screen's frame, its monitors and its pixels, as the display sees them. A
// short-lived local object: make one where you need it. Making one opens the display if nothing
// has yet.
//
// The screen is the whole desktop, every monitor together; each monitor shows a part of it. On
// a single monitor the one monitor's frame is Frame(). Whatever should stand on the monitor the
// user looks at (beside the pointer, in the middle of the view) places itself against
// MonitorFrame(point), not against Frame().
#pragma once

#include <vector>

#include "kit/graphics/device_scale.h"
#include "kit/interface/interface_defs.h"
#include "kit/support/rect.h"

class BBitmap;
class BMessage;

class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);

    // Only the main screen exists.
    bool IsValid() const { return fValid; }
    status_t InitCheck() const { return fValid ? B_OK : B_ERROR; }
    screen_id ID() const { return B_MAIN_SCREEN_ID; }

    // (0, 0, width - 1, height - 1); invalid for an invalid screen.
    BRect Frame() const;

    // The monitors' frames in screen coordinates, the primary one first, as they are now; on a
    // single monitor { Frame() }. Empty for an invalid screen.
    std::vector<BRect> MonitorFrames() const;
    // The frame of the monitor that shows `where` (screen coordinates); a point that no monitor
    // shows (a gap between monitors, or off the screen) gets the nearest monitor's frame.
    // Invalid for an invalid screen.
    BRect MonitorFrame(BPoint where) const;

    // Copies the screen's pixels under `bounds` (the whole screen when null) into `bitmap`
    // (B_RGB32 or B_RGBA32), from its top-left on. The pixels are chosen by the kit's pixel rule,
    // so fractional edges are rounded and never undefined; pixels off the screen come out black;
    // bitmap pixels beyond the rectangle are left as they were. The cursor is never drawn in,
    // whatever `drawCursor` says. On a scaled screen each logical pixel reads as its first
    // (top-left) device pixel; tools that need every device pixel read with ReadDeviceBitmap.
    status_t ReadBitmap(BBitmap* bitmap, bool drawCursor = false, BRect* bounds = nullptr);

    // --- Device pixels. The kit's coordinates are logical pixels; on a screen with a desktop
    // scale (a 4K screen at 2x) each is Scale().pixels x Scale().pixels device pixels, and a tool
    // that shows or picks the screen's own pixels works in these.

    // The desktop's scale (device_scale.h); 1x for an invalid screen.
    kit::DeviceScale Scale() const;
    // The screen in device pixels: (0, 0, device width - 1, device height - 1).
    BRect DeviceFrame() const;
    // MonitorFrame(where) in device pixels: the device pixels of that monitor's logical frame,
    // where a tool's read of the monitor under `where` (logical) stays. Invalid for an invalid
    // screen.
    BRect MonitorDeviceFrame(BPoint where) const;
    // As ReadBitmap, with `deviceBounds` in device pixels.
    status_t ReadDeviceBitmap(BBitmap* bitmap, BRect deviceBounds);
    // The device pixel of the pointer at `screenWhere` (a logical position a view's pointer
    // hook was handed; on a scaled screen several device pixels lie in that logical one): the
    // one `event` (the message being handled, Window()->CurrentMessage(), when it is a pointer
    // event) carries, else the one the pointer is on now, as long as either lies in that
    // logical pixel; otherwise the logical pixel's first (top-left) device pixel.
    static BPoint DeviceWhere(const BMessage* event, BPoint screenWhere);

private:
    bool fValid;
};
