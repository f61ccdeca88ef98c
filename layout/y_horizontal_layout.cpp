/*
 * Binds the shared box code to x as its main axis.
 */
#include "layout/y_horizontal_layout.h"

YHorizontalLayout::YHorizontalLayout(int hSpacing, int vSpacing, int count)
    : YBoxLayout(Axis::kHorizontal, hSpacing, vSpacing, count) {}
