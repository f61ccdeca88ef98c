#include "kit/interface/screen.h"

#include "kit/display/display.h"
#include "kit/graphics/bitmap.h"

BScreen::BScreen(screen_id id) : fValid(id == B_MAIN_SCREEN_ID) {}

BRect BScreen::Frame() const {
    if (!fValid) return BRect();
    return kit::Display::Get().ScreenFrame();
}

status_t BScreen::ReadBitmap(BBitmap* bitmap, bool, BRect* bounds) {
    if (!fValid) return B_ERROR;
    kit::Display& display = kit::Display::Get();
    return display.ReadScreen(bounds ? *bounds : display.ScreenFrame(), bitmap);
}
