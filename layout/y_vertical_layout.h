// YVerticalLayout: a column. Children stand from top to bottom in slot order, `vSpacing`
// apart and from the top and bottom edges, each inset `hSpacing` from the left edge (and, when
// justified, from the right edge, being as wide as the column allows). A spring pushes the
// children from its slot on down to the bottom. See YBoxLayout.
#pragma once

#include "layout/y_box_layout.h"

class YVerticalLayout : public YBoxLayout {
public:
    // `count` slots; no spring, no fixed sizes, justified.
    YVerticalLayout(int hSpacing, int vSpacing, int count);
};
