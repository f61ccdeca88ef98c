// BWindow on the headless display: showing, focus, geometry, closing and quitting, through the
// real event path.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/app/message_filter.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"
#include "tests/support/views.h"

using testing_support::count_pixels;
using testing_support::HeadlessTest;
using testing_support::read_locked;
using testing_support::wait_for;
using testing_support::wait_until_idle;
using testing_support::wait_until_shown;

namespace {

// Records the hooks the kit calls; read it with the window locked.
class RecordingWindow : public BWindow {
public:
    // The default frame is 200 by 100 pixels, edges included; the expected numbers in the geometry
    // test are worked out from it.
    RecordingWindow(const char* title, BRect frame = BRect(100, 100, 299, 199),
                    window_feel feel = B_NORMAL_WINDOW_FEEL, uint32 flags = 0)
        : BWindow(frame, title, B_TITLED_WINDOW_LOOK, feel, flags) {}

    // Keeps every call in order, so a test can compare the whole history and notice a repeated or
    // missing one.
    void WindowActivated(bool active) override { activations.push_back(active); }
    void FrameMoved(BPoint where) override { moves.push_back(where); }
    // A size is stored as a point, width in x and height in y, each one less than the number of
    // pixels.
    void FrameResized(float width, float height) override { sizes.push_back({width, height}); }
    // Only counts, so a zoom leaves the window's frame as it was.
    void Zoom(BPoint, float, float) override { zooms++; }
    // The answer decides whether a close request goes through. With allowQuit false the window
    // stays open and the request is still counted.
    bool QuitRequested() override {
        quitRequests++;
        return allowQuit;
    }

    std::vector<bool> activations;
    std::vector<BPoint> moves;
    std::vector<BPoint> sizes;
    int zooms = 0;
    int quitRequests = 0;
    bool allowQuit = true;
};

// Counts its own destruction, so that a test can tell its window deleted it.
class CountedView : public BView {
public:
    // The counter must outlive the view, so a test that keeps it on the stack has to see the view
    // deleted before it returns.
    CountedView(std::atomic<int>* deleted)
        : BView(BRect(0, 0, 10, 10), "counted", B_FOLLOW_NONE, 0), fDeleted(deleted) {}
    // This can run on the window's thread while the test reads the counter, hence the atomic.
    ~CountedView() override { (*fDeleted)++; }

private:
    std::atomic<int>* fDeleted;
};

// Fills itself with `color`, which the test sets with the window locked. Its view colour is
// transparent: nothing but its Draw paints the window.
class FilledView : public BView {
public:
    // Following all sides keeps the view as large as the window, so Bounds() in Draw covers the
    // new area after a resize.
    explicit FilledView(BRect frame) : BView(frame, "filled", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
        SetViewColor(B_TRANSPARENT_COLOR);
    }
    void Draw(BRect) override {
        SetHighColor(color);
        FillRect(Bounds());
    }
    rgb_color color = {200, 30, 30, 255};
};

class WindowTest : public HeadlessTest {};

TEST_F(WindowTest, ShowAndHideAreCountedAndReachTheDisplay) {
    auto* window = new RecordingWindow("counted");
    EXPECT_TRUE(window->IsHidden());  // new windows are hidden, and their loop waits
    window->Show();                   // also starts the loop
    ASSERT_TRUE(wait_until_shown("counted"));

    window->Lock();
    // The hides add up to two. The Show below brings the count to one, and the Show after the wait
    // brings it to zero.
    window->Hide();
    window->Hide();
    EXPECT_TRUE(window->IsHidden());
    window->Show();
    EXPECT_TRUE(window->IsHidden());  // two hides need two shows
    window->Unlock();
    ASSERT_TRUE(wait_until_shown("counted", false));

    window->Lock();
    window->Show();
    EXPECT_FALSE(window->IsHidden());
    // Quit needs the lock held and deletes the window, so no Unlock follows.
    window->Quit();
}

TEST_F(WindowTest, AnotherThreadLocksAroundIsHiddenShowAndActivate) {
    auto* window = new RecordingWindow("remote");
    // Run starts the loop without showing the window and gives up the lock the constructor took.
    // Until then the other thread could not get the lock.
    window->Run();
    bool wasHidden = false;
    std::thread other([&] {
        // A failed assertion leaves only this lambda. wasHidden then stays false, so the check
        // after the join fails as well.
        ASSERT_TRUE(window->Lock());
        wasHidden = window->IsHidden();
        if (wasHidden) window->Show();
        window->Activate(true);
        window->Unlock();
    });
    // After the join, wasHidden can be read without a lock or an atomic.
    other.join();
    EXPECT_TRUE(wasHidden);
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "remote"; }));
    // The display knows the active window before the window's own thread has handled the news, so
    // the two are waited for separately.
    EXPECT_TRUE(wait_for([&] { return read_locked(window, [&] { return window->IsActive(); }); },
                         {window}));
    window->Lock();
    window->Quit();
}

