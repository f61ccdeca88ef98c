// The border layout: band thicknesses, corner ownership by order of adding, hand-over on
// removal, and preferred sizes, on detached views.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "layout/y_border_layout.h"
#include "tests/layout/layout_fixtures.h"

using layout_testing::at;
using layout_testing::FixedView;

namespace {

constexpr int32 kNext = -1;  // add with AddChild (lowest free region) instead of AddChildAt

// One child to add: the region it goes to and the size it prefers, with x as width and y as
// height.
struct Add {
    int32 region;
    BPoint preferred;
};

// Declared in the order the YBorderLayout constructor takes them, since the cases fill them by
// position.
struct Margins {
    int north = 0, south = 0, east = 0, west = 0;
};

// Children added to a border layout in the order given.
struct Bands {
    // The views are owned here and the layout gets bare pointers. Each view has its own
    // allocation, so those pointers stay good when the vector grows.
    std::vector<std::unique_ptr<FixedView>> views;

    // A view is stored even when the layout refuses it, so views[i] always belongs to adds[i].
    Bands(YBorderLayout& layout, const std::vector<Add>& adds) {
        for (const Add& add : adds) {
            views.push_back(std::make_unique<FixedView>(add.preferred.x, add.preferred.y));
            if (add.region == kNext)
                layout.AddChild(views.back().get());
            else
                layout.AddChildAt(views.back().get(), add.region);
        }
    }
    std::vector<BRect> Frames() const {
        std::vector<BRect> frames;
        for (const auto& view : views) frames.push_back(view->Frame());
        return frames;
    }
};

struct BorderCase {
    const char* name;
    Margins margins;
    std::vector<Add> adds;
    std::vector<BRect> expected;  // in the order of `adds`
};

// Makes a failing case show its name instead of its raw bytes.
void PrintTo(const BorderCase& c, std::ostream* out) { *out << c.name; }

class BorderLayoutGeometry : public testing::TestWithParam<BorderCase> {};

// Adds the children, lays them out once and compares all frames together. Edges are inclusive, so
// the full area is BRect(0, 0, 300, 200).
TEST_P(BorderLayoutGeometry, PlacesEveryRegionIn300By200) {
    const BorderCase& c = GetParam();
    YBorderLayout layout(c.margins.north, c.margins.south, c.margins.east, c.margins.west);
    Bands bands(layout, c.adds);
    layout.Layout(300, 200);
    EXPECT_EQ(bands.Frames(), c.expected);
}

// A north band of 40 covers 0 to 39 and the center starts at 40. A south band of 30 starts at 200
// - 30 = 170 and runs to 200 inclusive, hence one pixel more. Whichever band is added first keeps
// the shared corner: with north first, east begins at 40; with east first, north stops at 249. A
// margin replaces the preferred thickness, so a north child of 80 gets 10. The lambda makes the
// case name part of the test name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, BorderLayoutGeometry,
    testing::Values(
        BorderCase{
            "CenterAloneFillsEverything", {}, {{BORDER_CENTER, {5, 5}}}, {BRect(0, 0, 300, 200)}},
        BorderCase{"NorthTakesItsPreferredHeight",
                   {},
                   {{BORDER_NORTH, {10, 40}}, {BORDER_CENTER, {5, 5}}},
                   {at(0, 0, 300, 39), at(0, 40, 300, 160)}},
        BorderCase{"SouthBandIsOnePixelThicker",
                   {},
                   {{BORDER_SOUTH, {10, 30}}, {BORDER_CENTER, {5, 5}}},
                   {at(0, 170, 300, 30), at(0, 0, 300, 169)}},
        BorderCase{"NorthAddedFirstOwnsTheTopRightCorner",
                   {},
                   {{BORDER_NORTH, {10, 40}}, {BORDER_EAST, {50, 10}}},
                   {BRect(0, 0, 300, 39), BRect(250, 40, 300, 200)}},
        BorderCase{"EastAddedFirstOwnsTheTopRightCorner",
                   {},
                   {{BORDER_EAST, {50, 10}}, {BORDER_NORTH, {10, 40}}},
                   {BRect(250, 0, 300, 200), BRect(0, 0, 249, 39)}},
        // Filled in region order, so east and west own all four corners; the bands are as thick
        // as their margins (north 10, south 20, east 30, west 40) whatever the children prefer.
        BorderCase{
            "MarginsFixEveryBandAndTheRegionsMeetWithoutGaps",
            {10, 20, 30, 40},
            {{kNext, {1, 1}}, {kNext, {1, 1}}, {kNext, {1, 1}}, {kNext, {1, 1}}, {kNext, {1, 1}}},
            {BRect(270, 0, 300, 200), BRect(0, 0, 39, 200), BRect(40, 0, 269, 9),
             BRect(40, 180, 269, 200), BRect(40, 10, 269, 179)}},
        BorderCase{"AMarginWithoutAChildTakesNoRoom",
                   {10, 10, 10, 10},
                   {{BORDER_NORTH, {1, 80}}, {BORDER_CENTER, {1, 1}}},
                   {BRect(0, 0, 300, 9), BRect(0, 10, 300, 200)}},
        BorderCase{"FractionalBandsAreNotSnapped",
                   {},
                   {{BORDER_WEST, {20.5f, 1}}, {BORDER_CENTER, {1, 1}}},
                   {BRect(0, 0, 19.5f, 200), BRect(20.5f, 0, 300, 200)}}),
    [](const testing::TestParamInfo<BorderCase>& info) { return info.param.name; });

