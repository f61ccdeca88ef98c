// BTextView: shows its text on one line; nothing more.
#include "kit/interface/text_view.h"

#include <algorithm>
#include <cmath>

#include "kit/graphics/color_utils.h"
#include "kit/interface/control.h"

// Keeps one string and paints it as a single line on the document background, starting at the text
// rectangle's left inset. Changes to text, rectangle or colour are only stored and invalidate the
// view, so the pixels follow at the next Draw.
BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
                     uint32 flags)
    : BView(frame, name, resizingMode, flags),
      fTextRect(textRect),
      fTextColor(ui_color(B_DOCUMENT_TEXT_COLOR)) {
    SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
    SetLowColor(ViewColor());
}

BTextView::~BTextView() = default;

void BTextView::Draw(BRect) {
    BRect area = Bounds();
    // Right, top and bottom stay those of the bounds, so a resize recentres the line.
    area.left = fTextRect.left;
    const BPoint at = kit::TextPlacement(this, Text(), area, B_ALIGN_LEFT);
    SetHighColor(fTextColor);
    DrawString(Text(), BPoint(at.x, at.y + kit::TextAscent(this)));
}

void BTextView::FrameResized(float, float) { Invalidate(); }

void BTextView::GetPreferredSize(float* width, float* height) {
    // A negative inset counts as 0. With left 3 and text 40.2 wide, the width is 41 + 6 - 1 = 46.
    const float insetX = std::max(fTextRect.left, 0.0f);
    const float insetY = std::max(fTextRect.top, 0.0f);
    // Pixels less one: a view of width w covers w + 1 pixels.
    if (width) *width = std::ceil(StringWidth(Text())) + 2 * insetX - 1;
    if (height) *height = kit::TextLineHeight(this) + 2 * insetY - 1;
}

void BTextView::SetText(const char* text) {
    // Null counts as empty text, so null on an empty view redraws nothing.
    if (fText == (text ? text : "")) return;
    fText.SetTo(text);
    Invalidate();
}
