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

#include "kit/interface/interface_defs.h"
#include "kit/support/rect.h"

class BBitmap;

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
    // whatever `drawCursor` says.
    status_t ReadBitmap(BBitmap* bitmap, bool drawCursor = false, BRect* bounds = nullptr);

private:
    bool fValid;
};
