// The layout view: preparing children, preferred sizes, laying out trees when they join a
// window and when children change, the topmost view sizing its window, and the zoom filter.
#include <atomic>
#include <memory>

#include <gtest/gtest.h>

#include "kit/app/app_defs.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/text_control.h"
#include "kit/interface/text_view.h"
#include "layout/y_border_layout.h"
#include "layout/y_horizontal_layout.h"
#include "layout/y_layout_view.h"
#include "layout/y_spacer.h"
#include "layout/y_vertical_layout.h"
#include "tests/layout/layout_fixtures.h"

using layout_testing::at;
using layout_testing::FixedView;
using layout_testing::LayoutWindowTest;
using layout_testing::PassiveLayout;
using testing_support::wait_until_idle;

namespace {

// Checks how a layout view ties the view tree to its layout manager: an added child becomes a
// child view, is prepared for being laid out and is offered a slot, and removal undoes both
// memberships. The first tests use detached views, where adding a child moves nothing. The later
// ones share the LayoutViewInWindow fixture, where joining the window, changing children or
// resizing leads to a new layout, and a view covering its window also sizes that window. Tests
// that touch views directly hold the window's lock; those that post B_ZOOM or look at pixels
// release it and wait until the window is idle.
constexpr uint32 kDrawingFlags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_DRAW_ON_CHILDREN;

// The 100 x 100 frame is only a start value, replaced once a parent lays the view out. The caller
// holds the new view until it is added to a parent, which then deletes it with its other children.
YLayoutView* column_view(const char* name, int hSpacing = 2, int vSpacing = 2) {
    return new YLayoutView(BRect(0, 0, 100, 100), name, new YVerticalLayout(hSpacing, vSpacing, 36),
                           B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
}

// Differs from BTextControl in its dynamic type alone. A dynamic_cast would accept it as a text
// control, so it shows that the view compares the exact class.
class TextControlSubclass : public BTextControl {
public:
    using BTextControl::BTextControl;
};

// --- Without a window

TEST(LayoutViewFlags, DrawingFlagsBelongToDrawLayoutAndFrameEventsAreAlwaysOn) {
    auto* manager = new PassiveLayout(1);
    YLayoutView view(BRect(0, 0, 50, 50), "view", manager, B_FOLLOW_NONE,
                     B_WILL_DRAW | B_NAVIGABLE | B_DRAW_ON_CHILDREN | B_FULL_UPDATE_ON_RESIZE);
    // Of the flags passed in, only B_NAVIGABLE survives. B_FRAME_EVENTS is added because
    // FrameResized, where the view lays out again, is not called without it.
    EXPECT_EQ(view.Flags(), uint32(B_NAVIGABLE | B_FRAME_EVENTS));
    EXPECT_EQ(view.LayoutManager(), manager);

    // One call switches both sides: the three flags that let the view draw over its children, and
    // the manager's own drawing state. Switching off must take away exactly those three.
    view.DrawLayout(true);
    EXPECT_EQ(view.Flags(), uint32(B_NAVIGABLE | B_FRAME_EVENTS | kDrawingFlags));
    EXPECT_TRUE(manager->ShouldDraw());
    view.DrawLayout(false);
    EXPECT_EQ(view.Flags(), uint32(B_NAVIGABLE | B_FRAME_EVENTS));
    EXPECT_FALSE(manager->ShouldDraw());
}

TEST(LayoutViewChildren, PreparationDependsOnTheChildsExactClass) {
    YLayoutView view(BRect(0, 0, 400, 400), "view", new YVerticalLayout(2, 2, 36), B_FOLLOW_NONE,
                     0);
    const uint32 controlFlags = B_WILL_DRAW | B_NAVIGABLE;

    auto* text = new BTextControl(BRect(0, 0, 300, 20), "text", "Name:", "", nullptr,
                                  B_FOLLOW_LEFT | B_FOLLOW_TOP, controlFlags);
    // Taken before the child is added, because the control picks its field's flags itself and the
    // test can only expect them plus one more.
    const uint32 fieldFlags = text->TextView()->Flags();
    view.AddChild(text, nullptr);
    EXPECT_EQ(text->Flags(), controlFlags);  // the control itself keeps its flags
    EXPECT_EQ(text->TextView()->Flags(), fieldFlags | B_FULL_UPDATE_ON_RESIZE);
    // The divider becomes the label's width plus 10, which depends on the font, so it is computed
    // here and compared with a float tolerance.
    EXPECT_FLOAT_EQ(text->Divider(), text->StringWidth("Name:") + 10.0f);
    // With any other mode the parent's resizing would move the child as well, on top of the frame
    // the manager gives it.
    EXPECT_EQ(text->ResizingMode(), uint32(B_FOLLOW_NONE));

    // A subclass is any other view: the flag goes on the control, the divider stays.
    auto* sub = new TextControlSubclass(BRect(0, 0, 300, 20), "sub", "Name:", "", nullptr,
                                        B_FOLLOW_LEFT | B_FOLLOW_TOP, controlFlags);
    const float divider = sub->Divider();
    const uint32 subFieldFlags = sub->TextView()->Flags();
    view.AddChild(sub, nullptr);
    EXPECT_EQ(sub->Flags(), controlFlags | B_FULL_UPDATE_ON_RESIZE);
    EXPECT_EQ(sub->TextView()->Flags(), subFieldFlags);
    EXPECT_EQ(sub->Divider(), divider);
    EXPECT_EQ(sub->ResizingMode(), uint32(B_FOLLOW_NONE));

    auto* separator = new YSeparator(BRect(0, 0, 100, 100), "sep", 0, 0, B_FOLLOW_ALL_SIDES);
    view.AddChildAt(separator, 5);
    EXPECT_EQ(separator->Flags(), uint32(B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE));
    EXPECT_EQ(separator->ResizingMode(), uint32(B_FOLLOW_NONE));
    EXPECT_EQ(view.LayoutManager()->ChildAt(5), separator);
}

TEST(LayoutViewChildren, ARefusedChildStaysAChildViewAndRemovalUndoesBoth) {
    YLayoutView view(BRect(0, 0, 100, 100), "view", new YBorderLayout(0), B_FOLLOW_NONE, 0);
    auto* first = new FixedView(10, 10, "first");
    auto* second = new FixedView(10, 10, "second", BRect(5, 6, 7, 8));
    view.AddChildAt(first, BORDER_NORTH);
    view.AddChildAt(second, BORDER_NORTH);  // occupied
    EXPECT_EQ(second->Parent(), &view);
    // Refused by the manager but still in the view tree, so the view deletes it in the end.
    // Without a slot it is never laid out and keeps the frame it was built with.
    EXPECT_EQ(view.LayoutManager()->IndexOfChild(second), -1);
    EXPECT_EQ(second->Frame(), BRect(5, 6, 7, 8));

    // A view of another parent is not taken, nor recorded, nor prepared.
    YLayoutView other(BRect(0, 0, 100, 100), "other", new YBorderLayout(0), B_FOLLOW_NONE, 0);
    auto* foreign = new FixedView(10, 10, "foreign");
    other.AddChildAt(foreign, BORDER_CENTER);
    // Adding to the other view has already set B_FOLLOW_NONE. Another mode is put back so that a
    // second preparation by the wrong view would be noticed.
    foreign->SetResizingMode(B_FOLLOW_ALL_SIDES);
    view.AddChildAt(foreign, BORDER_CENTER);
    EXPECT_EQ(foreign->Parent(), &other);
    EXPECT_EQ(view.LayoutManager()->ChildAt(BORDER_CENTER), nullptr);
    EXPECT_EQ(foreign->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));

    EXPECT_TRUE(view.RemoveChild(first));
    EXPECT_EQ(first->Parent(), nullptr);
    EXPECT_EQ(view.LayoutManager()->CountChildren(), 0);
    delete first;  // removal never deletes
}

TEST(LayoutViewPreferredSize, FixedSizesOverrideTheManagerAndNoPreferenceKeepsTheBounds) {
    // No preference anywhere: the current bounds.
    YLayoutView passive(BRect(10, 10, 130, 90), "passive", new PassiveLayout(1), B_FOLLOW_NONE, 0);
    float width = 0, height = 0;
    passive.GetPreferredSize(&width, &height);
    // The manager answers -1 both ways, so the bounds decide: 130 - 10 = 120 and 90 - 10 = 80.
    EXPECT_EQ(BPoint(width, height), BPoint(120, 80));

    // A column of one child 50 x 20 prefers 54 x 24.
    YLayoutView column(BRect(0, 0, 100, 100), "column", new YVerticalLayout(2, 2, 36),
                       B_FOLLOW_NONE, 0);
    column.AddChild(new FixedView(50, 20), nullptr);
    struct Case {
        float fixedWidth, fixedHeight;
        BRect frame;  // after SetPreferredSize, which resizes at once
    } cases[] = {
        {300, -1, BRect(0, 0, 300, 24)},
        {-1, 70.5f, BRect(0, 0, 54, 70.5f)},
        {-1, -1, BRect(0, 0, 54, 24)},
    };
    // The cases run in order on one view, and a negative value clears what an earlier case fixed:
    // the second drops the width of 300 and returns to the column's 54, the third drops 70.5 and
    // returns to 24.
    for (const Case& c : cases) {
        column.SetPreferredSize(c.fixedWidth, c.fixedHeight);
        EXPECT_EQ(column.Frame(), c.frame) << c.fixedWidth << " x " << c.fixedHeight;
    }
}

// A null manager must be tolerated by adding, invalidating and asking for a size. The child still
// joins the view tree, and the preferred size falls back to the bounds.
TEST(LayoutViewWithoutManager, IsAPlainContainer) {
    YLayoutView view(BRect(0, 0, 40, 30), "bare", nullptr, B_FOLLOW_NONE, 0);
    auto* child = new FixedView(10, 10);
    view.AddChild(child, nullptr);
    view.InvalidateLayout();
    float width = 0, height = 0;
    view.GetPreferredSize(&width, &height);
    EXPECT_EQ(BPoint(width, height), BPoint(40, 30));
    EXPECT_EQ(child->Parent(), &view);
}

// --- In a window

class ZoomCountingWindow : public BWindow {
public:
    explicit ZoomCountingWindow(BRect frame)
        : BWindow(frame, "zoom", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0) {}
    // Counts without calling the base, so the window keeps its frame and a changed frame can only
    // come from the layout view.
    void Zoom(BPoint, float, float) override { zooms++; }
    // Written on the window's thread and read by the test, hence atomic.
    std::atomic<int> zooms{0};
};

class LayoutViewInWindow : public LayoutWindowTest {
protected:
    // A window at (50, 50) of 300 x 200 (its bounds' width and height), with a border layout
    // covering it whose center prefers 120 x 80.
    void MakeTopmostWindow(BWindow* window = nullptr) {
        fWindow = window ? window : NewWindow(BRect(50, 50, 350, 250));
        // Taking exactly the window's bounds is what makes this view topmost, and
        // B_FOLLOW_ALL_SIDES keeps it covering the window when that is resized.
        fTop =
            new YLayoutView(fWindow->Bounds(), "top", new YBorderLayout(0), B_FOLLOW_ALL_SIDES, 0);
        fCenter = new FixedView(120, 80, "center");
        fTop->AddChildAt(fCenter, BORDER_CENTER);
        fWindow->AddChild(fTop);
    }
    void TearDown() override {
        if (fWindow) Quit(fWindow);
    }

