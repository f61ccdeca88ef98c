// BRegion: a set of whole pixels, kept as non-overlapping rectangles in bands.
//
// The float API follows the coordinate rule of pixel_rules.h: a BRect names the pixels from
// pixel_of(left) to pixel_of(right) (rows likewise), and the rectangles handed back name their
// pixels with whole numbers. Rectangles are kept sorted top to bottom, then left to right,
// and neighbouring bands with the same columns are merged, so two regions holding the same
// pixels hold the same rectangles (operator== compares pixels).
#pragma once

#include <vector>

#include "kit/graphics/pixel_rules.h"
#include "kit/support/point.h"
#include "kit/support/rect.h"
#include "kit/support/support_defs.h"

class BRegion {
public:
    BRegion() = default;
    explicit BRegion(const BRect& rect) { Set(rect); }
    explicit BRegion(const clipping_rect& rect) { Set(rect); }
    BRegion(const BRegion&) = default;
    BRegion(BRegion&&) noexcept = default;
    BRegion& operator=(const BRegion&) = default;
    BRegion& operator=(BRegion&&) noexcept = default;

    // The region becomes exactly the rectangle's pixels (empty for an invalid rectangle).
    void Set(const BRect& rect);
    void Set(const clipping_rect& rect);
    void MakeEmpty() { fRects.clear(); }

    // Bounding rectangle; invalid ((0, 0, -1, -1)) when the region is empty.
    BRect Frame() const { return kit::rect_of(FrameInt()); }
    clipping_rect FrameInt() const;

    int32 CountRects() const { return int32(fRects.size()); }
    // Rectangle `index`; an invalid rectangle for an index out of range.
    BRect RectAt(int32 index) const { return kit::rect_of(RectAtInt(index)); }
    clipping_rect RectAtInt(int32 index) const;
    // All rectangles, in band order.
    const std::vector<clipping_rect>& Rects() const { return fRects; }

    bool Contains(BPoint point) const;
    bool Contains(int32 x, int32 y) const;
    bool Intersects(const BRect& rect) const;
    bool Intersects(const clipping_rect& rect) const;
    bool IsEmpty() const { return fRects.empty(); }

    void Include(const BRect& rect);
    void Include(const clipping_rect& rect);
    void Include(const BRegion* region);
    void Include(const BRegion& region) { Include(&region); }
    void Exclude(const BRect& rect);
    void Exclude(const clipping_rect& rect);
    void Exclude(const BRegion* region);
    void Exclude(const BRegion& region) { Exclude(&region); }
    void IntersectWith(const BRegion* region);
    void IntersectWith(const BRegion& region) { IntersectWith(&region); }
    void IntersectWith(const BRect& rect);

    void OffsetBy(int32 dx, int32 dy);
    // The point is rounded by the coordinate rule.
    void OffsetBy(const BPoint& delta) { OffsetBy(kit::pixel_of(delta.x), kit::pixel_of(delta.y)); }

    bool operator==(const BRegion& other) const { return fRects == other.fRects; }
    bool operator!=(const BRegion& other) const { return !(*this == other); }

private:
    enum class Op { kUnion, kDifference, kIntersection };
    void _Combine(const std::vector<clipping_rect>& other, Op op);

    std::vector<clipping_rect> fRects;
};