TEST(BorderLayoutChildren, AddChildFillsEastWestNorthSouthCenterThenRefuses) {
    YBorderLayout layout(0);
    // Six children for five regions, so the last one finds no room.
    Bands bands(layout, std::vector<Add>(6, Add{kNext, {1, 1}}));
    // The regions are numbered in the order AddChild fills them, so a region also serves as the
    // index into `views`.
    for (int32 region = BORDER_EAST; region <= BORDER_CENTER; region++)
        EXPECT_EQ(layout.ChildAt(region), bands.views[size_t(region)].get()) << region;
    EXPECT_EQ(layout.IndexOfChild(bands.views[5].get()), -1);

    FixedView late(1, 1);
    layout.AddChildAt(&late, BORDER_NORTH);  // occupied: refused, and no corner changes
    EXPECT_EQ(layout.ChildAt(BORDER_NORTH), bands.views[2].get());
    // West was added before north and therefore took the top left corner first.
    EXPECT_EQ(layout.TopLeftOwner(), BORDER_WEST);
}

// Which region owns each corner.
struct Owners {
    // BORDER_CENTER stands for a corner without an owner. The cases below fill the corners by
    // position, so this order has to stay.
    int32 topRight, topLeft, bottomLeft, bottomRight;
    bool operator==(const Owners&) const = default;
};

void PrintTo(const Owners& o, std::ostream* out) {
    *out << "top-right " << o.topRight << ", top-left " << o.topLeft << ", bottom-left "
         << o.bottomLeft << ", bottom-right " << o.bottomRight;
}

// In the first case east and west come first and take two corners each, leaving none for north and
// south. When east goes, north takes over the top right and south the bottom right, while west's
// corners stay as they were.
TEST(BorderLayoutCorners, RemovingABandHandsItsCornersToTheOtherBandOrFreesThem) {
    struct Case {
        std::vector<int32> addOrder;
        int32 removed;
        // Chooses between the two RemoveChild overloads, by region or by pointer; both have to
        // hand over corners alike.
        bool byIndex;
        Owners before, after;
    } cases[] = {
        {{BORDER_EAST, BORDER_WEST, BORDER_NORTH, BORDER_SOUTH},
         BORDER_EAST,
         false,
         {BORDER_EAST, BORDER_WEST, BORDER_WEST, BORDER_EAST},
         {BORDER_NORTH, BORDER_WEST, BORDER_WEST, BORDER_SOUTH}},
        {{BORDER_EAST, BORDER_WEST, BORDER_NORTH, BORDER_SOUTH},
         BORDER_WEST,
         true,
         {BORDER_EAST, BORDER_WEST, BORDER_WEST, BORDER_EAST},
         {BORDER_EAST, BORDER_NORTH, BORDER_SOUTH, BORDER_EAST}},
        {{BORDER_NORTH, BORDER_SOUTH, BORDER_EAST, BORDER_WEST},
         BORDER_NORTH,
         false,
         {BORDER_NORTH, BORDER_NORTH, BORDER_SOUTH, BORDER_SOUTH},
         {BORDER_EAST, BORDER_WEST, BORDER_SOUTH, BORDER_SOUTH}},
        {{BORDER_NORTH, BORDER_SOUTH, BORDER_EAST, BORDER_WEST},
         BORDER_SOUTH,
         true,
         {BORDER_NORTH, BORDER_NORTH, BORDER_SOUTH, BORDER_SOUTH},
         {BORDER_NORTH, BORDER_NORTH, BORDER_WEST, BORDER_EAST}},
        // Without the other band the corner is freed.
        {{BORDER_EAST, BORDER_SOUTH},
         BORDER_EAST,
         false,
         {BORDER_EAST, BORDER_CENTER, BORDER_SOUTH, BORDER_EAST},
         {BORDER_CENTER, BORDER_CENTER, BORDER_SOUTH, BORDER_SOUTH}},
        // The center owns no corner; removing it changes none.
        {{BORDER_CENTER, BORDER_NORTH},
         BORDER_CENTER,
         true,
         {BORDER_NORTH, BORDER_NORTH, BORDER_CENTER, BORDER_CENTER},
         {BORDER_NORTH, BORDER_NORTH, BORDER_CENTER, BORDER_CENTER}},
    };
    auto owners = [](const YBorderLayout& layout) {
        return Owners{layout.TopRightOwner(), layout.TopLeftOwner(), layout.BottomLeftOwner(),
                      layout.BottomRightOwner()};
    };
    for (const Case& c : cases) {
        // Subtracting the array start from the address of `c` gives the case number, which works
        // because the loop takes `c` by reference.
        SCOPED_TRACE(testing::Message()
                     << "removing region " << c.removed << " added as #" << (&c - cases));
        YBorderLayout layout(0);
        std::vector<Add> adds;
        // The preferred size plays no part here, as no layout is run; corners are settled by
        // adding and removing alone.
        for (int32 region : c.addOrder) adds.push_back({region, {10, 10}});
        Bands bands(layout, adds);
        EXPECT_EQ(owners(layout), c.before);
        if (c.byIndex)
            layout.RemoveChild(c.removed);
        else
            layout.RemoveChild(layout.ChildAt(c.removed));
        // The region is empty, but the view itself lives on in `bands`.
        EXPECT_EQ(layout.ChildAt(c.removed), nullptr);
        EXPECT_EQ(owners(layout), c.after);
    }
}

