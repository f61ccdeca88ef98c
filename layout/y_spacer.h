// YSeparator: an engraved line (a dark line with a light one beside it) that separates groups
// of controls in a box layout. It draws no text and handles no input.
//
// Its preferred size is as thin as its line across and leaves its length to the layout, so a
// horizontal separator in a justified column is stretched to the column's width.
#pragma once

#include "kit/interface/view.h"

class YSeparator : public BView {
public:
    // `orientation` 0 draws a horizontal line, any other value a vertical one, `offset` units
    // below the top edge (right of the left edge). The view draws (B_WILL_DRAW, no other flag);
    // the name is only the view's name.
    YSeparator(BRect frame, const char* name, int32 orientation, float offset, uint32 resizingMode);
    ~YSeparator() override;

    // Takes the parent's view colour, or the panel colour without a parent.
    void AttachedToWindow() override;
    // Fills the view with its view colour, then the dark line offset + 1 from coordinate 0 and
    // the light line just after it, both tints of the view colour.
    void Draw(BRect updateRect) override;
    // Horizontal: (0, 2 * offset + 2); vertical: (2 * offset + 2, 0).
    void GetPreferredSize(float* width, float* height) override;

private:
    float fOffset;
    int32 fOrientation;
};
