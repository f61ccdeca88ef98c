// BTextControl: the label left of the divider, a framed text field right of it.
#include "kit/interface/text_control.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/color_utils.h"
#include "kit/interface/text_view.h"

namespace {
// Between the label's end and the field, when the divider is chosen from the label.
constexpr float kLabelGap = 6;
// The text's inset inside the field's frame.
constexpr float kTextInsetX = 3;
constexpr float kTextInsetY = 2;
// Narrowest field, so that an empty one is still seen as a field.
constexpr float kMinFieldPixels = 80;
}  // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fText(new BTextView(BRect(0, 0, 10, 10), "_input_", BRect(kTextInsetX, kTextInsetY, 10, 10),
                          B_FOLLOW_ALL_SIDES, B_WILL_DRAW)),
      fDivider(Label()[0] ? std::ceil(StringWidth(Label())) + kLabelGap : 0) {
    fText->SetText(text);
    AddChild(fText);
    _LayoutTextView();
}

BTextControl::~BTextControl() = default;

void BTextControl::AttachedToWindow() {
    BControl::AttachedToWindow();
    _LayoutTextView();
}

void BTextControl::Draw(BRect) {
    const BRect bounds = Bounds();
    BRect labelArea(0, bounds.top, std::max(fDivider - kLabelGap, 0.0f), bounds.bottom);
    const BPoint at = kit::TextPlacement(this, Label(), labelArea, fLabelAlignment);
    _DrawText(Label(), at.x, at.y);

    const BRect field(fDivider, 0, bounds.right, bounds.bottom);
    SetHighColor(IsFocus() && IsEnabled() ? ui_color(B_KEYBOARD_NAVIGATION_COLOR) : _FrameColor());
    StrokeRect(field);
}

void BTextControl::FrameResized(float, float) { _LayoutTextView(); }

void BTextControl::GetPreferredSize(float* width, float* height) {
    const float fieldPixels =
        std::max(std::ceil(StringWidth(Text())) + 2 * kTextInsetX + 2, kMinFieldPixels);
    // Pixels less one: a view of width w covers w + 1 pixels.
    if (width) *width = std::ceil(fDivider) + fieldPixels - 1;
    if (height) *height = _TextHeight() + 2 * kTextInsetY + 2 - 1;
}

void BTextControl::SetEnabled(bool enabled) {
    BControl::SetEnabled(enabled);
    fText->SetTextColor(enabled ? ui_color(B_DOCUMENT_TEXT_COLOR) : _TextColor());
    fText->SetViewColor(enabled ? ui_color(B_DOCUMENT_BACKGROUND_COLOR)
                                : tint_color(_BaseColor(), B_LIGHTEN_1_TINT));
    fText->Invalidate();
}

void BTextControl::SetText(const char* text) { fText->SetText(text); }

const char* BTextControl::Text() const { return fText->Text(); }

void BTextControl::SetDivider(float xCoordinate) {
    fDivider = std::max(xCoordinate, 0.0f);
    _LayoutTextView();
    Invalidate();
}

void BTextControl::SetAlignment(alignment forLabel, alignment forText) {
    fLabelAlignment = forLabel;
    fTextAlignment = forText;
    Invalidate();
}

void BTextControl::GetAlignment(alignment* forLabel, alignment* forText) const {
    if (forLabel) *forLabel = fLabelAlignment;
    if (forText) *forText = fTextAlignment;
}

void BTextControl::_LayoutTextView() {
    // Inside the field's one-pixel frame.
    const BRect bounds = Bounds();
    const float left = fDivider + 1;
    const float width = std::max(bounds.right - 1 - left, 0.0f);
    const float height = std::max(bounds.Height() - 2, 0.0f);
    fText->MoveTo(left, 1);
    fText->ResizeTo(width, height);
}
