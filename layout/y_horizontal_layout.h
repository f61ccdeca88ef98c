// YHorizontalLayout: a row. Children stand from left to right in slot order, `hSpacing`
// apart and from the left and right edges, each inset `vSpacing` from the top edge (and, when
// justified, from the bottom edge, being as high as the row allows). A spring pushes the
// children from its slot on to the right end. See YBoxLayout.
#pragma once

#include "layout/y_box_layout.h"

class YHorizontalLayout : public YBoxLayout {
public:
    // `count` slots; no spring, no fixed sizes, justified. The first spacing is the
    // horizontal one, as in YVerticalLayout.
    YHorizontalLayout(int hSpacing, int vSpacing, int count);
};
