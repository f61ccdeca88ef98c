/*
 * Draws an engraved line from two tints of one colour. The view colour is taken once, on
 * attachment, and each draw derives the dark and light strokes from it, so both follow the panel
 * the separator was attached to. The stored offset and orientation steer the preferred size and
 * the strokes alike, which keeps the two in step.
 */
#include "layout/y_spacer.h"

#include "kit/graphics/color_utils.h"

YSeparator::YSeparator(BRect frame, const char* name, int32 orientation, float offset,
                       uint32 resizingMode)
    : BView(frame, name, resizingMode, B_WILL_DRAW), fOffset(offset), fOrientation(orientation) {}

YSeparator::~YSeparator() = default;

void YSeparator::AttachedToWindow() {
    BView* parent = Parent();
    SetViewColor(parent ? parent->ViewColor() : ui_color(B_PANEL_BACKGROUND_COLOR));
    BView::AttachedToWindow();
}

void YSeparator::GetPreferredSize(float* width, float* height) {
    // With offset 0 this is 2: the view then spans coordinates 0 to 2, just enough for the strokes
    // at 1 and 2.
    const float across = 2 * fOffset + 2.0f;
    if (width) *width = fOrientation == 0 ? 0 : across;
    if (height) *height = fOrientation == 0 ? across : 0;
}

void YSeparator::Draw(BRect) {
    const BRect b = Bounds();
    const rgb_color c = ViewColor();
    SetPenSize(0);
    SetHighColor(c);
    FillRect(b, B_SOLID_HIGH);

    const rgb_color dark = tint_color(c, B_DARKEN_2_TINT);
    const rgb_color light = tint_color(c, B_LIGHTEN_2_TINT);
    // Measured from the view's coordinate 0, not from the bounds' edge.
    const float at = fOffset + 1;
    const bool horizontal = fOrientation == 0;
    const BPoint darkFrom = horizontal ? BPoint(b.left, at) : BPoint(at, b.top);
    const BPoint darkTo = horizontal ? BPoint(b.right, at) : BPoint(at, b.bottom);
    const BPoint step = horizontal ? BPoint(0, 1) : BPoint(1, 0);
    SetHighColor(dark);
    StrokeLine(darkFrom, darkTo, B_SOLID_HIGH);
    SetHighColor(light);
    StrokeLine(darkFrom + step, darkTo + step, B_SOLID_HIGH);
}
