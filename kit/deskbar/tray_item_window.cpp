#include "kit/deskbar/tray_item_window.h"

#include <algorithm>
#include <map>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/app/message_runner.h"
#include "kit/app/messenger.h"
#include "kit/display/display.h"
#include "kit/display/display_events.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/screen.h"
#include "kit/interface/view.h"

namespace {

constexpr uint32 kMsgLookAgain = 'ktbg';
constexpr bigtime_t kLookAgainInterval = 500000;
constexpr int32 kLookAgainCount = 4;

BRect window_frame(const BView* item) {
    const BRect bounds = item->Bounds();
    return BRect(0, 0, bounds.Width(), bounds.Height());
}

// The colour most often seen on the one-pixel ring around `frame` (screen coordinates), leaving
// out what lies off the screen; false when nothing of the ring could be read.
bool ring_color(BRect frame, rgb_color* color) {
    kit::Display& display = kit::Display::Get();
    const BRect ring(frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1);
    BBitmap pixels(BRect(0, 0, ring.Width(), ring.Height()), B_RGB32);
    // Through BScreen: logical pixels, whatever the scale.
    BRect area = ring;
    if (!pixels.IsValid() || BScreen().ReadBitmap(&pixels, false, &area) != B_OK) return false;
    const BRect screen = display.ScreenFrame();
    const int32 width = int32(ring.Width()) + 1, height = int32(ring.Height()) + 1;
    std::map<uint32, int32> counts;
    for (int32 y = 0; y < height; y++) {
        const auto* row = reinterpret_cast<const uint32*>(static_cast<const uint8*>(pixels.Bits()) +
                                                          size_t(y) * size_t(pixels.BytesPerRow()));
        for (int32 x = 0; x < width; x++) {
            const bool onRing = y == 0 || y == height - 1 || x == 0 || x == width - 1;
            if (onRing && screen.Contains(BPoint(ring.left + float(x), ring.top + float(y))))
                counts[row[x] & 0x00ffffff]++;
        }
    }
    if (counts.empty()) return false;
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // B_RGB32 words hold blue, green, red from the low byte up.
    *color = make_color(uint8(most->first >> 16), uint8(most->first >> 8), uint8(most->first));
    return true;
}

}  // namespace

TrayItemWindow::TrayItemWindow(BView* item, bool persistent, std::function<void()> whenGone)
    : BWindow(window_frame(item), item->Name() ? item->Name() : "", B_NO_BORDER_WINDOW_LOOK,
              B_NORMAL_WINDOW_FEEL,
              B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_AVOID_FOCUS),
      fBackground(new BView(Bounds(), "trayBackground", B_FOLLOW_ALL, B_WILL_DRAW)),
      fPersistent(persistent),
      fWhenGone(std::move(whenGone)) {
    // Until the tray's own colour is read, the panel colour is the likeliest guess.
    fBackground->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(fBackground);
    item->MoveTo(0, 0);
    fBackground->AddChild(item);
}

TrayItemWindow::~TrayItemWindow() {
    if (fWhenGone) fWhenGone();
}

status_t TrayItemWindow::Start() {
    const status_t status = _DockInTray(true);
    Run();
    return status;
}

bool TrayItemWindow::QuitRequested() { return true; }

void TrayItemWindow::MessageReceived(BMessage* message) {
    if (message->what == kit::kMsgTrayDockChanged) {
        _DockChanged(*message);
        return;
    }
    if (message->what == kMsgLookAgain) {
        if (fDocked) _FollowTrayBackground();
        return;
    }
    BWindow::MessageReceived(message);
}

void TrayItemWindow::FrameMoved(BPoint) {
    if (fDocked) _FollowTrayBackground();
}

void TrayItemWindow::_DockChanged(const BMessage& message) {
    const bool docked = message.GetBool(kit::event_field::kDocked, false);
    fDocked = docked;
    if (docked) {
        // The slot's margins are the window's own pixels, not the tray's: the ring goes round
        // the slot.
        if (message.FindRect(kit::event_field::kSlot, &fSlot) != B_OK) fSlot = BRect();
        fHasDocked = true;
        _FollowTrayBackground();
        fLookAgain = std::make_unique<BMessageRunner>(BMessenger(this), BMessage(kMsgLookAgain),
                                                      kLookAgainInterval, kLookAgainCount);
        if (IsHidden()) Show();
        return;
    }
    // The display hid the window already; this keeps the count of Show and Hide in step.
    if (!IsHidden()) Hide();
    if (!fPersistent && fHasDocked) PostMessage(B_QUIT_REQUESTED);
}

void TrayItemWindow::_FollowTrayBackground() {
    rgb_color color;
    BRect around = Frame();
    if (fSlot.IsValid())
        around = BRect(around.left + fSlot.left, around.top + fSlot.top, around.left + fSlot.right,
                       around.top + fSlot.bottom);
    if (!ring_color(around, &color) || color == fBackground->ViewColor()) return;
    fBackground->SetViewColor(color);
    fBackground->Invalidate();
}
