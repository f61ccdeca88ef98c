// The magnifier's window and view: waking and sleeping by message, and the pointer handling that
// reads the screen around the pointer and keeps the window beside it.
#include "magnifier/magnifier.h"

#include <algorithm>
#include <cmath>

#include "common/spyglint_messages.h"
#include "common/tool_placement.h"
#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/app/message_runner.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/pixel_rules.h"
#include "kit/graphics/region.h"
#include "kit/interface/screen.h"

using kit::DeviceScale;
using kit::pixel_of;

// --- MagnifyView

MagnifyView::MagnifyView(BRect frame)
    : BView(frame, "MagnifyView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
      fCaptureRect(0, 0, -1, -1) {
    SetMagnification(kInitialMagnification);
    (void)SetEventMask(B_POINTER_EVENTS | B_KEYBOARD_EVENTS, B_NO_POINTER_HISTORY);
    SetViewColor(B_TRANSPARENT_COLOR);
}

MagnifyView::~MagnifyView() = default;

void MagnifyView::SetMagnification(double level) {
    fMagnification = level;
    double divisor = level > 0 ? level : 1.0;
    // Device pixels: on a 2x screen the view's 201 logical pixels are 402 device ones, and at
    // level 3 each device pixel read becomes 3 by 3 of them.
    BScreen screen(B_MAIN_SCREEN_ID);
    const float pixels = float(screen.Scale().pixels);
    BRect b = Bounds();
    BRect device(b.left * pixels, b.top * pixels, (b.right + 1) * pixels - 1,
                 (b.bottom + 1) * pixels - 1);
    BRect frame = screen.DeviceFrame();
    // At 1x the capture is the bounds over the level. Scaled, it is the view's device pixels
    // over the level, so that each pixel read is level by level device pixels of the view: 402
    // device pixels at level 3 read 134.
    double across = device.right - device.left, down = device.bottom - device.top;
    if (pixels != 1) {
        across = (across + 1) / divisor - 1;
        down = (down + 1) / divisor - 1;
    } else {
        across /= divisor;
        down /= divisor;
    }
    fCaptureWidth = std::min(float(std::max(across, 0.0)), frame.Width());
    fCaptureHeight = std::min(float(std::max(down, 0.0)), frame.Height());
    fCaptureRect.Set(device.left, device.top, device.left + fCaptureWidth,
                     device.top + fCaptureHeight);
    fCaptureBitmap = std::make_unique<BBitmap>(fCaptureRect, B_RGB32, false, false);
    fShownPixels.clear();  // whatever draws next draws the new bitmap
}

void MagnifyView::StartWatching() {
    if (fRefreshRunner) return;
    BPoint pointer;
    GetMouse(&pointer, nullptr, false);
    fLastPosition = ConvertToScreen(pointer);
    const float pixels = float(BScreen(B_MAIN_SCREEN_ID).Scale().pixels);
    fLastDevice = BPoint(fLastPosition.x * pixels, fLastPosition.y * pixels);
    BMessage refresh(MSG_UPDATE_MAGNIFIER);
    fRefreshRunner =
        std::make_unique<BMessageRunner>(BMessenger(this), &refresh, kRefreshInterval, -1);
}

void MagnifyView::StopWatching() { fRefreshRunner.reset(); }

void MagnifyView::AttachedToWindow() {
    SetDrawingMode(B_OP_COPY);
    StartWatching();
}

void MagnifyView::MessageReceived(BMessage* message) {
    if (message->what == MSG_UPDATE_MAGNIFIER) {
        // A pointer event read the screen a moment ago, with the keys as they are, and left the
        // window where it stands: a pointer on the move is read at every frame, and the refresh
        // would read it all again.
        if (system_time() - fLastPointerRead < kRefreshInterval / 4 &&
            (modifiers() & B_SHIFT_KEY) == fLastPointerShift &&
            Window()->Frame().LeftTop() == fLastPointerPlace)
            return;
        fRefreshing = true;
        MouseMoved(ConvertFromScreen(fLastPosition), B_ENTERED_VIEW, nullptr);
        fRefreshing = false;
        return;
    }
    BView::MessageReceived(message);
}

// --- Pointer handling

void MagnifyView::MouseMoved(BPoint where, uint32, const BMessage*) {
    BScreen screen(B_MAIN_SCREEN_ID);
    const DeviceScale scale = screen.Scale();
    BRect b = Bounds();
    where = ConvertToScreen(where);
    const BPoint asHanded = where;
    // The pointer's own device pixel, where the event names one; a refresh follows the last.
    BPoint device = _deviceWhere(where);
    const BPoint deviceAsHanded = device;

    _checkForShiftKey(&device);
    _snapToOrthogonal(&device);
    if (scale.pixels != 1)
        where = BPoint(float(scale.ToLogical(pixel_of(device.x))),
                       float(scale.ToLogical(pixel_of(device.y))));
    else
        where = device;
    // The followed position's monitor: the lens stands on its logical frame and reads inside
    // its device pixels.
    BRect sf = screen.MonitorFrame(where);
    BRect df = screen.MonitorDeviceFrame(where);
    _positionMagnifyRect(&df, &device);

    // Read before the window moves: the read is of the screen as the pointer found it.
    BRect read = _readRect();
    (void)screen.ReadDeviceBitmap(fCaptureBitmap.get(), read);
    if (!fRefreshing) {
        fLastPointerRead = system_time();
        fLastPointerShift = fShiftLock ? uint32(B_SHIFT_KEY) : 0;
    }

    BPoint place = place_beside(where, b.right - b.left, b.bottom - b.top, kWindowOffset, sf);
    Window()->MoveTo(place);
    if (!fRefreshing) fLastPointerPlace = place;

    fLastPosition = asHanded;
    fLastDevice = deviceAsHanded;
    // The image is the capture stretched in a fixed frame: the same pixels draw the same image,
    // and most refreshes under a resting pointer read what is already shown.
    const auto* bits = static_cast<const uint8*>(fCaptureBitmap->Bits());
    const size_t length = size_t(fCaptureBitmap->BitsLength());
    if (fShownPixels.size() == length && std::equal(bits, bits + length, fShownPixels.begin()))
        return;
    fShownPixels.assign(bits, bits + length);
    Invalidate();
}

BPoint MagnifyView::_deviceWhere(BPoint screenWhere) const {
    if (BScreen(B_MAIN_SCREEN_ID).Scale().pixels == 1) return screenWhere;
    const BMessage* event = Window() ? Window()->CurrentMessage() : nullptr;
    // A refresh follows the last position handed, at its device pixel.
    if (event && event->what == MSG_UPDATE_MAGNIFIER && screenWhere == fLastPosition)
        return fLastDevice;
    return BScreen::DeviceWhere(event, screenWhere);
}

void MagnifyView::_checkForShiftKey(BPoint* where) {
    if ((modifiers() & B_SHIFT_KEY) == 0) {
        fShiftLock = false;
        return;
    }
    if (!fShiftLock) {
        fShiftLock = true;
        fShiftAnchor = *where;
    }
}

void MagnifyView::_snapToOrthogonal(BPoint* where) {
    if (!fShiftLock) return;
    float dx = where->x - fShiftAnchor.x;
    float dy = where->y - fShiftAnchor.y;
    if (std::fabs(dx) < std::fabs(dy))
        where->x = fShiftAnchor.x;
    else
        where->y = fShiftAnchor.y;
}

// Centred on the position, then pushed back onto the monitor; the right and bottom tests come
// last, so a capture larger than the monitor ends flush with its right and bottom edges.
void MagnifyView::_positionMagnifyRect(BRect* screenFrame, BPoint* where) {
    BRect& r = fCaptureRect;
    r.top = where->y - fCaptureHeight * 0.5f;
    r.bottom = r.top + fCaptureHeight;
    r.left = where->x - fCaptureWidth * 0.5f;
    r.right = r.left + fCaptureWidth;
    if (r.left < screenFrame->left) r.OffsetBy(screenFrame->left - r.left, 0);
    if (r.top < screenFrame->top) r.OffsetBy(0, screenFrame->top - r.top);
    if (r.right > screenFrame->right) r.OffsetBy(screenFrame->right - r.right, 0);
    if (r.bottom > screenFrame->bottom) r.OffsetBy(0, screenFrame->bottom - r.bottom);
}

BRect MagnifyView::_readRect() const {
    float left = float(pixel_of(fCaptureRect.left));
    float top = float(pixel_of(fCaptureRect.top));
    return BRect(left, top, left + float(fCaptureBitmap->Width() - 1),
                 top + float(fCaptureBitmap->Height() - 1));
}

// --- Drawing

void MagnifyView::Draw(BRect) {
    BRect b = Bounds();
    // The stretched capture fills the whole view; its outermost ring is left to the frame.
    BRegion inner(b.InsetByCopy(1, 1));
    ConstrainClippingRegion(&inner);
    DrawBitmap(fCaptureBitmap.get(), b);
    BRegion whole(b);
    ConstrainClippingRegion(&whole);

    // Sunken: dark on the left and top, light on the bottom and right.
    SetHighColor(64, 64, 64, 255);
    StrokeLine(BPoint(b.left, b.bottom), BPoint(b.left, b.top));
    StrokeLine(BPoint(b.left, b.top), BPoint(b.right, b.top));
    SetHighColor(200, 200, 200, 255);
    StrokeLine(BPoint(b.left, b.bottom), BPoint(b.right, b.bottom));
    StrokeLine(BPoint(b.right, b.top), BPoint(b.right, b.bottom));
}

// --- MagnifyWindow

MagnifyWindow::MagnifyWindow()
    : BWindow(BRect(0, 0, 100, 100), "Magnifier", ToolWindowRules::kLook, ToolWindowRules::kFeel,
              ToolWindowRules::kFlags, ToolWindowRules::kWorkspace),
      fRules(*this, MSG_MAGNIFIER_CLOSED, kMagClickToQuitKey, false) {}

MagnifyWindow::~MagnifyWindow() = default;

void MagnifyWindow::SetOwner(BView* owner) { fRules.SetOwner(owner); }

void MagnifyWindow::MessageReceived(BMessage* message) {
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
        case MSG_SET_MAGNIFICATION:
            _setMagnification(message);
            return;
        case MSG_SET_WINDOW_SIZE:
            _setWindowSize(message);
            return;
        default:
            BWindow::MessageReceived(message);
            return;
    }
}

