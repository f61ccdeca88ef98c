/*
 * Arranges up to five children as a band along each edge and a center. Adding a child settles
 * which band owns the corners it shares with its neighbours, and removing one hands those corners
 * on. Layout reads this ownership to decide which band runs through a corner and which stops short
 * of it. Layout and GetPreferredSize both take band sizes from _measureBands, so the two agree on
 * thickness.
 */
#include "layout/y_border_layout.h"

#include <algorithm>

#include "kit/graphics/color_utils.h"
#include "layout/y_layout_view.h"

YBorderLayout::YBorderLayout(int margin) : YBorderLayout(margin, margin, margin, margin) {}

YBorderLayout::YBorderLayout(int north, int south, int east, int west) : YLayoutManager(5) {
    SetMargins(north, south, east, west);
}

YBorderLayout::~YBorderLayout() = default;

// A nonzero margin fixes the thickness of that side's band, while 0 leaves it to the child's
// preferred size. Nothing is moved here; the values count from the next measuring on.
void YBorderLayout::SetMargins(int north, int south, int east, int west) {
    fNorthMargin = float(north);
    fSouthMargin = float(south);
    fEastMargin = float(east);
    fWestMargin = float(west);
}

void YBorderLayout::Margins(int* north, int* south, int* east, int* west) const {
    if (north) *north = int(fNorthMargin);
    if (south) *south = int(fSouthMargin);
    if (east) *east = int(fEastMargin);
    if (west) *west = int(fWestMargin);
}

// --- Children and corners

void YBorderLayout::AddChild(BView* child) {
    // Looks for the first free region, where the base class is expected to put the child. The
    // ChildAt test afterwards confirms it, so corners are claimed only for a child that really
    // landed there; with all regions taken, region ends at Size() and nothing is claimed.
    int32 region = 0;
    while (region < Size() && _has(region)) region++;
    YLayoutManager::AddChild(child);
    if (region < Size() && child && ChildAt(region) == child) _associateCorners(region);
}

void YBorderLayout::AddChildAt(BView* child, int32 region) {
    // An occupied region keeps its child; the new one is not added.
    if (!child || _has(region)) return;
    YLayoutManager::AddChildAt(child, region);
    if (ChildAt(region) == child) _associateCorners(region);
}

void YBorderLayout::RemoveChild(BView* child) {
    int32 region = IndexOfChild(child);
    if (region < 0) return;
    // The region number has to be found before the base class drops the child, since the corners
    // are recorded by region.
    _disAssociateCorners(region);
    YLayoutManager::RemoveChild(child);
}

void YBorderLayout::RemoveChild(int32 region) {
    if (!_has(region)) return;
    _disAssociateCorners(region);
    YLayoutManager::RemoveChild(region);
}

// The band added first owns the corner it shares with its neighbour.
void YBorderLayout::_associateCorners(int32 region) {
    // BORDER_CENTER marks a corner nobody owns, as the center never holds one. If north is added
    // first it takes both top corners, and east added later gets only the bottom right.
    auto claim = [region](int32& corner) {
        if (corner == BORDER_CENTER) corner = region;
    };
    switch (region) {
        case BORDER_EAST:
            claim(fTopRight);
            claim(fBottomRight);
            break;
        case BORDER_WEST:
            claim(fTopLeft);
            claim(fBottomLeft);
            break;
        case BORDER_NORTH:
            claim(fTopRight);
            claim(fTopLeft);
            break;
        case BORDER_SOUTH:
            claim(fBottomRight);
            claim(fBottomLeft);
            break;
        default:
            break;
    }
}

// Each corner the leaving band owns goes to the other band at that corner, or is freed.
void YBorderLayout::_disAssociateCorners(int32 region) {
    auto handOn = [this, region](int32& corner, int32 other) {
        // If north leaves while east is present and west is not, east takes over the top right
        // corner and the top left becomes free.
        if (corner == region) corner = _has(other) ? other : BORDER_CENTER;
    };
    switch (region) {
        case BORDER_EAST:
            handOn(fTopRight, BORDER_NORTH);
            handOn(fBottomRight, BORDER_SOUTH);
            break;
        case BORDER_WEST:
            handOn(fTopLeft, BORDER_NORTH);
            handOn(fBottomLeft, BORDER_SOUTH);
            break;
        case BORDER_NORTH:
            handOn(fTopRight, BORDER_EAST);
            handOn(fTopLeft, BORDER_WEST);
            break;
        case BORDER_SOUTH:
            handOn(fBottomRight, BORDER_EAST);
            handOn(fBottomLeft, BORDER_WEST);
            break;
        default:
            break;
    }
}

// --- Layout