TEST_F(WindowTest, ClickingTheDesktopDeactivatesAndClickingAWindowActivates) {
    // The frames lie apart, so (50, 50) hits only this window and (700, 700) hits neither.
    auto* first = new RecordingWindow("first", BRect(10, 10, 109, 109));
    auto* second = new RecordingWindow("second", BRect(300, 10, 399, 109));
    first->Show();
    second->Show();  // shown last: active
    // Each change of focus is awaited before the next click; otherwise the recorded histories
    // could differ from run to run.
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "second"; }));

    display().Click(BPoint(50, 50));  // on the first window
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "first"; }));
    display().Click(BPoint(700, 700));  // the desktop
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle().IsEmpty(); }));
    // The display has already changed by now, but the windows may still have activation messages
    // queued.
    ASSERT_TRUE(wait_until_idle({first, second}));

    first->Lock();
    // Active when shown, inactive when the second window is shown, active on the click, inactive
    // on the desktop click. The second window sees only its showing and the click on the first.
    EXPECT_EQ(first->activations, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(first->IsActive());
    first->Quit();
    second->Lock();
    EXPECT_EQ(second->activations, (std::vector<bool>{true, false}));
    second->Quit();
}

TEST_F(WindowTest, MinimizeHidesFromTheScreenAndActivateBringsItBack) {
    auto* window = new RecordingWindow("minimized");
    window->Show();
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "minimized"; }));
    window->Lock();
    window->Minimize(true);
    EXPECT_TRUE(window->IsMinimized());
    EXPECT_FALSE(window->IsHidden());  // minimized is not hidden
    window->Unlock();
    // No other window is open, so minimizing the active one leaves no active title.
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle().IsEmpty(); }));
    kit::HeadlessDisplay::WindowInfo info;
    // The display still lists a minimized window, unlike one that has quit.
    ASSERT_TRUE(display().FindWindow("minimized", &info));
    EXPECT_TRUE(info.minimized);

    window->Lock();
    // Activate undoes the minimizing at once, under the same lock; the focus arrives later and is
    // polled for.
    window->Activate(true);
    EXPECT_FALSE(window->IsMinimized());
    window->Unlock();
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "minimized"; }));
    EXPECT_TRUE(wait_for([&] { return read_locked(window, [&] { return window->IsActive(); }); },
                         {window}));
    window->Lock();
    window->Quit();
}

TEST_F(WindowTest, AvoidFocusWindowsLeaveTheFocusWhereItWas) {
    auto* normal = new RecordingWindow("normal", BRect(10, 10, 109, 109));
    auto* avoiding = new RecordingWindow("avoiding", BRect(300, 10, 399, 109), B_NORMAL_WINDOW_FEEL,
                                         B_AVOID_FOCUS);
    normal->Show();
    avoiding->Show();
    // Showing the window and clicking inside it are both occasions to take the focus, and neither
    // may.
    display().Click(BPoint(350, 50));
    // A title that should stay the same cannot be waited for, so the test waits for both windows
    // to finish and then looks.
    ASSERT_TRUE(wait_until_idle({normal, avoiding}));
    EXPECT_EQ(display().ActiveWindowTitle(), "normal");
    normal->Lock();
    normal->Quit();
    avoiding->Lock();
    avoiding->Quit();
}

