// The slots of a layout manager: filling, refusing, holes, and the base's answers.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "layout/y_border_layout.h"
#include "tests/layout/layout_fixtures.h"

using layout_testing::FixedView;
using layout_testing::PassiveLayout;

namespace {

// Three views to put into slots; none is ever attached, and the manager never owns them.
struct Views {
    FixedView a{10, 10, "a"}, b{10, 10, "b"}, c{10, 10, "c"}, d{10, 10, "d"};
};

std::vector<BView*> slots(const YLayoutManager& manager) {
    std::vector<BView*> out;
    for (int32 i = 0; i < manager.Size(); i++) out.push_back(manager.ChildAt(i));
    return out;
}

TEST(LayoutManagerSlots, AddChildFillsTheLowestFreeSlotAndRefusesWhenFull) {
    Views v;
    PassiveLayout manager(3);
    manager.AddChild(&v.a);
    manager.AddChild(&v.b);
    manager.AddChild(&v.c);
    manager.AddChild(&v.d);  // full: not recorded
    EXPECT_EQ(slots(manager), (std::vector<BView*>{&v.a, &v.b, &v.c}));
    EXPECT_EQ(manager.CountChildren(), 3);
    EXPECT_EQ(manager.IndexOfChild(&v.d), -1);
}

TEST(LayoutManagerSlots, RemovalLeavesAHoleThatTheNextAddFills) {
    Views v;
    PassiveLayout manager(3);
    manager.AddChild(&v.a);
    manager.AddChild(&v.b);
    manager.AddChild(&v.c);

    manager.RemoveChild(&v.b);
    EXPECT_EQ(manager.CountChildren(), 2);
    EXPECT_EQ(manager.ChildAt(2), &v.c);  // the others keep their numbers
    EXPECT_EQ(manager.ChildAt(1), nullptr);

    manager.AddChild(&v.d);
    EXPECT_EQ(slots(manager), (std::vector<BView*>{&v.a, &v.d, &v.c}));

    manager.RemoveChild(&v.b);  // no longer held: nothing changes
    manager.RemoveChild(0);
    manager.RemoveChild(7);  // outside the slots: nothing changes
    EXPECT_EQ(slots(manager), (std::vector<BView*>{nullptr, &v.d, &v.c}));
}

TEST(LayoutManagerSlots, AddChildAtTakesOnlyAnEmptyValidSlot) {
    Views v;
    PassiveLayout manager(3);
    manager.AddChildAt(&v.a, 2);
    manager.AddChildAt(&v.b, 2);  // occupied: the old view stays
    manager.AddChildAt(&v.c, 3);  // equal to Size()
    manager.AddChildAt(&v.c, -1);
    EXPECT_EQ(slots(manager), (std::vector<BView*>{nullptr, nullptr, &v.a}));
    EXPECT_EQ(manager.ChildAt(3), nullptr);
    EXPECT_EQ(manager.ChildAt(-1), nullptr);

    manager.AddChild(&v.b);  // lowest free slot, below the one already taken
    EXPECT_EQ(manager.IndexOfChild(&v.b), 0);
}

TEST(LayoutManagerSlots, AManagerWithoutSlotsAcceptsNothing) {
    Views v;
    for (int32 count : {0, -2}) {
        PassiveLayout manager(count);
        manager.AddChild(&v.a);
        manager.AddChildAt(&v.a, 0);
        EXPECT_EQ(manager.Size(), 0);
        EXPECT_EQ(manager.CountChildren(), 0);
        EXPECT_EQ(manager.ChildAt(0), nullptr);
    }
}

TEST(LayoutManagerSlots, AViewAddedTwiceStandsInTwoSlotsAndIsFoundInTheLowest) {
    Views v;
    PassiveLayout manager(4);
    manager.AddChildAt(&v.a, 3);
    manager.AddChild(&v.a);
    EXPECT_EQ(manager.IndexOfChild(&v.a), 0);
    EXPECT_EQ(manager.CountChildren(), 2);
    manager.RemoveChild(&v.a);  // the lowest goes first
    EXPECT_EQ(manager.IndexOfChild(&v.a), 3);
}

TEST(LayoutManagerSlots, NullIsNeverRecorded) {
    PassiveLayout manager(2);
    manager.AddChild(nullptr);
    manager.AddChildAt(nullptr, 1);
    EXPECT_EQ(manager.CountChildren(), 0);
    EXPECT_EQ(manager.IndexOfChild(nullptr), -1);
}

TEST(LayoutManagerBase, HasNoPreferenceAndDrawsOnlyWhenSwitchedOn) {
    PassiveLayout manager(1);
    float width = 5, height = 5;
    manager.GetPreferredSize(&width, &height, 300, 200);
    EXPECT_EQ(width, -1.0f);
    EXPECT_EQ(height, -1.0f);
    EXPECT_FALSE(manager.ShouldDraw());
    manager.SetDrawing(true);
    EXPECT_TRUE(manager.ShouldDraw());
}

TEST(LayoutManagerBase, AddChildWithConstraintRunsTheSubclassAddChild) {
    // The border layout's own AddChild claims corners; the base's would not.
    YBorderLayout border(0);
    FixedView east(10, 10);
    border.AddChildWithConstraint(&east, nullptr);
    EXPECT_EQ(border.ChildAt(BORDER_EAST), &east);
    EXPECT_EQ(border.TopRightOwner(), BORDER_EAST);
    EXPECT_EQ(border.BottomRightOwner(), BORDER_EAST);
}

}  // namespace