// No test of asleep here: a loss of the focus that reaches a sleeping window reports once more.
void MagnifyWindow::WindowActivated(bool active) {
    if (fRules.ClickToQuit() && !active) GoToSleep();
}

void MagnifyWindow::WakeUp() {
    fRules.WakeUp([this] {
        if (!fView) {
            fView = new MagnifyView(Bounds());
            AddChild(fView);
            fView->SetMagnification(fMagnification);
        }
        fView->StartWatching();
    });
}

void MagnifyWindow::GoToSleep() {
    // The view stays in the window: it only stops reading the screen.
    fRules.GoToSleep([this] {
        if (fView) fView->StopWatching();
    });
}

void MagnifyWindow::_setMagnification(BMessage* message) {
    double level;
    if (message->FindDouble(kMagLevelKey, &level) != B_OK) return;
    fMagnification = level;
    if (fView) fView->SetMagnification(fMagnification);
}

// Only the rectangle's width and height count. A size that is no number, or larger than the
// screen, could only come from a hand-edited settings file; it is refused or cut to the screen,
// so that the window's back buffer stays the size of something that can be shown.
void MagnifyWindow::_setWindowSize(BMessage* message) {
    BRect size(0, 0, -1, -1);
    if (message->FindRect(kMagWindowKey, &size) != B_OK) return;
    float width = size.right - size.left;
    float height = size.bottom - size.top;
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    ResizeTo(std::min(width, screen.Width()), std::min(height, screen.Height()));
    if (fView) fView->SetMagnification(fMagnification);
}
