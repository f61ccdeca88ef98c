// YBorderLayout: four bands along the edges and a center that takes the rest.
//
// The region is the child's slot number. A band is as thick as its margin says, or, with a
// margin of 0, as its child prefers; a band without a child takes no room. Each of the four
// corners belongs to one of the two bands meeting there: the one added first. When that band's
// child is removed the corner passes to the other band if it has a child. In pixels the west
// band is wW wide and the north band hN high, the east band wE + 1 and the south band hS + 1,
// and the regions meet without gaps or overlaps; nothing is snapped to whole pixels.
#pragma once

#include "layout/y_layout_manager.h"

enum {
    BORDER_EAST = 0,
    BORDER_WEST = 1,
    BORDER_NORTH = 2,
    BORDER_SOUTH = 3,
    BORDER_CENTER = 4,
};

class YBorderLayout : public YLayoutManager {
public:
    // Every band's margin is `margin`.
    explicit YBorderLayout(int margin);
    YBorderLayout(int north, int south, int east, int west);
    ~YBorderLayout() override;

    // Margins are fixed band thicknesses, 0 meaning the child's preferred one. Nothing is laid
    // out until the owning view's next layout. Margins() truncates toward zero.
    void SetMargins(int north, int south, int east, int west);
    void Margins(int* north, int* south, int* east, int* west) const;

    // Children fill the regions in the order east, west, north, south, center.
    void AddChild(BView* child) override;
    // Into the region `region`, when it is empty.
    void AddChildAt(BView* child, int32 region) override;
    void RemoveChild(BView* child) override;
    void RemoveChild(int32 region) override;

    // Which region owns a corner: one of the two bands meeting there, or BORDER_CENTER when
    // neither has a child.
    int32 TopRightOwner() const { return fTopRight; }
    int32 TopLeftOwner() const { return fTopLeft; }
    int32 BottomLeftOwner() const { return fBottomLeft; }
    int32 BottomRightOwner() const { return fBottomRight; }

    // Every present child is moved and resized at every layout.
    void Layout(float width, float height) override;
    // A rounded outline in a light tint of the view colour; leaves the view's pen size and
    // high colour changed.
    void Draw(YLayoutView* view, float width, float height) override;
    // The bands' thicknesses plus the largest of the center's and the bands' preferred
    // lengths across them.
    void GetPreferredSize(float* width, float* height, float availableWidth,
                          float availableHeight) override;

private:
    // What the bands' children ask for, by region 0 to 3; all 0 for a band without a child.
    struct Bands {
        float thickness[4] = {0, 0, 0, 0};  // across the band: margin or preferred size
        float length[4] = {0, 0, 0, 0};     // along the band: the child's preferred size
    };

    // Asks each band's child for its preferred size, in region order; the center is not asked.
    Bands _measureBands() const;
    void _associateCorners(int32 region);
    void _disAssociateCorners(int32 region);
    bool _has(int32 region) const { return ChildAt(region) != nullptr; }

    float fNorthMargin;
    float fEastMargin;
    float fSouthMargin;
    float fWestMargin;
    int32 fTopRight = BORDER_CENTER;
    int32 fTopLeft = BORDER_CENTER;
    int32 fBottomLeft = BORDER_CENTER;
    int32 fBottomRight = BORDER_CENTER;
};
