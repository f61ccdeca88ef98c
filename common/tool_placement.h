// Where the two tools stand and what they read, on a desktop of one monitor or several: each
// works against the frame of the monitor under the pointer (BScreen::MonitorFrame), never the
// whole screen's, so that a tool always stands wholly on the monitor the user looks at. On a
// single monitor that frame is the screen's, and the rules are the tools' rules as they were.
#pragma once

#include "kit/support/point.h"
#include "kit/support/rect.h"

// The point of `monitor` nearest to `where`: `where` itself when the monitor holds it. A
// pointer in a gap between monitors (the corner of an L-shaped layout) is taken as standing at
// the nearest edge of the nearest monitor.
BPoint onto_monitor(BPoint where, BRect monitor);

// The top-left of a tool window of `width` by `height` (frame units) beside `pointer`:
// `offset` pixels right of and below it; left of it instead where the window would pass the
// monitor's right edge, above it where it would pass the bottom edge. The pointer counts as
// onto_monitor(pointer, monitor).
BPoint place_beside(BPoint pointer, float width, float height, float offset, BRect monitor);
