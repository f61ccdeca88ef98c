// BStringView: one line of text, aligned across the view and centred down it.
#include "kit/interface/string_view.h"

#include <cmath>

#include "kit/interface/control.h"

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fText(text) {
    // Not chosen yet: AttachedToWindow takes the parent's colour unless a caller sets one.
    SetViewColor(B_TRANSPARENT_COLOR);
}

BStringView::~BStringView() = default;

void BStringView::AttachedToWindow() {
    kit::AdoptParentColors(this);
    BView::AttachedToWindow();
}

void BStringView::Draw(BRect) {
    const BPoint topLeft = kit::TextPlacement(this, Text(), Bounds(), fAlignment);
    DrawString(Text(), BPoint(topLeft.x, topLeft.y + kit::TextAscent(this)));
}

void BStringView::GetPreferredSize(float* width, float* height) {
    // Pixels less one: a view of width w covers w + 1 pixels.
    if (width) *width = std::ceil(StringWidth(Text())) - 1;
    if (height) *height = kit::TextLineHeight(this) - 1;
}

void BStringView::SetText(const char* text) {
    if (fText == (text ? text : "")) return;
    fText.SetTo(text);
    Invalidate();
}

void BStringView::SetAlignment(alignment flag) {
    if (flag == fAlignment) return;
    fAlignment = flag;
    Invalidate();
}
