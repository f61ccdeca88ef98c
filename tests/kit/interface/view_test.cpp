// BView: drawing into its window read back as pixels, the view tree, resizing modes, messages
// aimed at views, archiving.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "kit/app/message.h"
#include "kit/app/message_runner.h"
#include "kit/app/messenger.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/support/thread.h"
#include "tests/support/headless.h"

using testing_support::HeadlessTest;
using testing_support::wait_for;
using testing_support::wait_until_idle;

namespace {

// Tests BView by two routes. Drawing and event tests put a view into a shown window with
// ShowWindow, let the window's thread draw it, and read pixels back from the display with PixelOf.
// Layout, tree and archive tests build views without a window and compare frames and links
// directly. Once a window runs, its thread uses the same views, so a test changes them only under
// the window's lock and redraws are polled for. Quit takes that lock itself and ends the window
// together with its views.
constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};
constexpr rgb_color kBlue = {0, 0, 255, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};

// Fills a rectangle of its own (view coordinates) with its high colour in Draw.
class FillView : public BView {
public:
    // The fill can be smaller than the frame, so pixels outside it show whether the background was
    // erased or left alone.
    FillView(BRect frame, const char* name, BRect fill, rgb_color color, uint32 flags = B_WILL_DRAW,
             uint32 mode = B_FOLLOW_NONE)
        : BView(frame, name, mode, flags), fFill(fill), fColor(color) {}

    // The update rectangle is ignored and the whole fill painted each time. The colour has to be
    // set on every call, because DrawAfterChildren leaves the high colour blue.
    void Draw(BRect) override {
        draws++;
        SetHighColor(fColor);
        FillRect(fFill);
    }
    // Rectangle edges are inclusive, so this covers exactly one pixel. A view asks for the call
    // with B_DRAW_ON_CHILDREN.
    void DrawAfterChildren(BRect) override {
        SetHighColor(kBlue);
        FillRect(BRect(0, 0, 0, 0));
    }
    // Only stores the rectangle: the caller holds the window's lock and calls Invalidate to have
    // it drawn.
    void SetFill(BRect fill) { fFill = fill; }

    int draws = 0;

private:
    BRect fFill;
    rgb_color fColor;
};

