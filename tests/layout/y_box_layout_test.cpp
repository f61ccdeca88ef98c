// Columns and rows: stacking, spacing, justification, fixed sizes, the spring and preferred
// sizes, laid out on detached views (no window needed).
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "layout/y_horizontal_layout.h"
#include "layout/y_vertical_layout.h"
#include "tests/layout/layout_fixtures.h"

using layout_testing::at;
using layout_testing::FixedView;

namespace {

// Checks columns and rows against frames and sizes worked out by hand. A case names a box, its
// spacings and its children's preferred sizes; make_box builds the layout, Children fills it with
// views answering those sizes, and the test calls Layout or GetPreferredSize and compares the
// result exactly. Two parameterized suites cover placement and preferred sizes, while plain tests
// cover empty slots and the spring. Children must be added before the spring is put, since
// PutSpring measures its argument against the children held at that moment.
enum class Box { kColumn, kRow };

// Returns either box through the common base, so one test body serves both. The default of 36
// slots exceeds the child count of every case.
std::unique_ptr<YBoxLayout> make_box(Box box, int hSpacing, int vSpacing, int count = 36) {
    if (box == Box::kColumn) return std::make_unique<YVerticalLayout>(hSpacing, vSpacing, count);
    return std::make_unique<YHorizontalLayout>(hSpacing, vSpacing, count);
}

// Children made from preferred sizes, added to a layout in order.
struct Children {
    // The layout is handed raw pointers, so each view lives in its own allocation: push_back may
    // reallocate the vector without moving the views themselves.
    std::vector<std::unique_ptr<FixedView>> views;

