/*
 * Fixes the axis to vertical; YBoxLayout does all the arranging.
 */
#include "layout/y_vertical_layout.h"

YVerticalLayout::YVerticalLayout(int hSpacing, int vSpacing, int count)
    : YBoxLayout(Axis::kVertical, hSpacing, vSpacing, count) {}
