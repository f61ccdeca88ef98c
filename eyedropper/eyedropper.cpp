// The eyedropper's window and view: waking and sleeping by message, the 5 by 5 sample at every
// pointer move, and the copy to the clipboard when the window loses the focus.
#include "eyedropper/eyedropper.h"

#include <cstdio>

#include "common/spyglint_messages.h"
#include "common/tool_placement.h"
#include "kit/app/clipboard.h"
#include "kit/app/message.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/font.h"
#include "kit/interface/screen.h"
#include "kit/support/type_constants.h"

namespace {

// What the screen read puts in the first pixel (memory order blue, green, red, alpha), as one
// word 0xaarrggbb.
uint32 first_pixel_word(const BBitmap& bitmap) {
    const uint8* p = static_cast<const uint8*>(bitmap.Bits());
    if (!p) return 0xff000000u;
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

}  // namespace

// --- SwatchView

SwatchView::SwatchView(BRect frame)
    : BView(frame, "SwatchView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
      fSampleRect(0, 0, 4, 4) {
    (void)SetEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    _setColor(0xff000000u);
}

SwatchView::~SwatchView() = default;

void SwatchView::MessageReceived(BMessage* message) { BView::MessageReceived(message); }

void SwatchView::AttachedToWindow() {
    fSampleBitmap = std::make_unique<BBitmap>(fSampleRect, B_RGB32, false, true);
    BFont font(be_fixed_font);
    font.SetSize(12.0f);
    font.SetFace(B_BOLD_FACE);
    SetFont(&font, B_FONT_FAMILY_AND_STYLE | B_FONT_SIZE);
}

void SwatchView::MouseMoved(BPoint where, uint32, const BMessage*) {
    BPoint pointer = ConvertToScreen(where);
    BScreen screen(B_MAIN_SCREEN_ID);
    // The pointer's monitor: the swatch reads and stands on it alone, its logical frame for
    // the window, its device pixels for the sample.
    BRect sf = screen.MonitorFrame(pointer);
    BRect df = screen.MonitorDeviceFrame(pointer);
    BPoint p = onto_monitor(pointer, sf);
    BRect b = Bounds();

    // The sample's top-left is the pointer's device pixel; only the right and bottom edges push
    // it back, in device pixels too.
    BPoint d = p;
    if (screen.Scale().pixels != 1)
        d = BScreen::DeviceWhere(Window() ? Window()->CurrentMessage() : nullptr, p);
    float w = fSampleRect.Width();
    float h = fSampleRect.Height();
    fSampleRect.Set(d.x, d.y, d.x + w, d.y + h);
    if (d.x + w > df.right) {
        fSampleRect.left = df.right - w;
        fSampleRect.right = df.right;
    }
    if (d.y + h > df.bottom) {
        fSampleRect.top = df.bottom - h;
        fSampleRect.bottom = df.bottom;
    }
    if (fSampleBitmap) (void)screen.ReadDeviceBitmap(fSampleBitmap.get(), fSampleRect);

    Window()->MoveTo(place_beside(p, b.right - b.left, b.bottom - b.top, kWindowOffset, sf));

    // The other 24 pixels are read and not used.
    if (fSampleBitmap) _setColor(first_pixel_word(*fSampleBitmap));
    Invalidate();
}

void SwatchView::_setColor(uint32 pixel) {
    fColor.red = uint8(pixel >> 16);
    fColor.green = uint8(pixel >> 8);
    fColor.blue = uint8(pixel);
    std::snprintf(fRGBText, sizeof(fRGBText), "%d %d %d", fColor.red, fColor.green, fColor.blue);
    std::snprintf(fHexText, sizeof(fHexText), "%.8lx", static_cast<unsigned long>(pixel));
    SetViewColor(fColor);
}

BString SwatchView::GetHEXString() const { return BString(fHexText + 2); }

BString SwatchView::GetRGBString() const { return BString(fRGBText); }

// The swatch itself is the view colour, filled in by the kit before Draw.
void SwatchView::Draw(BRect) {
    BRect b = Bounds();
    SetDrawingMode(B_OP_BLEND);
    SetHighColor(0, 0, 0, 255);
    StrokeRect(b);
    SetHighColor(255, 255, 255, 255);
    StrokeLine(BPoint(b.left, b.bottom), BPoint(b.right, b.bottom));
    StrokeLine(BPoint(b.right, b.top), BPoint(b.right, b.bottom));

    font_height fh;
    GetFontHeight(&fh);
    float halfText = (fh.ascent + fh.descent) * 0.25f;
    // Inverted, the text reads against any colour.
    SetDrawingMode(B_OP_INVERT);
    const char* hex = fHexText + 2;
    DrawString(hex, BPoint((b.right - b.left) * 0.5f - 0.5f * StringWidth(hex),
                           (b.bottom - b.top) * 0.25f + halfText));
    DrawString(fRGBText, BPoint((b.right - b.left) * 0.5f - 0.5f * StringWidth(fRGBText),
                                (b.bottom - b.top) * 3 * 0.25f + halfText));
}

// --- SwatchWindow

SwatchWindow::SwatchWindow()
    : BWindow(BRect(0, 0, 100, 40), "Eyedropper", ToolWindowRules::kLook, ToolWindowRules::kFeel,
              ToolWindowRules::kFlags, ToolWindowRules::kWorkspace),
      fRules(*this, MSG_EYEDROPPER_CLOSED, kEyeClickToQuitKey, true) {}

// A view that is still a child takes itself out of the window as it goes.
SwatchWindow::~SwatchWindow() = default;

void SwatchWindow::SetOwner(BView* owner) { fRules.SetOwner(owner); }

void SwatchWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
        case MSG_WAKE_UP:
            WakeUp();
            return;
        case MSG_GO_AWAY:
            GoToSleep();
            return;
        case MSG_SET_CLICK_TO_QUIT:
            fRules.SetClickToQuit(*message);
            return;
        case MSG_SET_COPY_MODE:
            _setCopyMode(message);
            return;
        default:
            BWindow::MessageReceived(message);
            return;
    }
}

void SwatchWindow::WakeUp() {
    // Added at every wake: the view is out of the window while it sleeps.
    fRules.WakeUp([this] {
        if (!fView) fView = std::make_unique<SwatchView>(Bounds());
        AddChild(fView.get());
    });
}

void SwatchWindow::GoToSleep() {
    // Kept for the next wake; removed, it hears no pointer events.
    fRules.GoToSleep([this] {
        if (fView && fView->Window() == this) RemoveChild(fView.get());
    });
}

// Only an awake window picks: a loss of the focus that reaches a sleeping one does nothing.
void SwatchWindow::WindowActivated(bool active) {
    if (!fRules.ClickToQuit() || active || fRules.IsAsleep()) return;
    _copyToClipboard();
    GoToSleep();
}

void SwatchWindow::_copyToClipboard() {
    if (!fView || !be_clipboard->Lock()) return;
    (void)be_clipboard->Clear();
    if (BMessage* data = be_clipboard->Data()) {
        BString text = fCopyHex ? fView->GetHEXString() : fView->GetRGBString();
        if (data->AddData("text/plain", B_MIME_TYPE, text.String(), text.Length(), true, 1) == B_OK)
            (void)be_clipboard->Commit();
    }
    be_clipboard->Unlock();
}

void SwatchWindow::_setCopyMode(BMessage* message) {
    bool copyHex;
    if (message->FindBool(kEyeHexKey, &copyHex) == B_OK) fCopyHex = copyHex;
}