// A window asleep for hours keeps no back buffer; shown again, it makes one of its size then
// and draws all of it, also what changed while it was hidden.
TEST_F(WindowTest, AHiddenWindowHoldsNoBackBufferAndDrawsWholeWhenShownAgain) {
    // 100..159 by 100..139 is 60 by 40 pixels, the size expected in the first comparison.
    auto* window = new BWindow(BRect(100, 100, 159, 139), "sleeper", B_NO_BORDER_WINDOW_LOOK,
                               B_NORMAL_WINDOW_FEEL, 0);
    auto* view = new FilledView(window->Bounds());
    window->AddChild(view);
    EXPECT_EQ(window->_BackBuffer(), nullptr);  // never shown yet
    window->Show();
    const rgb_color red = {200, 30, 30, 255}, blue = {20, 40, 220, 255};
    // True only if every pixel has the colour and the size matches, 60 * 40 = 2400 pixels at
    // first. With no picture yet it is false, so it can be polled.
    auto filled_with = [&](rgb_color color, int width, int height) {
        std::unique_ptr<BBitmap> pixels = display().WindowPixels("sleeper");
        return pixels && pixels->Width() == width && pixels->Height() == height &&
               count_pixels(*pixels, pixels->Bounds(), color) == width * height;
    };
    ASSERT_TRUE(wait_for([&] { return filled_with(red, 60, 40); }, {window}));

    window->Lock();
    ASSERT_NE(window->_BackBuffer(), nullptr);
    window->Hide();
    EXPECT_EQ(window->_BackBuffer(), nullptr);
    // Colour, invalidation and size all change while there is no buffer to draw into, so only the
    // drawing after the next Show can bring them to the screen.
    view->color = blue;
    view->Invalidate();
    window->ResizeTo(79, 49);
    EXPECT_EQ(window->_BackBuffer(), nullptr);  // a resize while hidden makes none either
    window->Unlock();
    ASSERT_TRUE(wait_until_shown("sleeper", false));

    window->Lock();
    window->Show();
    // The buffer must exist as soon as Show returns. It belongs to the window, so the pointer is
    // used only until the unlock; the content is drawn later and polled for.
    const BBitmap* buffer = window->_BackBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->Width(), 80);
    EXPECT_EQ(buffer->Height(), 50);
    window->Unlock();
    // All 80 * 50 = 4000 pixels must be blue, so leftover red or an unpainted strip along the new
    // edges fails.
    EXPECT_TRUE(wait_for([&] { return filled_with(blue, 80, 50); }, {window}));
    window->Lock();
    window->Quit();
}

TEST_F(WindowTest, MovesAndResizesAreAppliedAtOnceAndConfirmedByTheDisplay) {
    auto* window = new RecordingWindow("geometry");
    window->Show();
    window->Lock();
    window->MoveTo(40.4f, 60.6f);  // made whole
    // The spans grow from 199 and 99 to 249 and 109. With the corner at (40, 61), the far corner
    // is (40 + 249, 61 + 109) = (289, 170).
    window->ResizeBy(50, 10);
    EXPECT_EQ(window->Frame(), BRect(40, 61, 289, 170));
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 249, 109));
    window->Unlock();
    ASSERT_TRUE(wait_until_idle({window}));

    kit::HeadlessDisplay::WindowInfo info;
    ASSERT_TRUE(display().FindWindow("geometry", &info));
    EXPECT_EQ(info.frame, BRect(40, 61, 289, 170));
    window->Lock();
    // One entry each: the display's confirmation of a frame the window already has must not call
    // the hooks again.
    EXPECT_EQ(window->moves, (std::vector<BPoint>{BPoint(40, 61)}));
    EXPECT_EQ(window->sizes, (std::vector<BPoint>{BPoint(249, 109)}));
    window->Quit();
}