YBorderLayout::Bands YBorderLayout::_measureBands() const {
    // Indexed by region below, so the order must follow the region values: east, west, north,
    // south.
    const float margins[4] = {fEastMargin, fWestMargin, fNorthMargin, fSouthMargin};
    Bands bands;
    for (int32 region = BORDER_EAST; region <= BORDER_SOUTH; region++) {
        BView* child = ChildAt(region);
        // A margin set for a region without a child is not applied.
        if (!child) continue;
        float pw = 0;
        float ph = 0;
        child->GetPreferredSize(&pw, &ph);
        const bool upright = region == BORDER_EAST || region == BORDER_WEST;
        const float across = upright ? pw : ph;
        // With a margin of 20, a child preferring 35 gets a band of 20; with a margin of 0 it gets
        // 35.
        bands.thickness[region] = margins[region] != 0 ? margins[region] : across;
        bands.length[region] = upright ? ph : pw;
    }
    return bands;
}

void YBorderLayout::Layout(float W, float H) {
    const Bands bands = _measureBands();
    const float wE = bands.thickness[BORDER_EAST];
    const float wW = bands.thickness[BORDER_WEST];
    const float hN = bands.thickness[BORDER_NORTH];
    const float hS = bands.thickness[BORDER_SOUTH];

    for (int32 region = 0; region < Size(); region++) {
        BView* child = ChildAt(region);
        if (!child) continue;
        // Starts from the whole area, and each case then trims the sides that other bands occupy.
        // Edges are inclusive: with W 299, wW 40 and wE 50, west spans 0 to 39, the center 40 to
        // 248 and east 249 to 299.
        BRect r(0, 0, W, H);
        switch (region) {
            case BORDER_EAST:
                r.left = W - wE;
                // A band that is present has claimed any free corner, so a corner not its own
                // belongs to the neighbour, and the band stops short by the neighbour's thickness.
                if (fTopRight != BORDER_EAST) r.top = hN;
                if (fBottomRight != BORDER_EAST) r.bottom = H - (hS + 1);
                break;
            case BORDER_WEST:
                r.right = wW - 1;
                if (fTopLeft != BORDER_WEST) r.top = hN;
                if (fBottomLeft != BORDER_WEST) r.bottom = H - (hS + 1);
                break;
            case BORDER_NORTH:
                r.bottom = hN - 1;
                if (fTopLeft != BORDER_NORTH) r.left = wW;
                if (fTopRight != BORDER_NORTH) r.right = W - (wE + 1);
                break;
            case BORDER_SOUTH:
                r.top = H - hS;
                if (fBottomRight != BORDER_SOUTH) r.right = W - (wE + 1);
                if (fBottomLeft != BORDER_SOUTH) r.left = wW;
                break;
            default:  // the center, bounded by whichever bands are present
                if (_has(BORDER_NORTH)) r.top = hN;
                if (_has(BORDER_WEST)) r.left = wW;
                if (_has(BORDER_EAST)) r.right = W - (wE + 1);
                if (_has(BORDER_SOUTH)) r.bottom = H - (hS + 1);
                break;
        }
        child->MoveTo(r.left, r.top);
        // Sizes are differences between inclusive edges, so a band from 0 to 39 is given a width
        // of 39.
        child->ResizeTo(r.right - r.left, r.bottom - r.top);
    }
}

void YBorderLayout::GetPreferredSize(float* width, float* height, float, float) {
    const Bands bands = _measureBands();
    float cw = 0;
    float ch = 0;
    if (BView* center = ChildAt(BORDER_CENTER)) center->GetPreferredSize(&cw, &ch);
    // The side bands are added to the widest of north, south and center: west 40, east 50 and
    // widths of 120, 90 and 200 make 290. Corner ownership is not considered.
    const float w = bands.thickness[BORDER_WEST] + bands.thickness[BORDER_EAST] +
                    std::max({bands.length[BORDER_SOUTH], bands.length[BORDER_NORTH], cw});
    const float h = bands.thickness[BORDER_NORTH] + bands.thickness[BORDER_SOUTH] +
                    std::max({bands.length[BORDER_WEST], bands.length[BORDER_EAST], ch});
    if (width) *width = w;
    if (height) *height = h;
}

void YBorderLayout::Draw(YLayoutView* view, float width, float height) {
    // The outline is tinted from the view's own background, so it follows a change of that colour.
    // The high colour and pen size set here are not restored afterwards.
    view->SetHighColor(tint_color(view->ViewColor(), B_LIGHTEN_1_TINT));
    view->SetPenSize(0);
    view->StrokeRoundRect(BRect(0, 0, width, height), 3.0f, 3.0f, B_SOLID_HIGH);
}
