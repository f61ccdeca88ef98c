/*
 * Places children one after another with a single set of arithmetic for both directions. Widths
 * and heights are split into main and cross parts on entry, worked on without regard to direction,
 * then turned back into x and y. Layout first fills fRects, next shifts the entries behind the
 * spring, and only then touches the views.
 */
#include "layout/y_box_layout.h"

#include <algorithm>

#include "kit/interface/view.h"

// The base is constructed first, so Size() already reflects a negative count turned into 0, and
// fRects gets exactly one entry per slot.
YBoxLayout::YBoxLayout(Axis axis, int hSpacing, int vSpacing, int count)
    : YLayoutManager(count),
      fAxis(axis),
      fHSpacing(float(hSpacing)),
      fVSpacing(float(vSpacing)),
      fRects(size_t(Size()), BRect(0, 0, -1, -1)) {}

YBoxLayout::~YBoxLayout() = default;

YBoxLayout::Extent YBoxLayout::_split(float x, float y) const {
    return fAxis == Axis::kVertical ? Extent{y, x} : Extent{x, y};
}

BRect YBoxLayout::_rect(Extent start, Extent size) const {
    if (fAxis == Axis::kVertical)
        return BRect(start.cross, start.main, start.cross + size.cross, start.main + size.main);
    return BRect(start.main, start.cross, start.main + size.main, start.cross + size.cross);
}

YBoxLayout::Extent YBoxLayout::_preferred(BView* child) const {
    float width = 0;
    float height = 0;
    child->GetPreferredSize(&width, &height);
    return _split(width, height);
}

float YBoxLayout::_mainEnd(BRect rect) const {
    return fAxis == Axis::kVertical ? rect.bottom : rect.right;
}

// With no children, an index of 2 becomes -1, which means no spring.
void YBoxLayout::PutSpring(int index) {
    int32 count = CountChildren();
    if (index > count) index = count - 1;
    fSpring = index < 0 ? -1 : index;
}

// Down a column 100 high with spacing 5, children 20 and 30 high get 5 to 25 and 30 to 60. A
// spring at slot 1 finds 100 - 60 - 5 = 35 to spare and moves the second to 65 to 95.
void YBoxLayout::Layout(float width, float height) {
    const Extent spacing = _split(fHSpacing, fVSpacing);
    const Extent box = _split(width, height);
    const Extent fixed = _split(fFixedWidth, fFixedHeight);

    bool first = true;
    float previousEnd = 0;
    for (int32 i = 0; i < Size(); i++) {
        BView* child = ChildAt(i);
        if (!child) continue;
        Extent size = _preferred(child);
        if (fixed.main != 0) size.main = fixed.main;
        if (fixed.cross != 0)
            size.cross = fixed.cross;
        else if (fJustified)
            size.cross = box.cross - 2 * spacing.cross;
        float start = first ? spacing.main : previousEnd + spacing.main;
        // An empty slot keeps its old rectangle, so the loops below check ChildAt before using an
        // entry.
        fRects[size_t(i)] = _rect(Extent{start, spacing.cross}, size);
        previousEnd = _mainEnd(fRects[size_t(i)]);
        first = false;
    }

    if (fSpring >= 0) {
        float end = 0;
        // Ends grow with the slot number, so the last occupied slot leaves the furthest one in
        // `end`.
        for (int32 i = fSpring; i < Size(); i++) {
            if (ChildAt(i)) end = _mainEnd(fRects[size_t(i)]);
        }
        float extra = box.main - end - spacing.main;
        // When there is no room to spare the children keep their stacked places and may run
        // past the far edge.
        if (extra > 0) {
            // Passing the shift through _rect puts `extra` into top for a column and into left for
            // a row.
            const BRect shift = _rect(Extent{extra, 0}, Extent{0, 0});
            for (int32 i = fSpring; i < Size(); i++) {
                if (ChildAt(i)) fRects[size_t(i)].OffsetBy(shift.left, shift.top);
            }
        }
    }

    for (int32 i = 0; i < Size(); i++) {
        BView* child = ChildAt(i);
        const BRect& rect = fRects[size_t(i)];
        if (!child || child->Frame() == rect) continue;
        child->MoveTo(rect.LeftTop());
        child->ResizeTo(rect.Width(), rect.Height());
    }
}

void YBoxLayout::GetPreferredSize(float* width, float* height, float, float) {
    const Extent spacing = _split(fHSpacing, fVSpacing);
    const Extent fixed = _split(fFixedWidth, fFixedHeight);
    float length = spacing.main;
    float breadth = 0;
    for (int32 i = 0; i < Size(); i++) {
        BView* child = ChildAt(i);
        if (!child) continue;
        const Extent size = _preferred(child);
        length += size.main + spacing.main;
        breadth = std::max(breadth, size.cross);
    }
    breadth += 2 * spacing.cross;
    // A fixed length replaces the sum: 3 children of 40 with spacing 5 give 5 + 45 * 3 = 140.
    // Empty slots are not counted.
    if (fixed.main != 0)
        length = spacing.main + (fixed.main + spacing.main) * float(CountChildren());
    if (fixed.cross != 0) breadth = fixed.cross + 2 * spacing.cross;

    const float w = fAxis == Axis::kVertical ? breadth : length;
    const float h = fAxis == Axis::kVertical ? length : breadth;
    if (width) *width = w;
    if (height) *height = h;
}