TEST_F(WindowTest, ModalWindowBlocksPressesOnNormalWindows) {
    struct PressView : BView {
        PressView() : BView(BRect(0, 0, 99, 99), "press", B_FOLLOW_ALL_SIDES, 0) {}
        void MouseDown(BPoint) override { presses++; }
        int presses = 0;
    };
    auto* normal = new RecordingWindow("normal", BRect(10, 10, 109, 109));
    auto* view = new PressView;
    normal->AddChild(view);
    // The modal window does not cover the normal one, so its feel alone can keep the press from
    // arriving.
    auto* modal = new RecordingWindow("modal", BRect(300, 300, 399, 399), B_MODAL_APP_WINDOW_FEEL);
    normal->Show();
    modal->Show();
    ASSERT_TRUE(wait_until_shown("modal"));

    display().Click(BPoint(50, 50));
    ASSERT_TRUE(wait_until_idle({normal, modal}));
    EXPECT_EQ(read_locked(normal, [&] { return view->presses; }), 0);
    EXPECT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "modal"; }));

    // A hidden modal window stops blocking, so the same click now gets through and the count goes
    // from 0 to 1.
    modal->Lock();
    modal->Hide();
    modal->Unlock();
    display().Click(BPoint(50, 50));
    ASSERT_TRUE(wait_until_idle({normal, modal}));
    EXPECT_EQ(read_locked(normal, [&] { return view->presses; }), 1);
    normal->Lock();
    normal->Quit();
    modal->Lock();
    modal->Quit();
}

TEST_F(WindowTest, ZoomPassesTheCommonFiltersFirst) {
    struct SkipZoom : BMessageFilter {
        // The filter is set up for B_ZOOM alone, so `seen` counts no other messages.
        SkipZoom() : BMessageFilter(B_ZOOM) {}
        filter_result Filter(BMessage*, BHandler**) override {
            seen++;
            return B_SKIP_MESSAGE;
        }
        int seen = 0;
    };
    auto* window = new RecordingWindow("zoom");
    // The loop is enough here: posted messages are handled without showing the window.
    window->Run();
    window->PostMessage(B_ZOOM);
    ASSERT_TRUE(wait_until_idle({window}));
    EXPECT_EQ(read_locked(window, [&] { return window->zooms; }), 1);

    auto* filter = new SkipZoom;
    window->Lock();
    window->AddCommonFilter(filter);
    window->Unlock();
    window->PostMessage(B_ZOOM);
    ASSERT_TRUE(wait_until_idle({window}));
    window->Lock();
    // Still 1 from the first, unfiltered zoom. The filter now belongs to the window, so `seen`
    // must be read before Quit.
    EXPECT_EQ(window->zooms, 1);
    EXPECT_EQ(filter->seen, 1);
    window->Quit();
}

TEST_F(WindowTest, CloseAsksQuitRequestedAndQuitDeletesTheViews) {
    std::atomic<int> deleted{0};
    auto* window = new RecordingWindow("closing");
    window->AddChild(new CountedView(&deleted));
    // Set without the lock, which is fine only because the loop has not started yet.
    window->allowQuit = false;
    window->Show();
    ASSERT_TRUE(wait_until_shown("closing"));

    display().RequestClose("closing");
    ASSERT_TRUE(wait_until_idle({window}));
    EXPECT_EQ(read_locked(window, [&] { return window->quitRequests; }), 1);
    // A refused close has to leave the window and its views alive.
    EXPECT_EQ(deleted.load(), 0);

    window->Lock();
    window->allowQuit = true;
    window->Unlock();
    display().RequestClose("closing");
    // From the second request on, the window may be deleted at any moment, so the test watches its
    // own counter and no longer touches the window.
    ASSERT_TRUE(wait_for([&] { return deleted.load() == 1; }));
    // The views go first; the display hears of the window's end just after, on its thread.
    EXPECT_TRUE(wait_for([&] { return !display().FindWindow("closing", nullptr); }));
}

TEST_F(WindowTest, QuitFromAnotherThreadWhileHoldingTheLock) {
    std::atomic<int> deleted{0};
    auto* window = new RecordingWindow("quitter");
    window->AddChild(new CountedView(&deleted));
    window->Show();
    ASSERT_TRUE(wait_until_shown("quitter"));
    std::thread other([&] {
        window->Lock();
        // Called from outside the window's thread, Quit returns only when the window is gone. That
        // is why the checks after the join need no waiting.
        window->Quit();
    });
    other.join();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_FALSE(display().FindWindow("quitter", nullptr));
}

}  // namespace
