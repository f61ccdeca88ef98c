#include "kit/interface/screen.h"

#include "kit/display/display.h"
#include "kit/display/monitors.h"
#include "kit/graphics/bitmap.h"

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

status_t BScreen::ReadBitmap(BBitmap* bitmap, bool, BRect* bounds) {
    if (!fValid) return B_ERROR;
    kit::Display& display = kit::Display::Get();
    return display.ReadScreen(bounds ? *bounds : display.ScreenFrame(), bitmap);
}
