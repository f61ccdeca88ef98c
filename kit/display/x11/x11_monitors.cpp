/*
 * Keeps a list of monitor rectangles that one thread refreshes from the server while others copy
 * it out. Start checks for RandR 1.5, subscribes to changes and does the first read; until that
 * check passes, Refresh does nothing and Frames answers with the whole screen. The lock guards
 * only the list, so callers never wait on a server round trip.
 */
#include "kit/display/x11/x11_monitors.h"

#include <xcb/randr.h>
#include <algorithm>

#include "kit/display/x11/x11_connection.h"

namespace kit::x11 {

void X11Monitors::Start() {
    xcb_connection_t* c = fConnection.Raw();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (!randr || !randr->present) return;
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 5))
        return;
    fHasMonitors = true;
    fEventBase = randr->first_event;
    (void)fConnection.Check(xcb_randr_select_input_checked(c, fConnection.Root(),
                                                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE |
                                                               XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE),
                            "asking for the monitors' changes");
    // Read after subscribing, so that a change between the two steps still raises an event.
    Refresh();
}

bool X11Monitors::IsRandrEvent(const xcb_generic_event_t* event) const {
    // With a base of 0 the tests below would match types 0 and 1, and 0 marks an X error.
    if (!fEventBase) return false;
    // The top bit only marks an event sent by a client with SendEvent.
    const uint8_t type = event->response_type & ~0x80;
    return type == fEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
           type == fEventBase + XCB_RANDR_NOTIFY;
}

void X11Monitors::Refresh() {
    if (!fHasMonitors) return;
    xcb_connection_t* c = fConnection.Raw();
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, fConnection.Root(), 1), &error));
    // A failed request leaves the previous frames in place; the error is ours to free.
    if (error) {
        fConnection.Report(error, "reading the monitors");
        free(error);
        return;
    }
    if (!reply) return;
    std::vector<BRect> frames;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& monitor = *it.data;
        if (monitor.width == 0 || monitor.height == 0) continue;
        // BRect edges are inclusive: a monitor 1920 wide at x 1920 spans 1920 to 3839.
        const BRect frame(float(monitor.x), float(monitor.y), float(monitor.x + monitor.width - 1),
                          float(monitor.y + monitor.height - 1));
        // The primary monitor first, the others in the server's order.
        frames.insert(monitor.primary ? frames.begin() : frames.end(), frame);
    }
    std::lock_guard<std::mutex> lock(fLock);
    fFrames = std::move(frames);
}

std::vector<BRect> X11Monitors::Frames() const {
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fFrames.empty()) return fFrames;
    }
    return {BRect(0, 0, float(fConnection.Width() - 1), float(fConnection.Height() - 1))};
}

}  // namespace kit::x11
