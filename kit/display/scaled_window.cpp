// ScaledWindow: logical pixels in front of a native window of device pixels.
#include "kit/display/scaled_window.h"

#include <cmath>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/graphics/pixel_rules.h"

namespace kit {

// Stands between the two ports: the inner window delivers to it, and it passes the converted event
// to the outer port.
class ScaledWindow::Converter final : public WindowEventPort::Receiver {
public:
    Converter(std::shared_ptr<WindowEventPort> outer, DeviceScale scale)
        : fOuter(std::move(outer)), fScale(scale) {}
    // The event is owned here, so without an outer port it has to be deleted.
    void DisplayEvent(BMessage* event) override {
        if (fOuter)
            fOuter->Deliver(ToLogical(event, fScale));
        else
            delete event;
    }

private:
    std::shared_ptr<WindowEventPort> fOuter;
    DeviceScale fScale;
};

namespace {

float logical_of(float device, const DeviceScale& scale) {
    return float(scale.ToLogical(pixel_of(device)));
}

BPoint logical_point(BPoint device, const DeviceScale& scale) {
    return BPoint(logical_of(device.x, scale), logical_of(device.y, scale));
}

// A Width() or Height() of device pixels as the logical pixels it fills (at least one).
float logical_size(float device, const DeviceScale& scale) {
    // Width() is one less than the pixel count, so one is added before the division and taken off
    // after it: at 3x, 299 is 300 device pixels, 100 logical ones, and so 99. A partly filled
    // logical pixel is dropped.
    int32 pixels = (pixel_of(device) + 1) / scale.pixels;
    return float(pixels > 1 ? pixels - 1 : 0);
}

}  // namespace

// The inner port keeps a plain pointer to the converter, so the converter has to be built first.
// fInner stays null until Create fills it; the forwarding methods rely on that having happened.
ScaledWindow::ScaledWindow(std::shared_ptr<WindowEventPort> outer, DeviceScale scale)
    : fScale(scale),
      fConverter(std::make_unique<Converter>(std::move(outer), scale)),
      fInnerPort(std::make_shared<WindowEventPort>(fConverter.get())) {}

ScaledWindow::~ScaledWindow() {
    // The inner window goes first, while its port and the converter still stand to take what it
    // may send as it closes.
    fInner.reset();
    // After this no event reaches the converter, which goes with us.
    fInnerPort->Close();
}

// Changes the event in place and returns the same pointer. Fields that are absent stay absent, and
// other kinds of event pass untouched. At scale 1 nothing is changed, so no device point is added
// either.
BMessage* ScaledWindow::ToLogical(BMessage* event, DeviceScale scale) {
    if (!event || scale.pixels == 1) return event;
    switch (event->what) {
        case B_MOUSE_DOWN:
        case B_MOUSE_UP:
        case B_MOUSE_MOVED: {
            BPoint where, screen;
            if (event->FindPoint(event_field::kScreenWhere, &screen) == B_OK) {
                // A device point that the event already carries is kept.
                if (!event->HasPoint(event_field::kDeviceWhere))
                    event->AddPoint(event_field::kDeviceWhere, screen);
                (void)event->ReplacePoint(event_field::kScreenWhere, logical_point(screen, scale));
            }
            // Window coordinates: the window's own logical pixels.
            if (event->FindPoint(event_field::kWhere, &where) == B_OK)
                (void)event->ReplacePoint(event_field::kWhere, logical_point(where, scale));
            break;
        }
        case B_WINDOW_MOVED: {
            BPoint where;
            if (event->FindPoint(event_field::kWhere, &where) == B_OK)
                (void)event->ReplacePoint(event_field::kWhere, logical_point(where, scale));
            break;
        }
        case B_WINDOW_RESIZED: {
            float width, height;
            if (event->FindFloat(event_field::kWidth, &width) == B_OK)
                (void)event->ReplaceFloat(event_field::kWidth, logical_size(width, scale));
            if (event->FindFloat(event_field::kHeight, &height) == B_OK)
                (void)event->ReplaceFloat(event_field::kHeight, logical_size(height, scale));
            break;
        }
        case kMsgTrayDockChanged: {
            BRect slot;
            if (event->FindRect(event_field::kSlot, &slot) == B_OK) {
                // The edges name the first and last pixel, so rounding each down is enough: at 2x
                // a slot from 20 to 63 becomes 10 to 31.
                BRect logical(logical_of(slot.left, scale), logical_of(slot.top, scale),
                              logical_of(slot.right, scale), logical_of(slot.bottom, scale));
                (void)event->ReplaceRect(event_field::kSlot, logical);
            }
            break;
        }
        default:
            break;
    }
    return event;
}

// At 2x a frame from 10 to 19 starts at 20, its width 9 becomes 19, and it ends at 39, the second
// device pixel of logical pixel 19.
BRect ScaledWindow::_ToDevice(BRect frame) const {
    const float pixels = float(fScale.pixels);
    const float left = std::floor(frame.left + 0.5f) * pixels;
    const float top = std::floor(frame.top + 0.5f) * pixels;
    return BRect(left, top, left + _SizeToDevice(frame.Width()),
                 top + _SizeToDevice(frame.Height()));
}

float ScaledWindow::_SizeToDevice(float size) const {
    // An infinite limit must stay infinite, and NaN passes through as well.
    if (!std::isfinite(size)) return size;
    // The inverse of logical_size: at 2x, 9 becomes (9 + 1) * 2 - 1 = 19, and 19 comes back as 20
    // / 2 - 1 = 9.
    return (std::floor(size + 0.5f) + 1) * float(fScale.pixels) - 1;
}

void ScaledWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
    // Limits take the same path as sizes in ResizeTo, so a size equal to its limit in logical
    // pixels equals it in device pixels too.
    fInner->SetSizeLimits(_SizeToDevice(minWidth), _SizeToDevice(maxWidth),
                          _SizeToDevice(minHeight), _SizeToDevice(maxHeight));
}

void ScaledWindow::MoveTo(BPoint leftTop) {
    const float pixels = float(fScale.pixels);
    // Rounded before it is multiplied, so that the window starts on a whole logical pixel: 10.4 at
    // 2x goes to 20, not 21.
    fInner->MoveTo(
        BPoint(std::floor(leftTop.x + 0.5f) * pixels, std::floor(leftTop.y + 0.5f) * pixels));
}

void ScaledWindow::ResizeTo(float width, float height) {
    fInner->ResizeTo(_SizeToDevice(width), _SizeToDevice(height));
}

void ScaledWindow::Present(const BBitmap& backBuffer, BRect area) {
    clipping_rect device = fScale.ToDevice(pixel_rect(area));
    if (!device.IsValid()) return;
    fInner->Present(backBuffer, rect_of(device));
}

}  // namespace kit