    // TearDown quits whatever is stored here, so a test that creates its own window must store it
    // too, and one that quits it early must reset this to null. The views go with their window.
    BWindow* fWindow = nullptr;
    YLayoutView* fTop = nullptr;
    FixedView* fCenter = nullptr;
};

TEST_F(LayoutViewInWindow, ATreeIsLaidOutWhenItJoinsTheWindowAndTakesThePanelColour) {
    fWindow = NewWindow(BRect(50, 50, 350, 250));
    auto* top =
        new YLayoutView(fWindow->Bounds(), "top", new YBorderLayout(0), B_FOLLOW_ALL_SIDES, 0);
    YLayoutView* north = column_view("north");
    auto* a = new FixedView(40, 20, "a");
    auto* b = new FixedView(60, 30, "b");
    north->AddChild(a, nullptr);
    north->AddChild(b, nullptr);
    auto* center = new FixedView(10, 10, "center");
    top->AddChildAt(north, BORDER_NORTH);
    top->AddChildAt(center, BORDER_CENTER);
    EXPECT_EQ(center->Frame(), BRect(0, 0, 100, 100));  // detached: nothing laid out yet

    fWindow->Lock();
    fWindow->AddChild(top);
    // north prefers 2 + 20 + 2 + 30 + 2 = 56 high: its band covers rows 0..55.
    EXPECT_EQ(north->Frame(), BRect(0, 0, 300, 55));
    // The column is 300 wide less two spacings, so 296; b starts at 2 + 20 + 2 = 24. A band of 56
    // rows has its bottom at 55, since a BRect includes its last row, and the center begins at 56.
    EXPECT_EQ(a->Frame(), at(2, 2, 296, 20));
    EXPECT_EQ(b->Frame(), at(2, 24, 296, 30));
    EXPECT_EQ(center->Frame(), BRect(0, 56, 300, 200));
    EXPECT_EQ(top->ViewColor(), ui_color(B_PANEL_BACKGROUND_COLOR));
    // A colour other than the panel's shows that the late view copies its parent and does not read
    // the system colour itself.
    top->SetViewColor(make_color(10, 20, 30));
    auto* late = column_view("late");
    top->AddChildAt(late, BORDER_SOUTH);
    EXPECT_EQ(late->ViewColor(), make_color(10, 20, 30));  // nested views take the parent's
    fWindow->Unlock();
}

TEST_F(LayoutViewInWindow, AddingToANestedViewRelaysItsLayoutParent) {
    MakeTopmostWindow();
    fWindow->Lock();
    YLayoutView* north = column_view("north");
    north->AddChild(new FixedView(40, 20), nullptr);
    fTop->AddChildAt(north, BORDER_NORTH);
    // One child 20 high makes 2 + 20 + 2 = 24 rows, 0 to 23. The second child below adds 30 + 2,
    // giving 56, and its removal brings back 24.
    EXPECT_EQ(north->Frame(), BRect(0, 0, 300, 23));

    // The column grows; only a new layout of "top" gives it the room.
    auto* added = new FixedView(40, 30, "added");
    north->AddChild(added, nullptr);
    EXPECT_EQ(north->Frame(), BRect(0, 0, 300, 55));
    EXPECT_EQ(added->Frame(), at(2, 24, 296, 30));
    EXPECT_EQ(fCenter->Frame(), BRect(0, 56, 300, 200));

    north->RemoveChild(added);
    EXPECT_EQ(north->Frame(), BRect(0, 0, 300, 23));
    delete added;
    fWindow->Unlock();
}

TEST_F(LayoutViewInWindow, OnlyAViewCoveringItsWindowIsTopmost) {
    MakeTopmostWindow();
    fWindow->Lock();
    EXPECT_TRUE(fTop->IsTopmost());
    // One unit narrower than the window's 300, which is already enough not to count as covering
    // it.
    auto* inner =
        new YLayoutView(BRect(0, 0, 299, 200), "inner", new PassiveLayout(1), B_FOLLOW_NONE, 0);
    fWindow->AddChild(inner);
    EXPECT_FALSE(inner->IsTopmost());

    // Not topmost: ResizeToPreferred resizes only the view.
    inner->SetPreferredSize(80, 60);
    EXPECT_EQ(inner->Frame(), BRect(0, 0, 80, 60));
    EXPECT_EQ(fWindow->Frame(), BRect(50, 50, 350, 250));
    fWindow->Unlock();
}

TEST_F(LayoutViewInWindow, TheTopmostViewSizesItsWindowAndThenFollowsIt) {
    MakeTopmostWindow();
    fWindow->Lock();
    fTop->ResizeToPreferred();
    // The top-left corner stays at (50, 50) and the center's 120 x 80 is added to it, giving 170
    // and 130.
    EXPECT_EQ(fWindow->Frame(), BRect(50, 50, 170, 130));
    EXPECT_EQ(fTop->Frame(), BRect(0, 0, 120, 80));
    EXPECT_EQ(fCenter->Frame(), BRect(0, 0, 120, 80));

    fWindow->ResizeTo(200, 150);  // the user, say
    EXPECT_EQ(fTop->Frame(), BRect(0, 0, 200, 150));
    EXPECT_EQ(fCenter->Frame(), BRect(0, 0, 200, 150));  // relaid on FrameResized
    fWindow->Unlock();
}

TEST_F(LayoutViewInWindow, ANestedTreeFitsItsWindowToThePreferredSizesBottomUp) {
    // The launcher's shape: a column of a row, a separator and a row with a spring, above a
    // picture; the widest row decides the column's width, which stretches the others.
    fWindow = NewWindow(BRect(50, 50, 380, 200));
    auto* top =
        new YLayoutView(fWindow->Bounds(), "top", new YBorderLayout(0), B_FOLLOW_ALL_SIDES, 0);
    fWindow->AddChild(top);
    auto* row1 = new YLayoutView(BRect(0, 0, 100, 100), "row1", new YHorizontalLayout(2, 2, 36),
                                 B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
    auto* row2 = new YLayoutView(BRect(0, 0, 100, 100), "row2", new YHorizontalLayout(2, 2, 36),
                                 B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
    auto* a = new FixedView(80, 24, "a");
    auto* b = new FixedView(200, 24, "b");
    auto* c = new FixedView(200, 16, "c");
    auto* d = new FixedView(16, 15, "d");
    row1->AddChild(a, nullptr);
    row1->AddChild(b, nullptr);
    row2->AddChild(c, nullptr);
    row2->AddChild(d, nullptr);
    // Must follow the two AddChild calls, since the spring is clamped to the children present. The
    // cast holds because row2 was built with a YHorizontalLayout, which is a YBoxLayout.
    static_cast<YBoxLayout*>(row2->LayoutManager())->PutSpring(1);
    YLayoutView* column = column_view("column");
    auto* separator = new YSeparator(BRect(0, 0, 100, 100), "sep", 0, 0, 0);
    column->AddChild(row1, nullptr);
    column->AddChild(separator, nullptr);
    column->AddChild(row2, nullptr);
    auto* picture = new FixedView(150, 100, "picture");

    fWindow->Lock();
    top->AddChildAt(column, BORDER_NORTH);
    top->AddChildAt(picture, BORDER_CENTER);
    top->ResizeToPreferred();

    // column: 2 + 82 + 202 wide rows plus 4; 2 + (28 + 2) + (2 + 2) + (20 + 2) high.
    EXPECT_EQ(fWindow->Frame(), BRect(50, 50, 340, 208));
    // The column's height of 58 covers rows 0 to 57, so the picture starts at 58 and ends 100
    // lower at 158. The window takes 290 x 158 from its corner: 50 + 290 = 340 and 50 + 158 = 208.
    EXPECT_EQ(column->Frame(), BRect(0, 0, 290, 57));
    EXPECT_EQ(picture->Frame(), BRect(0, 58, 290, 158));
    EXPECT_EQ(row1->Frame(), BRect(2, 2, 288, 30));
    EXPECT_EQ(separator->Frame(), BRect(2, 32, 288, 34));
    EXPECT_EQ(row2->Frame(), BRect(2, 36, 288, 56));
    EXPECT_EQ(a->Frame(), BRect(2, 2, 82, 26));
    EXPECT_EQ(b->Frame(), BRect(84, 2, 284, 26));
    EXPECT_EQ(c->Frame(), BRect(2, 2, 202, 18));
    // row2 needs 2 + 202 + 18 = 222 but is stretched to 286. The free 64 goes before slot 1,
    // moving d from 204 to 268.
    EXPECT_EQ(d->Frame(), BRect(268, 2, 284, 18));  // pushed to the row's right end
    fWindow->Unlock();
}

TEST_F(LayoutViewInWindow, AWindowLargerThanTheScreenIsClampedAndMovedOntoIt) {
    struct Case {
        BPoint windowAt;
        BPoint preferred;
        BRect windowFrame;
    } cases[] = {
        // Too large both ways: the screen's size, at its top-left.
        {{100, 100}, {800, 600}, BRect(0, 0, 639, 479)},
        // Fits, but runs off the right and bottom edges: moved back to end at them.
        {{500, 400}, {300, 200}, BRect(339, 279, 639, 479)},
        {{20, 30}, {300, 200}, BRect(20, 30, 320, 230)},
    };
    // In the last two cases the preferred size equals the window's starting 300 x 200, so only its
    // position can change: 639 - 300 = 339 and 479 - 200 = 279. A window that already fits stays
    // where it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preferred " << c.preferred.x << " x " << c.preferred.y);
        fCenter = nullptr;
        MakeTopmostWindow(
            NewWindow(BRect(c.windowAt.x, c.windowAt.y, c.windowAt.x + 300, c.windowAt.y + 200)));
        fWindow->Lock();
        fCenter->SetPreferred(c.preferred.x, c.preferred.y);
        fTop->ResizeToPreferred();
        EXPECT_EQ(fWindow->Frame(), c.windowFrame);
        // The view keeps the size it asked for, even when its window could not.
        EXPECT_EQ(fTop->Frame(), BRect(0, 0, c.preferred.x, c.preferred.y));
        Quit(fWindow);
        // Keeps TearDown from quitting the last window a second time.
        fWindow = nullptr;
    }
}

TEST_F(LayoutViewInWindow, ZoomFitsTheWindowToItsContentsInsteadOfZooming) {
    auto* window = new ZoomCountingWindow(BRect(50, 50, 350, 250));
    MakeTopmostWindow(window);
    window->Run();
    ASSERT_TRUE(window->Lock());
    window->ResizeTo(250, 180);
    window->Unlock();

    // The message is handled on the window's thread, so the count and frame are read only after it
    // has gone idle.
    ASSERT_EQ(window->PostMessage(B_ZOOM), B_OK);
    ASSERT_TRUE(wait_until_idle({window}));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->zooms.load(), 0);
    EXPECT_EQ(window->Frame(), BRect(50, 50, 170, 130));

    // Once the view has left the window, so has its filter: the window zooms as usual.
    window->RemoveChild(fTop);
    // After RemoveChild the window no longer owns the view, so the test deletes it, and fCenter
    // with it. TearDown needs only fWindow.
    delete fTop;
    window->Unlock();
    ASSERT_EQ(window->PostMessage(B_ZOOM), B_OK);
    ASSERT_TRUE(wait_until_idle({window}));
    EXPECT_EQ(window->zooms.load(), 1);
}

TEST_F(LayoutViewInWindow, ZoomOfAWindowWithoutATopmostViewIsTheWindowsOwn) {
    auto* window = new ZoomCountingWindow(BRect(50, 50, 350, 250));
    fWindow = window;
    // At 100 x 100 the view does not cover the 300 x 200 window, so B_ZOOM must reach Zoom.
    window->AddChild(
        new YLayoutView(BRect(0, 0, 100, 100), "small", new YBorderLayout(0), B_FOLLOW_NONE, 0));
    window->Run();
    ASSERT_EQ(window->PostMessage(B_ZOOM), B_OK);
    ASSERT_TRUE(wait_until_idle({window}));
    EXPECT_EQ(window->zooms.load(), 1);
}

TEST_F(LayoutViewInWindow, TheOutlineIsDrawnOverTheChildrenWhileSwitchedOn) {
    MakeTopmostWindow();
    // White under the edges makes the outline's tint visible as a change.
    fCenter->SetViewColor(make_color(255, 255, 255));
    ShowAndWait(fWindow);
    const rgb_color outline = tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_LIGHTEN_1_TINT);
    EXPECT_EQ(PixelOf("layout", 0, 100), make_color(255, 255, 255));

    ASSERT_TRUE(fWindow->Lock());
    fTop->DrawLayout(true);
    // Unlocked before the wait, because the window's thread needs the lock to redraw.
    fWindow->Unlock();
    ASSERT_TRUE(wait_until_idle({fWindow}));
    EXPECT_EQ(PixelOf("layout", 0, 100), outline);    // left edge
    // Row 200 is the last one inside the view, as its bounds run from 0 to 200 inclusive. The
    // pixel at x = 1 below stays white, so the outline is one pixel wide.
    EXPECT_EQ(PixelOf("layout", 150, 200), outline);  // bottom edge
    EXPECT_EQ(PixelOf("layout", 1, 100), make_color(255, 255, 255));

    ASSERT_TRUE(fWindow->Lock());
    // Switching off must also cause a redraw, or the old outline would remain on the screen.
    fTop->DrawLayout(false);
    fWindow->Unlock();
    ASSERT_TRUE(wait_until_idle({fWindow}));
    EXPECT_EQ(PixelOf("layout", 0, 100), make_color(255, 255, 255));
}

}  // namespace
