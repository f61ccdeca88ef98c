// YBoxLayout: the common ground of the column (YVerticalLayout) and the row
// (YHorizontalLayout), which are exact mirror images of each other.
//
// Children stand one after another along the box's main axis (down a column, across a row) in
// slot order; empty slots take no room. Along the main axis the main spacing comes before the
// first child, between neighbours and after the last; across it every child is inset by the
// cross spacing from the near edge and, when justified, from the far edge too, being
// stretched to the box's breadth. The two constructor spacings keep their meaning in both
// boxes: the first is horizontal (x), the second vertical (y).
//
// A fixed width or height (0: not fixed) replaces every child's own preferred one. A spring at
// slot s pushes the children at or after s to the far end of the box, so that the free room
// goes between the child before the spring and the child at it.
//
// All values are single-precision floats, never snapped to whole pixels. None of the setters
// lays anything out: their effect shows at the owning layout view's next layout.
#pragma once

#include <vector>

#include "kit/support/rect.h"
#include "layout/y_layout_manager.h"

class YBoxLayout : public YLayoutManager {
public:
    ~YBoxLayout() override;

    // The spring goes to `index`, taken down to CountChildren() - 1 when it is greater than
    // CountChildren(); below 0 there is no spring. CountChildren() counts now, so put the
    // spring after adding the children.
    void PutSpring(int index);
    void RemoveSpring() { fSpring = -1; }
    // The spring's slot, or -1 for none.
    int32 Spring() const { return fSpring; }

    // Whether the children are stretched across the box; true after construction.
    void SetJustified(bool justified) { fJustified = justified; }
    bool Justified() const { return fJustified; }

    void SetFixedWidth(float width) { fFixedWidth = width; }
    float FixedWidth() const { return fFixedWidth; }
    void SetFixedHeight(float height) { fFixedHeight = height; }
    float FixedHeight() const { return fFixedHeight; }

    // Stacks the children, applies the spring, then moves and resizes only the children whose
    // frame changes.
    void Layout(float width, float height) override;
    // Along the main axis: the spacings plus the children's preferred lengths (or the fixed
    // length for every child); across it: the largest preferred breadth (at least 0, or the
    // fixed breadth) plus both insets. Each child is asked once, in slot order.
    void GetPreferredSize(float* width, float* height, float availableWidth,
                          float availableHeight) override;

protected:
    enum class Axis { kVertical, kHorizontal };

    YBoxLayout(Axis axis, int hSpacing, int vSpacing, int count);

private:
    // A size or position split along the box's axes.
    struct Extent {
        float main;
        float cross;
    };

    Extent _split(float x, float y) const;
    BRect _rect(Extent start, Extent size) const;
    // The child's own preferred size (a nested layout view lays itself out to answer).
    Extent _preferred(BView* child) const;
    float _mainEnd(BRect rect) const;

    Axis fAxis;
    int32 fSpring = -1;
    float fHSpacing;
    float fVSpacing;
    float fFixedHeight = 0;
    float fFixedWidth = 0;
    std::vector<BRect> fRects;  // one a slot, as the last layout computed it
    bool fJustified = true;
};