    // AddChild takes the lowest free slot, so in an empty layout the index in preferred is also
    // the slot, and Frames() keeps that order.
    Children(YLayoutManager& layout, const std::vector<BPoint>& preferred) {
        for (BPoint size : preferred) {
            views.push_back(std::make_unique<FixedView>(size.x, size.y));
            layout.AddChild(views.back().get());
        }
    }
    std::vector<BRect> Frames() const {
        std::vector<BRect> frames;
        for (const auto& view : views) frames.push_back(view->Frame());
        return frames;
    }
};

// Cases fill this aggregate by position, so field order matters. A case that sets a late field
// must spell out the defaults before it: a spring case gives true, 0, 0 and then its slot. A fixed
// size of 0 means none.
struct LayoutCase {
    const char* name;
    Box box;
    int hSpacing, vSpacing;
    std::vector<BPoint> preferred;  // (width, height) of each child, in slot order
    float width, height;            // the container's bounds
    std::vector<BRect> expected;
    bool justified = true;
    float fixedWidth = 0, fixedHeight = 0;
    int spring = -1;  // PutSpring's argument after adding; -1: no spring
};

// googletest finds this overload through the namespace of LayoutCase and prints the name on
// failure instead of the struct's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

class BoxLayoutGeometry : public testing::TestWithParam<LayoutCase> {};

TEST_P(BoxLayoutGeometry, PlacesEveryChild) {
    const LayoutCase& c = GetParam();
    auto layout = make_box(c.box, c.hSpacing, c.vSpacing);
    Children children(*layout, c.preferred);
    layout->SetJustified(c.justified);
    layout->SetFixedWidth(c.fixedWidth);
    layout->SetFixedHeight(c.fixedHeight);
    // Comes after the children because of the clamp. A negative value skips the call and leaves
    // the layout without a spring.
    if (c.spring >= 0) layout->PutSpring(c.spring);

    layout->Layout(c.width, c.height);
    EXPECT_EQ(children.Frames(), c.expected);
    // Read before the second Layout, which asks again. It holds for fixed sizes too: those
    // children are still asked, though their answers go unused.
    for (const auto& view : children.views) EXPECT_EQ(view->asked, 1);  // once per layout

    // Catches positions that build on earlier frames: a spring adding its free 164 to where the
    // row's last child already stands would move it from 218 to 382.
    layout->Layout(c.width, c.height);  // a second layout at the same size changes nothing
    EXPECT_EQ(children.Frames(), c.expected);
}

// Justified children get the container's cross size less two spacings: 200 - 2 * 10 = 180. The
// spring column needs 98 of its 200, so the remaining 102 shifts the second child from 24 to 126.
// The spring row needs 136 of 300, hence 54 + 164 = 218; at a width of 100 nothing is free and the
// last child runs past the edge. Fixed sizes win over justification. The lambda's names become
// test names, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxLayoutGeometry,
    testing::Values(LayoutCase{"JustifiedColumnStretchesEveryChildInsideTheInsets",
                               Box::kColumn,
                               10,
                               2,
                               {{50, 20}, {300, 10}},
                               200,
                               100,
                               {at(10, 2, 180, 20), at(10, 24, 180, 10)}},
                    LayoutCase{"UnjustifiedColumnKeepsPreferredWidths",
                               Box::kColumn,
                               10,
                               2,
                               {{50, 20}, {300, 10}},
                               200,
                               100,
                               {at(10, 2, 50, 20), at(10, 24, 300, 10)},
                               false},
                    LayoutCase{"ColumnStacksOneSpacingApart",
                               Box::kColumn,
                               2,
                               2,
                               {{40, 20}, {40, 30}, {40, 40}},
                               100,
                               200,
                               {BRect(2, 2, 98, 22), BRect(2, 24, 98, 54), BRect(2, 56, 98, 96)}},
                    LayoutCase{"ColumnSpringPutsTheFreeHeightBeforeTheSpringSlot",
                               Box::kColumn,
                               2,
                               2,
                               {{10, 20}, {10, 30}, {10, 40}},
                               100,
                               200,
                               {at(2, 2, 96, 20), at(2, 126, 96, 30), at(2, 158, 96, 40)},
                               true,
                               0,
                               0,
                               1},
                    LayoutCase{"RowSpringPushesTheLastChildToTheRightEdge",
                               Box::kRow,
                               2,
                               2,
                               {{50, 10}, {80, 10}},
                               300,
                               40,
                               {BRect(2, 2, 52, 38), BRect(218, 2, 298, 38)},
                               true,
                               0,
                               0,
                               1},
                    LayoutCase{"RowSpringWithoutRoomMovesNothing",
                               Box::kRow,
                               2,
                               2,
                               {{50, 10}, {80, 10}},
                               100,
                               40,
                               {BRect(2, 2, 52, 38), BRect(54, 2, 134, 38)},
                               true,
                               0,
                               0,
                               1},
                    LayoutCase{"SpringAfterTheLastChildMovesNothing",
                               Box::kRow,
                               2,
                               2,
                               {{50, 10}, {80, 10}},
                               300,
                               40,
                               {BRect(2, 2, 52, 38), BRect(54, 2, 134, 38)},
                               true,
                               0,
                               0,
                               2},
                    LayoutCase{"UnjustifiedRowKeepsPreferredHeights",
                               Box::kRow,
                               2,
                               3,
                               {{50, 10}, {20, 30}},
                               300,
                               100,
                               {at(2, 3, 50, 10), at(54, 3, 20, 30)},
                               false},
                    LayoutCase{"FixedSizesReplaceEveryPreferenceInAColumn",
                               Box::kColumn,
                               4,
                               3,
                               {{50, 20}, {70, 5}},
                               200,
                               100,
                               {at(4, 3, 30, 12), at(4, 18, 30, 12)},
                               true,
                               30,
                               12},
                    LayoutCase{"FixedSizesReplaceEveryPreferenceInARow",
                               Box::kRow,
                               4,
                               3,
                               {{50, 20}, {70, 5}},
                               200,
                               100,
                               {at(4, 3, 30, 12), at(38, 3, 30, 12)},
                               true,
                               30,
                               12},
                    LayoutCase{"FractionsAreNeverSnapped",
                               Box::kColumn,
                               2,
                               2,
                               {{10, 10.5f}, {10, 3.25f}},
                               20.5f,
                               100,
                               {at(2, 2, 16.5f, 10.5f), at(2, 14.5f, 16.5f, 3.25f)}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// The children end up in slots 0, 1 and 4. Only occupied slots add a height and a spacing, so the
// tops are 2, 2 + 30 + 2 = 34 and 34 + 20 + 2 = 56. If slots 2 and 3 added a spacing each, the
// last would start at 60.
TEST(BoxLayoutHoles, EmptySlotsTakeNoRoomAndARemovedChildLeavesNoGap) {
    YVerticalLayout column(2, 2, 5);
    FixedView first(10, 20), middle(10, 30), last(10, 40);
    column.AddChildAt(&first, 1);  // slot 0 stays empty
    column.AddChild(&middle);      // slot 0: above the first
    column.AddChildAt(&last, 4);
    column.Layout(100, 200);
    EXPECT_EQ(middle.Frame(), at(2, 2, 96, 30));
    EXPECT_EQ(first.Frame(), at(2, 34, 96, 20));
    EXPECT_EQ(last.Frame(), at(2, 56, 96, 40));

    // The last child still sits in slot 4, yet its top falls to 34: a top follows from the
    // children before it, not from the slot number.
    column.RemoveChild(&first);
    column.Layout(100, 200);
    EXPECT_EQ(last.Frame(), at(2, 34, 96, 40));  // directly below the middle one
}

// An argument above the child count becomes the count less one: 5 with two children gives 1, and 1
// with none gives -1, no spring. One equal to the count is kept and stands after the last child.
// Negative ones end as -1.
TEST(BoxLayoutSpring, PutSpringIsClampedToTheChildrenPresentNow) {
    struct Case {
        int children;
        int argument;
        int32 expected;
    } cases[] = {
        {2, 5, 1}, {2, 2, 2},   {2, 1, 1},
        {2, 0, 0}, {2, -3, -1}, {0, 1, -1},  // put before the children were added: no spring
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        YHorizontalLayout row(2, 2, 36);
        Children children(row, std::vector<BPoint>(size_t(c.children), BPoint(10, 10)));
        row.PutSpring(c.argument);
        EXPECT_EQ(row.Spring(), c.expected)
            << c.children << " children, PutSpring(" << c.argument << ")";
    }
    YHorizontalLayout row(2, 2, 36);
    Children children(row, {{10, 10}});
    // Sets a real spring first, so the -1 read below must come from RemoveSpring and not from the
    // initial state.
    row.PutSpring(0);
    row.RemoveSpring();
    EXPECT_EQ(row.Spring(), -1);
}

struct PreferredCase {
    const char* name;
    Box box;
    int hSpacing, vSpacing;
    std::vector<BPoint> preferred;
    float expectedWidth, expectedHeight;
    float fixedWidth = 0, fixedHeight = 0;
};

void PrintTo(const PreferredCase& c, std::ostream* out) { *out << c.name; }

class BoxLayoutPreferred : public testing::TestWithParam<PreferredCase> {};

TEST_P(BoxLayoutPreferred, AddsSpacingsToTheChildren) {
    const PreferredCase& c = GetParam();
    auto layout = make_box(c.box, c.hSpacing, c.vSpacing);
    Children children(*layout, c.preferred);
    layout->SetFixedWidth(c.fixedWidth);
    layout->SetFixedHeight(c.fixedHeight);
    layout->SetJustified(false);  // plays no part
    // Every expected size is above zero, so an output left unwritten fails the comparison.
    float width = 0, height = 0;
    layout->GetPreferredSize(&width, &height, 1000, 1000);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
    for (const auto& view : children.views) EXPECT_EQ(view->asked, 1);
}

// Across the stacking direction the largest child counts, plus a spacing on both sides: 70 + 2 * 2
// = 74 for the column, 20 + 2 * 3 = 26 for the row. Along it, one leading spacing is followed by
// each child with a trailing one, so an empty column is still 2 high. Fixed sizes replace the
// children's answers but not their number: four children 25 high give 2 + 4 * 27 = 110.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoxLayoutPreferred,
    testing::Values(
        // 2 + 22 + 32 + 42: one spacing more than the last bottom of the stacked column.
        PreferredCase{"ColumnSumsHeightsAndTakesTheWidest",
                      Box::kColumn,
                      2,
                      2,
                      {{40, 20}, {70, 30}, {-5, 40}},
                      74,
                      98},
        PreferredCase{"NegativeWidthsCountAsZero", Box::kColumn, 3, 2, {{-10, 5}}, 6, 9},
        PreferredCase{"EmptyColumnIsItsSpacings", Box::kColumn, 3, 2, {}, 6, 2},
        PreferredCase{"ColumnFixedSizesIgnoreTheChildren",
                      Box::kColumn,
                      2,
                      2,
                      {{40, 20}, {70, 30}, {5, 40}, {1, 1}},
                      34,
                      2 + 4 * (25 + 2),
                      30,
                      25},
        PreferredCase{"RowSumsWidthsAndTakesTheHighest",
                      Box::kRow,
                      2,
                      3,
                      {{50, 10}, {80, 20}},
                      2 + 52 + 82,
                      26},
        PreferredCase{"RowFixedSizesIgnoreTheChildren",
                      Box::kRow,
                      2,
                      3,
                      {{50, 10}, {80, 20}, {1, 90}},
                      2 + 3 * (30 + 2),
                      12 + 6,
                      30,
                      12}),
    [](const testing::TestParamInfo<PreferredCase>& info) { return info.param.name; });

}  // namespace
