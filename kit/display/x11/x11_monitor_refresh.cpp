/*
 * Learns through RandR how long one refresh of each lit monitor lasts and answers which duration
 * holds at a point of the screen. Load fills the list and is to be run again when IsChange
 * recognises an event; FrameAt then only searches that list. Whatever cannot be learned ends in
 * the default frame, so FrameAt has an answer even before Load or without RandR.
 */
#include "kit/display/x11/x11_monitor_refresh.h"

#include <cstdlib>
#include <memory>

namespace kit::x11 {

namespace {

template <typename T>
using Owned = std::unique_ptr<T, decltype(&free)>;

// A failed request's null reply may be wrapped too: it tests false and free is not called.
template <typename T>
Owned<T> owned(T* reply) {
    return Owned<T>(reply, &free);
}

}  // namespace

// 0 means unknown. With a 148500000 Hz clock and 2200 by 1125 totals, a refresh takes 2475000
// pixels, so 60 Hz and 16667 microseconds after rounding.
std::chrono::microseconds refresh_frame_of(uint32_t dotClock, uint32_t htotal, uint32_t vtotal,
                                           uint32_t modeFlags) {
    double lines = double(vtotal);
    if (modeFlags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) lines *= 2;
    if (modeFlags & XCB_RANDR_MODE_FLAG_INTERLACE) lines /= 2;
    const double pixels = double(htotal) * lines;
    if (dotClock == 0 || pixels <= 0) return std::chrono::microseconds(0);
    const double hertz = double(dotClock) / pixels;
    // Below 20 Hz is no monitor's refresh: a mode with made-up timings (and the event thread,
    // which sleeps out a frame after each pointer event, would answer late).
    if (hertz < 20) return std::chrono::microseconds(0);
    return std::chrono::microseconds(int64_t(1e6 / hertz + 0.5));
}

void MonitorRefresh::Load(xcb_connection_t* c, xcb_window_t root) {
    fMonitors.clear();
    // Marked before asking, so a server that fails these checks is not asked again. fEventBase is
    // set only once they pass; while it is 0, Load stops below and IsChange says no.
    if (!fAsked) {
        fAsked = true;
        const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
        if (!randr || !randr->present) return;
        // Screen resources "current" need 1.3; the version must be told before they are asked.
        auto version =
            owned(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr));
        if (!version || (version->major_version == 1 && version->minor_version < 3)) return;
        fEventBase = randr->first_event;
        xcb_randr_select_input(
            c, root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    }
    if (!fEventBase) return;
    auto resources = owned(xcb_randr_get_screen_resources_current_reply(
        c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources) return;
    // These arrays lie inside the reply, so `resources` must outlive the loops below.
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    const xcb_randr_mode_info_t* modes =
        xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    // Every CRTC's question first, then the answers: one round trip for all.
    std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
    for (int i = 0; i < crtcCount; ++i)
        cookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp));
    for (auto cookie : cookies) {
        auto crtc = owned(xcb_randr_get_crtc_info_reply(c, cookie, nullptr));
        // A CRTC that is off has no mode. Skipping it, not returning, still collects the remaining
        // replies.
        if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0) continue;
        std::chrono::microseconds frame(0);
        for (int m = 0; m < modeCount; ++m)
            if (modes[m].id == crtc->mode)
                frame = refresh_frame_of(modes[m].dot_clock, modes[m].htotal, modes[m].vtotal,
                                         modes[m].mode_flags);
        if (frame.count() > 0)
            fMonitors.push_back({crtc->x, crtc->y, crtc->width, crtc->height, frame});
    }
}

// Without the test for 0, an X error, whose response type is 0, would pass for a screen change.
bool MonitorRefresh::IsChange(uint8_t responseType) const {
    return fEventBase && (responseType == fEventBase + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                          responseType == fEventBase + XCB_RANDR_NOTIFY);
}

// Right and bottom edges are exclusive, so neighbours do not overlap. Where mirrored monitors do,
// the shortest frame wins: 6944 over 16667 microseconds.
std::chrono::microseconds MonitorRefresh::FrameAt(int x, int y) const {
    std::chrono::microseconds best(0);
    for (const Monitor& m : fMonitors)
        if (x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height &&
            (best.count() == 0 || m.frame < best))
            best = m.frame;
    return best.count() > 0 ? best : kDefaultFrame;
}

}  // namespace kit::x11