class ViewTest : public HeadlessTest {
protected:
    // A shown window of `width` x `height` pixels at (100, 100), with `root` as its top view.
    BWindow* ShowWindow(const char* title, BView* root, int32 width = 20, int32 height = 10) {
        // Frames include their last pixel, hence the - 1: a width of 20 spans 100 to 119.
        auto* window = new BWindow(BRect(100, 100, 100 + width - 1, 100 + height - 1), title,
                                   B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
        window->AddChild(root);
        window->Show();
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(testing_support::wait_until_shown(title));
        // Waits for the first drawing to finish, so that callers can read pixels straight away.
        EXPECT_TRUE(wait_until_idle({window}));
        return window;
    }

    // A window with no pixels gives a fully transparent colour, which equals none of the constants
    // above, so an equality check fails instead of following a null pointer.
    rgb_color PixelOf(const char* title, int32 x, int32 y) {
        std::unique_ptr<BBitmap> pixels = display().WindowPixels(title);
        return pixels ? pixels->PixelAt(x, y) : rgb_color{0, 0, 0, 0};
    }

    // Quit has to be called with the lock held. It deletes the window and the views in it, so
    // neither pointer may be used afterwards.
    static void Quit(BWindow* window) {
        window->Lock();
        window->Quit();
    }
};

TEST_F(ViewTest, DrawFillsTheViewColourThenDrawsChildrenAndAfterChildren) {
    // root: white view colour, red square (0..3, 0..3); child at (10, 0): green view colour and
    // no B_WILL_DRAW (so erased but not drawn), its own child at (12, 2) drawing red, with
    // DrawAfterChildren on the root writing a blue pixel at (0, 0) over everything.
    auto* root = new FillView(BRect(0, 0, 19, 9), "root", BRect(0, 0, 3, 3), kRed,
                              B_WILL_DRAW | B_DRAW_ON_CHILDREN);
    root->SetViewColor(kWhite);
    auto* silent = new BView(BRect(10, 0, 19, 9), "silent", B_FOLLOW_NONE, 0);
    silent->SetViewColor(kGreen);
    // In the window this covers (12, 2) to (14, 4), its own frame shifted by the silent view's 10.
    // That is why (14, 4) is the last red pixel and (15, 5) is green.
    auto* grandchild = new FillView(BRect(2, 2, 4, 4), "grandchild", BRect(0, 0, 2, 2), kRed);
    grandchild->SetViewColor(kGreen);
    silent->AddChild(grandchild);
    root->AddChild(silent);
    BWindow* window = ShowWindow("draw", root);

    struct Case {
        int32 x, y;
        rgb_color expected;
    } cases[] = {
        {0, 0, kBlue},    // DrawAfterChildren, last
        {3, 3, kRed},     // the root's own square
        {4, 4, kWhite},   // the root's view colour
        {11, 1, kGreen},  // the child without B_WILL_DRAW is erased, though never drawn
        {12, 2, kRed},    // but its child draws
        {14, 4, kRed},   {15, 5, kGreen},  // the silent child's background
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PixelOf("draw", c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    Quit(window);
}

TEST_F(ViewTest, TransparentViewColourKeepsThePixelsOfEarlierFrames) {
    auto* view = new FillView(BRect(0, 0, 19, 9), "trail", BRect(0, 0, 4, 9), kRed);
    view->SetViewColor(B_TRANSPARENT_COLOR);
    BWindow* window = ShowWindow("trail", view);
    window->Lock();
    // The fill moves from columns 0..4 to 10..14. The two do not overlap, so red at column 2 can
    // only come from the first frame.
    view->SetFill(BRect(10, 0, 14, 9));
    view->Invalidate();
    window->Unlock();
    // The redraw happens on the window's thread after the unlock, so the new pixel is polled for.
    // Once it is there, the old one can be checked without waiting.
    ASSERT_TRUE(wait_for([&] { return PixelOf("trail", 12, 5) == kRed; }, {window}));
    EXPECT_EQ(PixelOf("trail", 2, 5), kRed);  // the first frame is still there
    Quit(window);
}

// A parent's background stops at its children: under an opaque parent a transparent child still
// keeps what it drew before (a logo's trail), while the parent's own pixels are erased as usual.
TEST_F(ViewTest, ATransparentChildKeepsItsPixelsUnderAnOpaqueParent) {
    auto* parent = new BView(BRect(0, 0, 19, 9), "parent", B_FOLLOW_NONE, 0);
    parent->SetViewColor(kWhite);
    // The child starts at window column 5, so this first fill covers columns 5..7.
    auto* child = new FillView(BRect(5, 0, 14, 9), "child", BRect(0, 0, 2, 9), kRed);
    child->SetViewColor(B_TRANSPARENT_COLOR);
    parent->AddChild(child);
    BWindow* window = ShowWindow("child trail", parent);
    window->Lock();
    // Now columns 11..14 of the window: column 12 proves the second drawing, and column 6 belongs
    // to the first one only.
    child->SetFill(BRect(6, 0, 9, 9));
    child->Invalidate();
    window->Unlock();
    ASSERT_TRUE(wait_for([&] { return PixelOf("child trail", 12, 5) == kRed; }, {window}));
    EXPECT_EQ(PixelOf("child trail", 6, 5), kRed);    // the child's first frame
    EXPECT_EQ(PixelOf("child trail", 2, 5), kWhite);  // the parent's own area
    Quit(window);
}

TEST_F(ViewTest, AViewTransactionHoldsBackPresentingUntilItEnds) {
    auto* view = new FillView(BRect(0, 0, 19, 9), "batch", BRect(0, 0, 19, 9), kRed);
    BWindow* window = ShowWindow("batch", view);
    // Red must already be on the screen, or the check inside the transaction would prove nothing.
    ASSERT_EQ(PixelOf("batch", 5, 5), kRed);
    window->Lock();
    window->BeginViewTransaction();
    // Nothing is invalidated here, so Draw has no cause to run and paint red over the green.
    view->SetHighColor(kGreen);
    view->FillRect(BRect(0, 0, 9, 9));  // outside Draw: straight into the back buffer
    window->UpdateIfNeeded();
    EXPECT_EQ(PixelOf("batch", 5, 5), kRed);  // drawn, not yet on the screen
    window->EndViewTransaction();
    // Read without waiting and with the lock still held: ending the transaction has to present the
    // buffer before it returns.
    EXPECT_EQ(PixelOf("batch", 5, 5), kGreen);
    window->Unlock();
    Quit(window);
}

TEST_F(ViewTest, ClippingLimitsDrawingToTheViewItsParentsAndTheConstraint) {
    struct ClippedView : BView {
        // The view spans window columns 5..24, but its parent ends at 9, so the parent cuts off
        // most of it.
        ClippedView() : BView(BRect(5, 0, 24, 9), "clipped", B_FOLLOW_NONE, B_WILL_DRAW) {}
        void Draw(BRect) override {
            // Columns 0..2 of the view are columns 5..7 of the window, the only ones that may turn
            // red.
            BRegion only(BRect(0, 0, 2, 9));
            ConstrainClippingRegion(&only);
            SetHighColor(kRed);
            FillRect(BRect(-5, 0, 30, 9));  // beyond the view on both sides
            // Null lifts the constraint, so that it does not carry over into later drawing by this
            // view.
            ConstrainClippingRegion(nullptr);
        }
    };
    auto* parent = new BView(BRect(0, 0, 9, 9), "parent", B_FOLLOW_NONE, B_WILL_DRAW);
    parent->SetViewColor(kWhite);
    parent->AddChild(new ClippedView);
    BWindow* window = ShowWindow("clip", parent);
    EXPECT_EQ(PixelOf("clip", 4, 5), kWhite);  // left of the view
    EXPECT_EQ(PixelOf("clip", 7, 5), kRed);    // view x 2: inside the constraint
    EXPECT_EQ(PixelOf("clip", 8, 5), kWhite);  // view x 3: outside it
    // No view covers this column, so the test names no colour for it and only rules out red.
    EXPECT_NE(PixelOf("clip", 12, 5), kRed);   // beyond the parent
    Quit(window);
}

TEST_F(ViewTest, ResizingModesMoveTheEdgesTheyFollow) {
    struct Case {
        uint32 mode;
        BRect expected;  // child frame (10, 10, 29, 19) after the parent grows by (20, 10)
    } cases[] = {
        {B_FOLLOW_NONE, BRect(10, 10, 29, 19)},
        {B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 29, 19)},
        {B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(30, 20, 49, 29)},
        {B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 49, 29)},
        {B_FOLLOW_ALL_SIDES, BRect(10, 10, 49, 29)},
        {B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(20, 15, 39, 24)},
        {B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(10, 20, 29, 29)},
    };
    for (const Case& c : cases) {
        // No window is needed: the parent lays out its children in ResizeBy itself. A new pair for
        // each case keeps earlier moves out of the result.
        BView parent(BRect(0, 0, 99, 49), "parent", B_FOLLOW_NONE, 0);
        auto* child = new BView(BRect(10, 10, 29, 19), "child", c.mode, 0);
        parent.AddChild(child);
        // Following the right edge adds the full 20, so 10..29 becomes 30..49. Centring adds half,
        // 10 across and 5 down. Following both left and right moves only the right edge, from 29
        // to 49.
        parent.ResizeBy(20, 10);
        EXPECT_EQ(child->Frame(), c.expected) << std::hex << c.mode;
    }
}

TEST_F(ViewTest, WindowResizeCarriesTopViewsAndCallsFrameResized) {
    struct SizeView : BView {
        // B_FRAME_EVENTS is what asks for the FrameResized call.
        SizeView() : BView(BRect(0, 0, 19, 9), "size", B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS) {}
        void FrameResized(float w, float h) override { size = BPoint(w, h); }
        BPoint size;
    };
    auto* view = new SizeView;
    BWindow* window = ShowWindow("resize", view);
    window->Lock();
    // The arguments are distances between the first and last pixel, so the window becomes 40 by
    // 30. Both checks run before the unlock, so the view's frame and the hook must be done when
    // ResizeTo returns.
    window->ResizeTo(39, 29);
    EXPECT_EQ(view->Frame(), BRect(0, 0, 39, 29));
    EXPECT_EQ(view->size, BPoint(39, 29));
    window->Unlock();
    Quit(window);
}

TEST_F(ViewTest, TreeOrderFindViewAndConversions) {
    BView root(BRect(0, 0, 99, 99), "root", B_FOLLOW_NONE, 0);
    auto* a = new BView(BRect(10, 20, 49, 49), "a", B_FOLLOW_NONE, 0);
    auto* b = new BView(BRect(0, 0, 9, 9), "b", B_FOLLOW_NONE, 0);
    auto* deep = new BView(BRect(5, 5, 9, 9), "target", B_FOLLOW_NONE, 0);
    auto* later = new BView(BRect(60, 60, 69, 69), "target", B_FOLLOW_NONE, 0);
    // b goes in first because the next call names it as the sibling to insert before.
    root.AddChild(b);
    root.AddChild(a, b);  // before b
    a->AddChild(deep);
    root.AddChild(later);
    EXPECT_EQ(root.ChildAt(0), a);
    EXPECT_EQ(a->NextSibling(), b);
    EXPECT_EQ(b->PreviousSibling(), a);
    // Two views share this name. The search goes down into a before it reaches a's later siblings,
    // so the nested one wins until it is removed.
    EXPECT_EQ(root.FindView("target"), deep);  // depth first
    EXPECT_EQ(deep->ConvertToParent(BPoint(1, 1)), BPoint(6, 6));
    EXPECT_EQ(a->ConvertFromParent(BRect(10, 20, 11, 21)), BRect(0, 0, 1, 1));
    // A removed view belongs to the caller again, hence the delete at the end. The others go with
    // the root.
    EXPECT_TRUE(deep->RemoveSelf());
    EXPECT_EQ(root.FindView("target"), later);
    EXPECT_EQ(deep->Parent(), nullptr);
    delete deep;
}

TEST_F(ViewTest, AttachHooksRunInOrderAndTopViewsHaveNoParent) {
    // Static because the member functions of a local struct cannot use the test's ordinary local
    // variables. It outlives the test, so it is cleared first in case the test is repeated.
    static std::vector<std::string> calls;
    calls.clear();
    struct HookView : BView {
        HookView(const char* name) : BView(BRect(0, 0, 9, 9), name, B_FOLLOW_NONE, 0) {}
        void AttachedToWindow() override { calls.push_back(std::string("attached ") + Name()); }
        void AllAttached() override { calls.push_back(std::string("all ") + Name()); }
        void DetachedFromWindow() override { calls.push_back(std::string("detached ") + Name()); }
        void AllDetached() override { calls.push_back(std::string("alldetached ") + Name()); }
    };
    auto* parent = new HookView("p");
    parent->AddChild(new HookView("c"));
    // The window is never shown, so no loop runs and the hooks are called on this thread, inside
    // AddChild and RemoveChild.
    auto* window = new BWindow(BRect(0, 0, 9, 9), "hooks", B_TITLED_WINDOW, 0);
    window->AddChild(parent);
    // A top view reports no parent; its link upwards is Window().
    EXPECT_EQ(parent->Parent(), nullptr);
    EXPECT_EQ(parent->Window(), window);
    EXPECT_EQ(window->FindView("c"), parent->ChildAt(0));
    EXPECT_TRUE(window->RemoveChild(parent));
    // The Attached and Detached hooks go from parent to child, the All hooks from child to parent,
    // so a view's All hook runs after those of its children.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"attached p", "attached c", "all c", "all p", "detached p",
                                        "detached c", "alldetached c", "alldetached p"}));
    EXPECT_EQ(parent->Window(), nullptr);
    // RemoveChild handed the view back, so the window's Quit will not delete it.
    delete parent;
    window->Quit();  // never run: the constructing thread still holds its lock
}

