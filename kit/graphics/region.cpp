// BRegion's set operations: a sweep over horizontal bands. Each band between two
// consecutive rectangle edges holds the same column intervals all the way down, so the two
// operands' intervals are combined band by band, and equal neighbouring bands are merged.
#include "kit/graphics/region.h"

#include <algorithm>

using kit::pixel_of;
using kit::pixel_rect;

namespace {

// Half-open column intervals [begin, end) of one band.
struct Interval {
    int32 begin;
    int32 end;
    bool operator==(const Interval& o) const { return begin == o.begin && end == o.end; }
};

// Works only because _Combine cuts its bands at the top and the row below the bottom of each
// rectangle in both operands. A rectangle therefore spans a band completely or misses it, and two
// comparisons decide which.
void band_intervals(const std::vector<clipping_rect>& rects, int32 top, int32 bottom,
                    std::vector<Interval>* out) {
    out->clear();
    for (const clipping_rect& r : rects) {
        if (r.top > top) break;  // sorted by top: nothing further reaches this band
        // Inclusive columns 0 to 4 become [0, 5), so a neighbour starting at column 5 shares the
        // edge value 5 and can be joined to it later.
        if (r.bottom >= bottom) out->push_back({r.left, r.right + 1});
    }
    // combine_intervals walks its inputs from left to right and never steps back, so they must be
    // ordered by begin.
    std::sort(out->begin(), out->end(),
              [](const Interval& a, const Interval& b) { return a.begin < b.begin; });
}

// Cuts the row at each edge of either input. No interval starts or ends between two consecutive
// edges, so asking `keep` once per piece is enough. With a = [0, 10), b = [3, 5) and a difference,
// the edges are 0, 3, 5, 10 and the pieces kept are [0, 3) and [5, 10).
template <typename Keep>
void combine_intervals(const std::vector<Interval>& a, const std::vector<Interval>& b, Keep keep,
                       std::vector<Interval>* out) {
    out->clear();
    std::vector<int32> edges;
    edges.reserve(2 * (a.size() + b.size()));
    for (const Interval& i : a) {
        edges.push_back(i.begin);
        edges.push_back(i.end);
    }
    for (const Interval& i : b) {
        edges.push_back(i.begin);
        edges.push_back(i.end);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Both cursors only move forward because x grows; this relies on each input being sorted and
    // free of overlaps.
    size_t ia = 0, ib = 0;
    for (size_t e = 0; e + 1 < edges.size(); e++) {
        int32 x = edges[e];
        while (ia < a.size() && a[ia].end <= x) ia++;
        while (ib < b.size() && b[ib].end <= x) ib++;
        bool inA = ia < a.size() && a[ia].begin <= x;
        bool inB = ib < b.size() && b[ib].begin <= x;
        if (!keep(inA, inB)) continue;
        // Touching pieces are joined, so a union of [0, 5) and [5, 10) gives the single interval
        // [0, 10). operator== compares rectangle lists and depends on this.
        if (!out->empty() && out->back().end == x) {
            out->back().end = edges[e + 1];
        } else {
            out->push_back({x, edges[e + 1]});
        }
    }
}

}  // namespace

void BRegion::Set(const BRect& rect) { Set(pixel_rect(rect)); }

void BRegion::Set(const clipping_rect& rect) {
    fRects.clear();
    if (rect.IsValid()) fRects.push_back(rect);
}

clipping_rect BRegion::FrameInt() const {
    // front() needs at least one element, so the empty region is answered first.
    if (fRects.empty()) return {0, 0, -1, -1};
    clipping_rect frame = fRects.front();
    for (const clipping_rect& r : fRects) {
        frame.left = std::min(frame.left, r.left);
        frame.right = std::max(frame.right, r.right);
        frame.top = std::min(frame.top, r.top);
        frame.bottom = std::max(frame.bottom, r.bottom);
    }
    return frame;
}

clipping_rect BRegion::RectAtInt(int32 index) const {
    if (index < 0 || index >= CountRects()) return {0, 0, -1, -1};
    return fRects[size_t(index)];
}

bool BRegion::Contains(BPoint point) const {
    return Contains(pixel_of(point.x), pixel_of(point.y));
}

bool BRegion::Contains(int32 x, int32 y) const {
    for (const clipping_rect& r : fRects) {
        // Rectangles are sorted by top, so the rest start below y as well.
        if (r.top > y) break;
        if (y <= r.bottom && x >= r.left && x <= r.right) return true;
    }
    return false;
}

bool BRegion::Intersects(const BRect& rect) const { return Intersects(pixel_rect(rect)); }

bool BRegion::Intersects(const clipping_rect& c) const {
    // Needed because the overlap test below would accept an inverted rectangle: (0, 0, -1, -1)
    // lies "inside" (-5, -5, 5, 5) by those comparisons.
    if (!c.IsValid()) return false;
    for (const clipping_rect& r : fRects) {
        if (r.top > c.bottom) break;
        if (r.bottom >= c.top && r.left <= c.right && r.right >= c.left) return true;
    }
    return false;
}

void BRegion::Include(const BRect& rect) { Include(pixel_rect(rect)); }

void BRegion::Include(const clipping_rect& rect) {
    if (!rect.IsValid()) return;
    // One valid rectangle is already in sorted, merged form, so no sweep is needed.
    if (fRects.empty()) {
        fRects.push_back(rect);
        return;
    }
    _Combine({rect}, Op::kUnion);
}

void BRegion::Include(const BRegion* region) {
    if (!region || region->fRects.empty()) return;
    if (fRects.empty()) {
        fRects = region->fRects;
        return;
    }
    _Combine(region->fRects, Op::kUnion);
}

void BRegion::Exclude(const BRect& rect) { Exclude(pixel_rect(rect)); }

void BRegion::Exclude(const clipping_rect& rect) {
    if (!rect.IsValid() || fRects.empty()) return;
    _Combine({rect}, Op::kDifference);
}

void BRegion::Exclude(const BRegion* region) {
    if (!region || region->fRects.empty() || fRects.empty()) return;
    if (region == this) {
        fRects.clear();
        return;
    }
    _Combine(region->fRects, Op::kDifference);
}

void BRegion::IntersectWith(const BRegion* region) {
    // Null counts as an empty region, which empties this one; for Include and Exclude the same
    // argument changes nothing.
    if (!region || region->fRects.empty()) {
        fRects.clear();
        return;
    }
    if (region == this || fRects.empty()) return;
    _Combine(region->fRects, Op::kIntersection);
}

void BRegion::IntersectWith(const BRect& rect) {
    clipping_rect c = pixel_rect(rect);
    if (!c.IsValid()) {
        fRects.clear();
        return;
    }
    _Combine({c}, Op::kIntersection);
}

// Moving all rectangles by the same amount keeps their order and the merged bands, so no sweep
// follows. The sums must stay within int32.
void BRegion::OffsetBy(int32 dx, int32 dy) {
    for (clipping_rect& r : fRects) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

// Sweeps down the bands of both operands and rebuilds the region; `other` must be sorted by top
// and free of overlaps. Taking (3, 3, 5, 5) out of (0, 0, 9, 9) gives row cuts 0, 3, 6, 10 and the
// rectangles (0, 0, 9, 2), (0, 3, 2, 5), (6, 3, 9, 5) and (0, 6, 9, 9).
void BRegion::_Combine(const std::vector<clipping_rect>& other, Op op) {
    // The single-rectangle operand may be given unsorted by nobody but us; regions are sorted.
    std::vector<int32> rows;
    rows.reserve(2 * (fRects.size() + other.size()));
    for (const clipping_rect& r : fRects) {
        rows.push_back(r.top);
        rows.push_back(r.bottom + 1);
    }
    for (const clipping_rect& r : other) {
        rows.push_back(r.top);
        rows.push_back(r.bottom + 1);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    // A is this region and B the other operand; the order matters for the difference.
    auto keep = [op](bool inA, bool inB) {
        switch (op) {
            case Op::kUnion:
                return inA || inB;
            case Op::kDifference:
                return inA && !inB;
            case Op::kIntersection:
                return inA && inB;
        }
        return false;
    };

    std::vector<clipping_rect> result;
    std::vector<Interval> a, b, band, previous;
    size_t previousStart = 0;  // index in result of the previous band's first rectangle
    int32 previousBottom = 0;
    for (size_t i = 0; i + 1 < rows.size(); i++) {
        int32 top = rows[i];
        int32 bottom = rows[i + 1] - 1;
        band_intervals(fRects, top, bottom, &a);
        band_intervals(other, top, bottom, &b);
        combine_intervals(a, b, keep, &band);
        if (band.empty()) {
            // A gap ends the run, so the next band with the same columns starts new rectangles.
            previous.clear();
            continue;
        }
        // A band directly below with equal columns extends the previous rectangles. Joining (0, 0,
        // 4, 4) and (0, 5, 4, 9) gives two bands of [0, 5), stored as (0, 0, 4, 9).
        if (!previous.empty() && previousBottom == top - 1 && band == previous) {
            for (size_t k = previousStart; k < result.size(); k++) result[k].bottom = bottom;
        } else {
            previousStart = result.size();
            for (const Interval& in : band) result.push_back({in.begin, top, in.end - 1, bottom});
            previous = band;
        }
        previousBottom = bottom;
    }
    // Replaced only after the sweep, because `other` may be this region's own list, as when a
    // region includes itself.
    fRects = std::move(result);
}
