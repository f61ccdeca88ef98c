// BButton: a rounded face with a centred label; the default button wears an outer ring.
#include "kit/interface/button.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/color_utils.h"
#include "kit/interface/window.h"

namespace {
// Pixels between the label and the face's border, across and down.
constexpr float kPadX = 12;
constexpr float kPadY = 4;
// Narrowest face, so that short labels ("OK") still make a comfortable target.
constexpr float kMinFacePixels = 60;
// The default button's ring and the gap inside it.
constexpr float kRing = 2;
}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BButton::~BButton() = default;

void BButton::AttachedToWindow() {
    BControl::AttachedToWindow();
    if (fDefault) MakeDefault(true);
}

void BButton::DetachedFromWindow() {
    if (Window() && Window()->DefaultButton() == this) Window()->SetDefaultButton(nullptr);
    BControl::DetachedFromWindow();
}

void BButton::Draw(BRect) {
    BRect face = Bounds();
    if (fDefault) {
        SetHighColor(_FrameColor());
        StrokeRoundRect(face, 4, 4);
        face.InsetBy(kRing, kRing);
    }
    const bool pressed = IsPressedInside();
    const rgb_color base = _BaseColor();
    rgb_color fill = tint_color(base, B_LIGHTEN_1_TINT);
    if (pressed) fill = tint_color(base, B_DARKEN_2_TINT);
    if (!IsEnabled()) fill = tint_color(base, B_LIGHTEN_2_TINT);
    SetHighColor(fill);
    FillRoundRect(face, 3, 3);
    SetHighColor(_FrameColor());
    StrokeRoundRect(face, 3, 3);

    const BPoint at = kit::TextPlacement(this, Label(), face, B_ALIGN_CENTER);
    _DrawText(Label(), at.x, at.y);
    const float textWidth = std::max(std::ceil(StringWidth(Label())), 1.0f);
    _DrawFocusMark(BRect(at.x, at.y, at.x + textWidth - 1, at.y + _TextHeight() - 1));
}

void BButton::MouseDown(BPoint where) {
    if (_BeginTracking(where)) SetValue(IsPressedInside() ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (!IsTracking()) return;
    _FollowTracking(where);
    SetValue(IsPressedInside() ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseUp(BPoint where) {
    const bool clicked = _EndTracking(where);
    SetValue(B_CONTROL_OFF);
    if (clicked) (void)Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes) {
    if (IsEnabled() && numBytes > 0 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
        (void)Invoke();
        return;
    }
    // Not BControl's toggle: a button has no state to flip.
    BView::KeyDown(bytes, numBytes);
}

void BButton::GetPreferredSize(float* width, float* height) {
    const float extra = fDefault ? 2 * kRing : 0;
    const float facePixels =
        std::max(std::ceil(StringWidth(Label())) + 2 * kPadX + 2, kMinFacePixels);
    // Pixels less one: a view of width w covers w + 1 pixels.
    if (width) *width = facePixels + extra - 1;
    if (height) *height = _TextHeight() + 2 * kPadY + 2 + extra - 1;
}

void BButton::MakeDefault(bool isDefault) {
    BWindow* window = Window();
    if (window) {
        BButton* current = window->DefaultButton();
        if (isDefault && current != this) {
            if (current) current->MakeDefault(false);
            window->SetDefaultButton(this);
        } else if (!isDefault && current == this) {
            window->SetDefaultButton(nullptr);
        }
    }
    if (fDefault == isDefault) return;
    fDefault = isDefault;
    Invalidate();
}

status_t BButton::Invoke(BMessage* message) {
    SetValue(B_CONTROL_ON);
    const status_t result = BControl::Invoke(message);
    SetValue(B_CONTROL_OFF);
    return result;
}
