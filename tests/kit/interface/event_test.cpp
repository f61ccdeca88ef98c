// Input through the real event path: the headless display's pointer and keys reaching view
// hooks, pointer events anywhere on the screen, their coalescing, and the fresh pointer event
// after a window moves under a resting pointer.
#include <atomic>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"

using testing_support::HeadlessTest;
using testing_support::read_locked;
using testing_support::wait_for;
using testing_support::wait_until_idle;
using testing_support::wait_until_shown;

namespace {

struct Move {
    BPoint where;
    uint32 transit;
    bool operator==(const Move& o) const { return where == o.where && transit == o.transit; }
};

// Lets gtest print moves when a comparison fails; it has to be in Move's own namespace to be
// found.
std::ostream& operator<<(std::ostream& out, const Move& m) {
    return out << "(" << m.where.x << "," << m.where.y << " transit " << m.transit << ")";
}

// Records what reaches it; read with its window locked.
class InputView : public BView {
public:
    InputView(BRect frame, const char* name, uint32 flags = 0)
        : BView(frame, name, B_FOLLOW_NONE, flags) {}

    void MouseDown(BPoint where) override {
        downs.push_back(where);
        // The hook is given just the place, so the buttons come from the message being handled. A
        // later press overwrites the value, and -1 would show a message without the field.
        downButtons = Window()->CurrentMessage()->GetInt32("buttons", -1);
    }
    void MouseUp(BPoint where) override { ups.push_back(where); }
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override {
        moves.push_back({where, transit});
    }
    void KeyDown(const char* bytes, int32 length) override { keys.append(bytes, size_t(length)); }
    // 'busy' keeps the window's thread inside this handler until the test lets it go, so that
    // events pile up in the queue meanwhile.
    void MessageReceived(BMessage* message) override {
        if (message->what != 'busy') return BView::MessageReceived(message);
        // Tells the test that the thread is now blocked. A promise can be set just once, so a view
        // can take one 'busy' message in its life. The ten-second limit lets the thread go on if
        // the test fails before it sets release.
        entered.set_value();
        (void)release.get_future().wait_for(std::chrono::seconds(10));
    }

