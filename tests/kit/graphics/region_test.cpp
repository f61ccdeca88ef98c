#include "kit/graphics/region.h"

#include <gtest/gtest.h>

#include <random>

using kit::rect_of;

namespace {

// A plain grid of pixels, -4 to kSide + 3 each way, as the reference for what a region must
// hold; the random rectangles stay inside it.
constexpr int32 kSide = 16;
constexpr int32 kMargin = 4;
constexpr int32 kCells = kSide + 2 * kMargin;
struct Grid {
    bool on[kCells][kCells] = {};
    // Both ends of r count as inside, so left 2 and right 2 make one column. op 0 adds r's pixels,
    // 1 removes them and 2 keeps just those also in r. Subtracting kMargin turns an index into a
    // pixel: index 0 is pixel -4.
    void Apply(const clipping_rect& r, int op) {
        for (int32 y = 0; y < kCells; y++) {
            for (int32 x = 0; x < kCells; x++) {
                bool in = x - kMargin >= r.left && x - kMargin <= r.right && y - kMargin >= r.top &&
                          y - kMargin <= r.bottom;
                if (op == 0) on[y][x] |= in;
                if (op == 1) on[y][x] &= !in;
                if (op == 2) on[y][x] &= in;
            }
        }
    }
};

void ExpectSamePixels(const BRegion& region, const Grid& grid) {
    for (int32 y = 0; y < kCells; y++) {
        for (int32 x = 0; x < kCells; x++) {
            ASSERT_EQ(region.Contains(x - kMargin, y - kMargin), grid.on[y][x])
                << x - kMargin << "," << y - kMargin;
        }
    }
}

// Rectangles are valid, sorted by band, never overlap, and equal bands next to each other
// are merged: the form that makes operator== compare pixels.
void ExpectCanonical(const BRegion& region) {
    const auto& rects = region.Rects();
    for (size_t i = 0; i < rects.size(); i++) {
        ASSERT_TRUE(rects[i].IsValid());
        for (size_t j = i + 1; j < rects.size(); j++) {
            const clipping_rect& a = rects[i];
            const clipping_rect& b = rects[j];
            // Edges are inclusive: a.right 5 and b.left 5 share a column, 5 and 6 do not.
            bool overlap =
                a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
            ASSERT_FALSE(overlap) << i << " and " << j;
            ASSERT_TRUE(a.top < b.top || (a.top == b.top && a.right < b.left));
        }
    }
}

TEST(Region, RandomOperationsMatchAPixelGrid) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int32> coordinate(-2, kSide + 1);
    for (int round = 0; round < 40; round++) {
        BRegion region;
        Grid grid;
        for (int step = 0; step < 25; step++) {
            int32 x0 = coordinate(random), x1 = coordinate(random);
            int32 y0 = coordinate(random), y1 = coordinate(random);
            clipping_rect r = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                               std::max(y0, y1)};
            int op = int(random() % 3);
            if (op == 2 && random() % 2) {
                // Intersect with a region of two rectangles rather than one.
                BRegion other(r);
                // At least two rows high even for a one-row r, so it is valid. It can reach column
                // 20, past the grid, but the region has nothing right of column 17 to keep there.
                clipping_rect extra = {r.left + 3, r.top - 2, r.right + 3, r.bottom - 1};
                other.Include(extra);
                region.IntersectWith(&other);
                // The mask is the union of both rectangles; applying op 2 for one and then the
                // other would keep their common part instead.
                Grid mask;
                mask.Apply(r, 0);
                mask.Apply(extra, 0);
                for (int32 y = 0; y < kCells; y++)
                    for (int32 x = 0; x < kCells; x++) grid.on[y][x] &= mask.on[y][x];
            } else if (op == 0) {
                region.Include(r);
                grid.Apply(r, 0);
            } else if (op == 1) {
                region.Exclude(r);
                grid.Apply(r, 1);
            } else {
                region.IntersectWith(rect_of(r));
                grid.Apply(r, 2);
            }
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            ExpectSamePixels(region, grid);
            ExpectCanonical(region);
        }
    }
}

TEST(Region, SamePixelsMeanEqualRegions) {
    BRegion a(BRect(0, 0, 9, 9));
    a.Exclude(BRect(3, 3, 5, 5));
    BRegion b;
    b.Include(BRect(0, 0, 9, 2));
    b.Include(BRect(0, 6, 9, 9));
    b.Include(BRect(6, 3, 9, 5));
    b.Include(BRect(0, 3, 2, 5));
    EXPECT_EQ(a, b);
    // Rows 0 to 2, the left and right parts of rows 3 to 5, and rows 6 to 9.
    EXPECT_EQ(a.CountRects(), 4);
    EXPECT_EQ(a.Frame(), BRect(0, 0, 9, 9));
    b.Include(BRect(4, 4, 4, 4));
    EXPECT_NE(a, b);
}

TEST(Region, FloatRectanglesFollowTheCoordinateRule) {
    BRegion region(BRect(0, 0, 4, 4));
    EXPECT_EQ(region.CountRects(), 1);
    EXPECT_EQ(region.RectAt(0), BRect(0, 0, 4, 4));
    EXPECT_TRUE(region.Contains(BPoint(4.4f, 0)));
    // Coordinates round to the nearest pixel and halves go up: 4.5 is column 5, outside, while
    // -0.5 is 0, inside.
    EXPECT_FALSE(region.Contains(BPoint(4.5f, 0)));
    EXPECT_TRUE(region.Contains(BPoint(-0.5f, -0.5f)));
    EXPECT_FALSE(region.Intersects(BRect(5, 0, 9, 9)));
    EXPECT_TRUE(region.Intersects(BRect(4.2f, 4.2f, 9, 9)));

    region.Set(BRect(0.6f, 0, 2.4f, 0));  // columns 1 and 2
    EXPECT_EQ(region.RectAtInt(0), (clipping_rect{1, 0, 2, 0}));
    // Index 1 is past the single rectangle and gives an invalid one.
    EXPECT_EQ(region.RectAtInt(1), (clipping_rect{0, 0, -1, -1}));

    region.OffsetBy(10, -3);
    EXPECT_EQ(region.Frame(), BRect(11, -3, 12, -3));
    // The offset rounds to (1, 0), so columns 11 and 12 become 12 and 13.
    region.OffsetBy(BPoint(0.6f, 0.4f));
    EXPECT_EQ(region.Frame(), BRect(12, -3, 13, -3));

    region.Include(BRect(5, 5, 4, 4));  // invalid rectangles hold no pixels
    EXPECT_EQ(region.CountRects(), 1);
    region.IntersectWith(BRegion());
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_FALSE(region.Frame().IsValid());
}

}  // namespace