TEST_F(ViewTest, MessageRunnerAimedAtAViewReachesItOnTheWindowThread) {
    struct TickView : BView {
        TickView() : BView(BRect(0, 0, 9, 9), "tick", B_FOLLOW_NONE, 0) {}
        void MessageReceived(BMessage* message) override {
            if (message->what != 'tick') return BView::MessageReceived(message);
            ticks++;
            onWindowThread = find_thread(nullptr) == Window()->Thread();
        }
        // Both fields are written on the window's thread and polled by the test without the lock,
        // so they are atomic.
        std::atomic<int> ticks{0};
        std::atomic<bool> onWindowThread{false};
    };
    auto* view = new TickView;
    BWindow* window = ShowWindow("ticks", view);
    BMessage tick('tick');
    // One message every 1000 microseconds, three in all, so the count comes to rest at 3.
    BMessageRunner runner(BMessenger(view), &tick, 1000, 3);
    ASSERT_EQ(runner.InitCheck(), B_OK);
    ASSERT_TRUE(wait_for([&] { return view->ticks.load() == 3; }, {window}));
    EXPECT_TRUE(view->onWindowThread.load());
    Quit(window);
}

TEST_F(ViewTest, ArchiveKeepsFrameNameModeFlagsColourAndChildren) {
    BView original(BRect(1, 2, 30, 40), "archived", B_FOLLOW_ALL_SIDES,
                   B_WILL_DRAW | B_FRAME_EVENTS);
    original.SetViewColor(kGreen);
    original.AddChild(new BView(BRect(0, 0, 4, 4), "kid", B_FOLLOW_NONE, 0));
    BMessage archive;
    // The second argument asks for the children too; without it \"kid\" would not be in the
    // archive.
    ASSERT_EQ(original.Archive(&archive, true), B_OK);

    // The smart pointer owns the new view and, through it, the child; `copy` is only a typed look
    // at the same object.
    std::unique_ptr<BArchivable> object(BView::Instantiate(&archive));
    auto* copy = dynamic_cast<BView*>(object.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Frame(), original.Frame());
    EXPECT_STREQ(copy->Name(), "archived");
    EXPECT_EQ(copy->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
    EXPECT_EQ(copy->Flags(), uint32(B_WILL_DRAW | B_FRAME_EVENTS));
    EXPECT_EQ(copy->ViewColor(), kGreen);
    // Fatal on a mismatch, because the next line uses the child without a null check.
    ASSERT_EQ(copy->CountChildren(), 1);
    EXPECT_STREQ(copy->ChildAt(0)->Name(), "kid");
}

}  // namespace