    std::vector<BPoint> downs;
    std::vector<BPoint> ups;
    std::vector<Move> moves;
    int32 downButtons = 0;
    std::string keys;
    // entered signals from the window's thread to the test, release the other way. Waiting on them
    // needs no window lock, which matters because the handler holds that lock while it is blocked.
    std::promise<void> entered;
    std::promise<void> release;
};

class EventTest : public HeadlessTest {
protected:
    BWindow* MakeWindow(const char* title, BRect frame) {
        return new BWindow(frame, title, B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
    }
    void ShowAndSettle(BWindow* window) {
        const BString title = window->Title();  // read while the window is still the test's
        window->Show();
        ASSERT_TRUE(wait_until_shown(title.String()));
        ASSERT_TRUE(wait_until_idle({window}));
    }
    // Quit needs the lock and deletes the window along with its views, so what a view recorded
    // must be read before this call.
    static void Quit(BWindow* window) {
        window->Lock();
        window->Quit();
    }
    // Five pointer moves reach the window's queue while its thread is busy.
    void PileUpMoves(BWindow* window, InputView* view) {
        BMessage busy('busy');
        ASSERT_EQ(window->PostMessage(&busy, view), B_OK);
        // If the pointer moved before the thread was inside the handler, some moves could be
        // handled one by one and not pile up.
        ASSERT_EQ(view->entered.get_future().wait_for(std::chrono::seconds(10)),
                  std::future_status::ready);
        for (int i = 1; i <= 5; i++) display().MovePointer(BPoint(100 + i, 200));
        // Waits for the display alone: the window cannot become idle until release is set, but the
        // moves must be in its queue by then.
        ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
        view->release.set_value();
        ASSERT_TRUE(wait_until_idle({window}));
    }
};

TEST_F(EventTest, PressesGoToTheViewUnderThePointerInItsCoordinates) {
    BWindow* window = MakeWindow("press", BRect(100, 100, 199, 199));
    auto* left = new InputView(BRect(0, 0, 49, 99), "left");
    auto* right = new InputView(BRect(50, 0, 99, 99), "right");
    window->AddChild(left);
    window->AddChild(right);
    ShowAndSettle(window);

    // Screen (160, 130) is (60, 30) in the window, and the right view starts at x 50, so it sees
    // (10, 30).
    display().MovePointer(BPoint(160, 130));
    display().PressButtons(B_SECONDARY_MOUSE_BUTTON);
    // A second button pressed while the first is held is a press of its own, but letting both go
    // together gives a single MouseUp.
    display().PressButtons(B_PRIMARY_MOUSE_BUTTON);
    display().ReleaseButtons(B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(wait_until_idle({window}));

    read_locked(window, [&] {
        EXPECT_TRUE(left->downs.empty());
        EXPECT_EQ(right->downs, (std::vector<BPoint>{BPoint(10, 30), BPoint(10, 30)}));
        EXPECT_EQ(right->downButtons, int32(B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON));
        EXPECT_EQ(right->ups, (std::vector<BPoint>{BPoint(10, 30)}));
    });
    Quit(window);
}

TEST_F(EventTest, TransitCodesFollowThePointerAcrossViews) {
    BWindow* window = MakeWindow("transit", BRect(0, 0, 99, 99));
    auto* view = new InputView(BRect(10, 10, 19, 19), "target");
    window->AddChild(view);
    ShowAndSettle(window);

    // Waiting after each step keeps the moves apart. (5, 5) misses the view, which has no event
    // mask and so records nothing; (30, 30) misses it too but is reported as the exit, at (20,
    // 20).
    for (BPoint p : {BPoint(5, 5), BPoint(12, 12), BPoint(14, 14), BPoint(30, 30)}) {
        display().MovePointer(p);
        ASSERT_TRUE(wait_until_idle({window}));
    }
    EXPECT_EQ(read_locked(view, [&] { return view->moves; }),
              (std::vector<Move>{{BPoint(2, 2), B_ENTERED_VIEW},
                                 {BPoint(4, 4), B_INSIDE_VIEW},
                                 {BPoint(20, 20), B_EXITED_VIEW}}));
    Quit(window);
}

TEST_F(EventTest, PointerEventsMaskDeliversMovesAnywhereOnTheScreen) {
    BWindow* window = MakeWindow("watcher", BRect(100, 100, 149, 149));
    auto* view = new InputView(BRect(0, 0, 49, 49), "watch");
    view->SetEventMask(B_POINTER_EVENTS);
    window->AddChild(view);
    BWindow* other = MakeWindow("other", BRect(400, 400, 499, 499));
    ShowAndSettle(window);
    ShowAndSettle(other);

    display().MovePointer(BPoint(10, 20));  // over the desktop
    ASSERT_TRUE(wait_until_idle({window}));
    display().MovePointer(BPoint(450, 450));  // over another window
    ASSERT_TRUE(wait_until_idle({window}));
    display().MovePointer(BPoint(110, 120));  // into its own bounds
    ASSERT_TRUE(wait_until_idle({window}));

    // Places outside the window still come in the view's coordinates: screen (10, 20) less (100,
    // 100) is (-90, -80). The move into the view counts as entering, even though earlier moves
    // were delivered too.
    EXPECT_EQ(read_locked(view, [&] { return view->moves; }),
              (std::vector<Move>{{BPoint(-90, -80), B_OUTSIDE_VIEW},
                                 {BPoint(350, 350), B_OUTSIDE_VIEW},
                                 {BPoint(10, 20), B_ENTERED_VIEW}}));
    Quit(window);
    Quit(other);
}

TEST_F(EventTest, NoPointerHistoryKeepsOnlyTheLatestPendingMove) {
    BWindow* window = MakeWindow("latest", BRect(0, 0, 49, 49));
    auto* view = new InputView(BRect(0, 0, 49, 49), "latest");
    view->SetEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    window->AddChild(view);
    ShowAndSettle(window);

    PileUpMoves(window, view);

    // The pointer's x went from 101 to 105 while the thread was busy; the four earlier moves were
    // dropped in favour of the last.
    EXPECT_EQ(read_locked(view, [&] { return view->moves; }),
              (std::vector<Move>{{BPoint(105, 200), B_OUTSIDE_VIEW}}));
    Quit(window);
}

TEST_F(EventTest, AFullHistoryWithoutTheOption) {
    BWindow* window = MakeWindow("history", BRect(0, 0, 49, 49));
    auto* view = new InputView(BRect(0, 0, 49, 49), "history");
    view->SetEventMask(B_POINTER_EVENTS);
    window->AddChild(view);
    ShowAndSettle(window);
    PileUpMoves(window, view);
    EXPECT_EQ(read_locked(window, [&] { return view->moves.size(); }), 5u);
    Quit(window);
}

TEST_F(EventTest, MovingTheWindowUnderARestingPointerSendsAFreshMove) {
    BWindow* window = MakeWindow("mover", BRect(0, 0, 49, 49));
    auto* view = new InputView(BRect(0, 0, 49, 49), "mover");
    view->SetEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    window->AddChild(view);
    ShowAndSettle(window);
    display().MovePointer(BPoint(500, 400));
    ASSERT_TRUE(wait_until_idle({window}));
    // Held over both calls so that the window's thread cannot record a move between clearing the
    // list and moving the window.
    window->Lock();
    view->moves.clear();
    window->MoveTo(300, 350);  // the pointer does not move
    window->Unlock();
    ASSERT_TRUE(wait_until_idle({window}));

    const std::vector<Move> moves = read_locked(view, [&] { return view->moves; });
    ASSERT_FALSE(moves.empty());
    // The pointer is still at (500, 400); less the window's (300, 350) that is (200, 50). The test
    // looks at the last move because it leaves open how many arrive.
    EXPECT_EQ(moves.back().where, BPoint(200, 50));
    window->Lock();
    view->moves.clear();
    window->MoveTo(300, 350);  // no move, no event
    window->Unlock();
    ASSERT_TRUE(wait_until_idle({window}));
    EXPECT_TRUE(read_locked(window, [&] { return view->moves.empty(); }));
    Quit(window);
}

// Keeps its window 20 pixels right of and below the pointer, as the tools do. With `hold` set,
// its next pointer move waits inside the hook until the test lets it go.
class FollowerView : public InputView {
public:
    using InputView::InputView;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override {
        InputView::MouseMoved(where, transit, drag);
        // exchange reads and clears hold in one step, so one move waits and later ones pass; a
        // second set_value on the promise would throw.
        if (hold.exchange(false)) {
            entered.set_value();
            (void)release.get_future().wait_for(std::chrono::seconds(10));
        }
        // The fresh event that follows this move has the same screen place and so leads to the
        // same target. Moving the window to where it already is sends nothing, so the chain ends
        // there.
        Window()->MoveTo(ConvertToScreen(where) + BPoint(20, 20));
    }
    std::atomic<bool> hold{false};
};

// The fresh pointer event after a move made in a pointer hook comes from the event being
// handled; a later move already queued is never replaced by it, so the window ends up beside
// the pointer's latest place.
TEST_F(EventTest, AViewThatFollowsThePointerEndsBesideItsLatestPlace) {
    BWindow* window = MakeWindow("follower", BRect(0, 0, 49, 49));
    auto* view = new FollowerView(BRect(0, 0, 49, 49), "follower");
    view->SetEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    window->AddChild(view);
    ShowAndSettle(window);
    display().MovePointer(BPoint(500, 400));
    ASSERT_TRUE(wait_for(
        [&] {
            return read_locked(window, [&] { return window->Frame().LeftTop(); }) ==
                   BPoint(520, 420);
        },
        {window}));
    // The window can be in place while the fresh event is still queued. That event must be handled
    // before hold is set, or it would be the one to wait.
    ASSERT_TRUE(wait_until_idle({window}));
    window->Lock();
    view->moves.clear();
    view->hold = true;
    window->Unlock();

    display().MovePointer(BPoint(600, 450));
    ASSERT_EQ(view->entered.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    display().MovePointer(BPoint(700, 500));  // queued while the first move is handled
    ASSERT_TRUE(display().WaitUntilIdle(10 * 1000 * 1000));
    view->release.set_value();
    ASSERT_TRUE(wait_until_idle({window}));

    read_locked(window, [&] {
        EXPECT_EQ(window->Frame().LeftTop(), BPoint(720, 520));
        // The window starts at (520, 420), so pointer (600, 450) is (80, 30) and moves it to (620,
        // 470). The queued (700, 500) is then (80, 30) again and moves it to (720, 520). The fresh
        // event after that is (-20, -20) and changes nothing. Had the first move's fresh event
        // replaced the queued one, the second entry would be (-20, -20).
        EXPECT_EQ(view->moves, (std::vector<Move>{{BPoint(80, 30), B_OUTSIDE_VIEW},
                                                  {BPoint(80, 30), B_OUTSIDE_VIEW},
                                                  {BPoint(-20, -20), B_OUTSIDE_VIEW}}));
    });
    Quit(window);
}

TEST_F(EventTest, KeysGoToTheFocusViewAndTabMovesTheFocus) {
    BWindow* window = MakeWindow("keys", BRect(0, 0, 99, 99));
    auto* first = new InputView(BRect(0, 0, 9, 9), "first", B_NAVIGABLE);
    auto* plain = new InputView(BRect(20, 0, 29, 9), "plain");
    auto* second = new InputView(BRect(40, 0, 49, 9), "second", B_NAVIGABLE);
    window->AddChild(first);
    window->AddChild(plain);
    window->AddChild(second);
    ShowAndSettle(window);
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "keys"; }));

    display().TypeKey("\t");  // no focus yet: the first navigable view
    display().TypeKey("a");
    display().TypeKey("\t");
    display().TypeKey("b");
    // The modifier stays down until it is cleared, so Shift has to be released before 'c' is
    // typed.
    display().SetModifiers(B_SHIFT_KEY);
    display().TypeKey("\t");  // back to the first
    display().SetModifiers(0);
    display().TypeKey("c");
    ASSERT_TRUE(wait_until_idle({window}));

    read_locked(window, [&] {
        // No tab characters here: Tab moves the focus and does not reach KeyDown. The focus goes
        // first, second, first, which puts 'a' and 'c' in one view and 'b' in the other.
        EXPECT_EQ(first->keys, "ac");
        EXPECT_EQ(second->keys, "b");
        EXPECT_EQ(plain->keys, "");
        EXPECT_EQ(window->CurrentFocus(), first);
    });
    Quit(window);
}

}  // namespace