// Shows that a corner handed over reaches the geometry. With east 50 wide, north ends at 300 - 50
// - 1 = 249; once east is removed, the next layout takes north to 300.
TEST(BorderLayoutCorners, NorthSpansTheFullWidthOnceTheEastBandIsGone) {
    YBorderLayout layout(0);
    Bands bands(layout, {{BORDER_EAST, {50, 10}}, {BORDER_NORTH, {10, 40}}});
    layout.Layout(300, 200);
    EXPECT_EQ(bands.views[1]->Frame(), BRect(0, 0, 249, 39));
    layout.RemoveChild(bands.views[0].get());
    layout.Layout(300, 200);
    EXPECT_EQ(bands.views[1]->Frame(), BRect(0, 0, 300, 39));
}

TEST(BorderLayoutMargins, KeepTheNorthSouthEastWestOrder) {
    YBorderLayout layout(7);
    int north = 0, south = 0, east = 0, west = 0;
    layout.Margins(&north, &south, &east, &west);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((std::vector<int>{north, south, east, west}), (std::vector<int>{7, 7, 7, 7}));
    // Four different values, so two swapped sides cannot go unnoticed as they would with 7
    // everywhere.
    layout.SetMargins(1, 2, 3, 4);
    layout.Margins(&north, &south, &east, &west);
    EXPECT_EQ((std::vector<int>{north, south, east, west}), (std::vector<int>{1, 2, 3, 4}));
}

struct PreferredCase {
    const char* name;
    // Used for all four sides.
    int margin;
    std::vector<Add> adds;
    float expectedWidth, expectedHeight;
};

void PrintTo(const PreferredCase& c, std::ostream* out) { *out << c.name; }

class BorderLayoutPreferred : public testing::TestWithParam<PreferredCase> {};

TEST_P(BorderLayoutPreferred, AddsTheBandsToTheWidestAndHighest) {
    const PreferredCase& c = GetParam();
    YBorderLayout layout(c.margin);
    Bands bands(layout, c.adds);
    // Start values that no case expects, so an output left unwritten fails, even in the empty case
    // where both must become 0.
    float width = -7, height = -7;
    layout.GetPreferredSize(&width, &height, 1000, 1000);
    EXPECT_EQ(width, c.expectedWidth);
    EXPECT_EQ(height, c.expectedHeight);
}

// Width is west plus east plus the widest of north, south and center; height is north plus south
// plus the highest of west, east and center. The first case gives 50 + 200 = 250 by 20 + 150 =
// 170. With margins of 10, the east band counts 10 instead of 50, so the width is 10 + 400; the
// empty west and north sides add nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, BorderLayoutPreferred,
    testing::Values(PreferredCase{"WestNorthAndCenter",
                                  0,
                                  {{BORDER_WEST, {50, 100}},
                                   {BORDER_NORTH, {120, 20}},
                                   {BORDER_CENTER, {200, 150}}},
                                  250,
                                  170},
                    PreferredCase{"AllFiveRegions",
                                  0,
                                  {{BORDER_EAST, {30, 60}},
                                   {BORDER_WEST, {20, 70}},
                                   {BORDER_NORTH, {100, 10}},
                                   {BORDER_SOUTH, {110, 15}},
                                   {BORDER_CENTER, {90, 50}}},
                                  20 + 30 + 110,
                                  10 + 15 + 70},
                    PreferredCase{"MarginsReplaceTheBandThickness",
                                  10,
                                  {{BORDER_EAST, {50, 300}}, {BORDER_SOUTH, {400, 5}}},
                                  10 + 400,
                                  10 + 300},
                    PreferredCase{"EmptyIsNothing", 0, {}, 0, 0}),
    [](const testing::TestParamInfo<PreferredCase>& info) { return info.param.name; });

}  // namespace
