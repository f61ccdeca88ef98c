/*
 * Clamps the pointer into one monitor's frame, then chooses the window's side separately for each
 * axis.
 */
#include "common/tool_placement.h"

#include <algorithm>

BPoint onto_monitor(BPoint where, BRect monitor) {
    // std::clamp is undefined when low exceeds high, as in an empty rectangle; the max prevents
    // that.
    return BPoint(std::clamp(where.x, monitor.left, std::max(monitor.left, monitor.right)),
                  std::clamp(where.y, monitor.top, std::max(monitor.top, monitor.bottom)));
}

BPoint place_beside(BPoint pointer, float width, float height, float offset, BRect monitor) {
    const BPoint p = onto_monitor(pointer, monitor);
    const float left = p.x + offset + width <= monitor.right ? p.x + offset : p.x - width - offset;
    const float top =
        p.y + offset + height <= monitor.bottom ? p.y + offset : p.y - height - offset;
    return BPoint(left, top);
}
