// The magnifier through the real event path on the headless display: the pointer moved with the
// display's control surface, the focus taken away by clicks on the desktop, and the window's
// place and pixels read back from the display. The desktop tells each pixel's coordinates, so
// the magnified image shows which screen pixels were read.
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "kit/app/message_filter.h"
#include "magnifier/magnifier.h"
#include "tests/support/tool_test.h"

using kit::pixel_of;

namespace {

using testing_support::coordinate_color;
using testing_support::coordinate_of;
using testing_support::make_desktop;
using testing_support::save_picture;
using testing_support::screen_area;
using testing_support::ToolTest;
using testing_support::wait_for;
using testing_support::wait_until_shown;

// The screen pixels shown along one line of the window's inside (the frame left out).
struct Line {
    int32 first;  // the first and last screen column (or row) shown
    int32 last;
    int32 distinct;  // how many different ones
    bool ordered;    // never going back
    int32 other;     // the row (or column) they all come from, -1 when they differ
    bool operator==(const Line& o) const {
        return first == o.first && last == o.last && distinct == o.distinct &&
               ordered == o.ordered && other == o.other;
    }
};

std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "{" << l.first << ".." << l.last << ", " << l.distinct << " distinct, "
               << (l.ordered ? "ordered" : "unordered") << ", from " << l.other << "}";
}

class MagnifierTest : public ToolTest<MagnifyWindow> {
protected:
    MagnifierTest() : ToolTest("Magnifier", MSG_MAGNIFIER_CLOSED) {}

    void SetUp() override {
        ToolTest::SetUp();
        display().SetDesktop(*make_desktop(display(), coordinate_color));
    }

    // With the window locked.
    MagnifyView* View() { return static_cast<MagnifyView*>(tool->FindView("MagnifyView")); }
    BRect Capture() {
        return Locked([&] { return View()->CaptureRect(); });
    }
    float CaptureWidth() { return Capture().Width(); }

    void SetLevel(double level) { SendSetting(MSG_SET_MAGNIFICATION, "mag_level", level); }
    void SetWindowSize(BRect size) { SendSetting(MSG_SET_WINDOW_SIZE, "mag_window", size); }
    void SetClickToQuit(bool on) { SendSetting(MSG_SET_CLICK_TO_QUIT, "mag_click_to_quit", on); }

    // Moves the pointer and waits until the window stands at `windowAt`.
    testing::AssertionResult Follow(BPoint pointer, BPoint windowAt) {
        display().MovePointer(pointer);
        if (WindowAt(windowAt) && testing_support::wait_until_idle({tool}))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "pointer " << pointer.x << "," << pointer.y << ": window at " << Info().frame.left
               << "," << Info().frame.top;
    }

    // The screen pixel shown at (x, y) of the window.
    BPoint Shown(int32 x, int32 y) {
        std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
        return pixels ? coordinate_of(pixels->PixelAt(x, y)) : BPoint(-1, -1);
    }
    // The window's middle row (across) or middle column, inside the frame.
    Line Middle(bool across) {
        std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
        if (!pixels) return {};
        int32 length = across ? pixels->Width() : pixels->Height();
        int32 middle = (across ? pixels->Height() : pixels->Width()) / 2;
        std::vector<int32> shown;
        std::set<int32> others;
        for (int32 i = 1; i < length - 1; i++) {
            BPoint p =
                coordinate_of(across ? pixels->PixelAt(i, middle) : pixels->PixelAt(middle, i));
            shown.push_back(int32(across ? p.x : p.y));
            others.insert(int32(across ? p.y : p.x));
        }
        Line line;
        line.first = shown.front();
        line.last = shown.back();
        line.distinct = int32(std::set<int32>(shown.begin(), shown.end()).size());
        line.ordered = std::is_sorted(shown.begin(), shown.end());
        line.other = others.size() == 1 ? *others.begin() : -1;
        return line;
    }
};

// The capture rectangle is the view's bounds over the level, centred on the pointer, and its
// pixels fill the whole view, in order, each as a block. Level 3 leaves fractional edges, which
// cover 34 pixels; the first level is sent before the view exists, so that the view is made
// with it.
TEST_F(MagnifierTest, LevelSetsTheCaptureAndItsPixelsFillTheView) {
    struct Case {
        double level;
        BRect capture;
        int32 pixels;  // screen pixels across (and down)
    };
    const Case cases[] = {
        {5, BRect(390, 290, 410, 310), 21},
        {2, BRect(375, 275, 425, 325), 51},
        {3, BRect(383.3333f, 283.3333f, 416.6667f, 316.6667f), 34},
        {10, BRect(395, 295, 405, 305), 11},
    };
    const BPoint pointer(400, 300);
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        SetLevel(c.level);
        if (first) {
            Wake();
            ASSERT_TRUE(Follow(pointer, BPoint(420, 320)));
            first = false;
        }
        const int32 left = pixel_of(c.capture.left);
        const int32 top = pixel_of(c.capture.top);
        const Line across = {left, left + c.pixels - 1, c.pixels, true, 300};
        const Line down = {top, top + c.pixels - 1, c.pixels, true, 400};
        // The new level shows at the next refresh; the pointer stays where it is.
        EXPECT_TRUE(
            wait_for([&] { return Middle(true) == across && Middle(false) == down; }, {tool}))
            << Middle(true) << " " << Middle(false);
        BRect capture = Capture();
        EXPECT_NEAR(capture.left, c.capture.left, 1e-3);
        EXPECT_NEAR(capture.top, c.capture.top, 1e-3);
        EXPECT_NEAR(capture.right, c.capture.right, 1e-3);
        EXPECT_NEAR(capture.bottom, c.capture.bottom, 1e-3);
        EXPECT_EQ(Shown(50, 50), pointer) << "the pointer's pixel in the middle";
        EXPECT_DOUBLE_EQ(Locked([&] { return View()->GetMagnification(); }), c.level);
    }
}

// Levels no settings window offers: none may ask for an unusable or oversized capture.
TEST_F(MagnifierTest, LevelsOfZeroOrBelowShowTheScreenUnmagnifiedAndTinyOnesAtMostTheScreen) {
    struct Case {
        double level;
        BRect capture;
    };
    const Case cases[] = {
        {0, BRect(350, 250, 450, 350)},
        {-2, BRect(350, 250, 450, 350)},
        {std::numeric_limits<double>::quiet_NaN(), BRect(350, 250, 450, 350)},
        {1e-9, BRect(0, 0, 1279, 1023)},
    };
    Wake();
    ASSERT_TRUE(Follow(BPoint(400, 300), BPoint(420, 320)));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level);
        SetLevel(c.level);
        EXPECT_TRUE(wait_for([&] { return Capture() == c.capture; }, {tool}))
            << Capture().left << "," << Capture().top << "," << Capture().right << ","
            << Capture().bottom;
    }
    // The whole screen, shrunk into the view.
    EXPECT_TRUE(wait_for(
        [&] {
            Line across = Middle(true);
            return across.ordered && across.first < 20 && across.last > 1250;
        },
        {tool}))
        << Middle(true);
}

// The capture stays on the screen; the window stands 20 pixels right of and below the pointer,
// and flips to the other side of it, on each axis alone, where it would pass the screen.
TEST_F(MagnifierTest, CaptureStaysOnTheScreenAndTheWindowFlipsAtTheRightAndBottomEdges) {
    struct Case {
        BPoint pointer;
        BPoint window;
        BRect capture;
    };
    const Case cases[] = {
        {BPoint(600, 400), BPoint(620, 420), BRect(590, 390, 610, 410)},
        {BPoint(0, 0), BPoint(20, 20), BRect(0, 0, 20, 20)},
        {BPoint(1159, 500), BPoint(1179, 520), BRect(1149, 490, 1169, 510)},  // just fits
        {BPoint(1160, 500), BPoint(1040, 520), BRect(1150, 490, 1170, 510)},  // flips left
        {BPoint(500, 903), BPoint(520, 923), BRect(490, 893, 510, 913)},
        {BPoint(500, 904), BPoint(520, 784), BRect(490, 894, 510, 914)},  // flips up
        {BPoint(1279, 1023), BPoint(1159, 903), BRect(1259, 1003, 1279, 1023)},
    };
    SetLevel(5);
    Wake();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.pointer.x << "," << c.pointer.y);
        ASSERT_TRUE(Follow(c.pointer, c.window));
        EXPECT_EQ(Capture(), c.capture);
    }
    // At the corner the pointer's pixel is at the image's bottom-right, not in its middle.
    EXPECT_TRUE(wait_for([&] { return Shown(99, 99) == BPoint(1279, 1023); }, {tool}));
    ASSERT_TRUE(Follow(BPoint(0, 0), BPoint(20, 20)));
    EXPECT_TRUE(wait_for([&] { return Shown(1, 1) == BPoint(0, 0); }, {tool}));
}

// While shift is held the followed position keeps to the horizontal or vertical line through
// where shift was first seen, whichever the pointer has moved less along (a tie: horizontal).
// The window and the capture follow the snapped position, not the pointer.
TEST_F(MagnifierTest, ShiftLocksTheFollowedPositionToAnAxisThroughTheAnchor) {
    SetLevel(5);
    Wake();
    // The pointer rests where shift goes down, so the first event that sees shift sees it here.
    auto pressShiftAt = [&](BPoint anchor) {
        ASSERT_TRUE(Follow(anchor, anchor + BPoint(20, 20)));
        display().SetModifiers(B_SHIFT_KEY);
        ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
        BMessage refresh(MSG_UPDATE_MAGNIFIER);
        ASSERT_EQ(tool->PostMessage(&refresh, Locked([&] { return View(); })), B_OK);
        Settle();
    };
    struct Case {
        BPoint pointer;
        BPoint followed;
    };
    const Case cases[] = {
        {BPoint(130, 110), BPoint(130, 100)},  // moved more across: horizontal line
        {BPoint(105, 140), BPoint(100, 140)},  // moved more down: vertical line
        {BPoint(120, 120), BPoint(120, 100)},  // a tie: horizontal
        {BPoint(100, 100), BPoint(100, 100)},
    };
    pressShiftAt(BPoint(100, 100));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.pointer.x << "," << c.pointer.y);
        ASSERT_TRUE(Follow(c.pointer, c.followed + BPoint(20, 20)));
        EXPECT_EQ(Capture(), BRect(c.followed.x - 10, c.followed.y - 10, c.followed.x + 10,
                                   c.followed.y + 10));
    }

    // Released, the pointer is followed again; pressed again, the anchor is the new place.
    display().SetModifiers(0);
    ASSERT_TRUE(Follow(BPoint(200, 230), BPoint(220, 250)));
    pressShiftAt(BPoint(200, 200));
    ASSERT_TRUE(Follow(BPoint(230, 210), BPoint(250, 220)));
}

// A refresh reads the screen again under a resting pointer, and the window stays put: after it
// moved, the kit's fresh pointer event brought the view's stored position up to date, so the
// refreshes never convert a stale position with the window's new place.
TEST_F(MagnifierTest, RefreshesShowNewScreenContentAndKeepTheWindowStillUnderARestingPointer) {
    class RefreshRecorder : public BMessageFilter {
    public:
        RefreshRecorder() : BMessageFilter(MSG_UPDATE_MAGNIFIER) {}
        filter_result Filter(BMessage*, BHandler**) override {
            places.push_back(static_cast<BWindow*>(Looper())->Frame().LeftTop());
            return B_DISPATCH_MESSAGE;
        }
        std::vector<BPoint> places;  // where the window stood at each refresh
    };
    SetLevel(5);
    Wake();
    ASSERT_TRUE(Follow(BPoint(400, 300), BPoint(420, 320)));
    auto* recorder = new RefreshRecorder;
    Locked([&] {
        tool->AddCommonFilter(recorder);
        return 0;
    });

    const rgb_color fresh = make_color(250, 10, 130);
    display().SetDesktopColor(fresh);
    EXPECT_TRUE(wait_for(
        [&] {
            std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
            return pixels && pixels->PixelAt(50, 50) == fresh;
        },
        {tool}));

    ASSERT_TRUE(
        wait_for([&] { return Locked([&] { return recorder->places.size(); }) >= 10; }, {tool}));
    std::vector<BPoint> places = Locked([&] { return recorder->places; });
    for (const BPoint& place : places) EXPECT_EQ(place, BPoint(420, 320));
    EXPECT_EQ(Info().frame.LeftTop(), BPoint(420, 320));
}

// A refresh handled after the window moved but before the fresh pointer event of that move
// means the place where the pointer was last seen, not that place carried along with the window.
TEST_F(MagnifierTest, ARefreshBeforeTheFreshPointerEventKeepsThePointersPlace) {
    SetLevel(5);
    Wake();
    ASSERT_TRUE(Follow(BPoint(400, 300), BPoint(420, 320)));
    const BPoint stood = Locked([&] {
        tool->MoveTo(BPoint(600, 500));  // the fresh event this posts waits for the lock
        BMessage refresh(MSG_UPDATE_MAGNIFIER);
        View()->MessageReceived(&refresh);
        return tool->Frame().LeftTop();
    });
    EXPECT_EQ(stood, BPoint(420, 320));
}

// Waking and sleeping: the first wake places the window beside a pointer that never moved; a
// wake after a sleep follows a pointer that moved while the window was hidden; a second wake
// changes nothing (one sleep hides the window again); every sleep is reported, even one of a
// sleeping window; asleep, the view reads nothing.
TEST_F(MagnifierTest, WakesBesideTheRestingPointerAndReportsEverySleep) {
    SetLevel(5);
    display().MovePointer(BPoint(300, 200));
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    Wake();
    EXPECT_TRUE(WindowAt(BPoint(320, 220)));
    EXPECT_TRUE(Locked([&] { return View()->IsWatching(); }));

    Send(MSG_GO_AWAY);
    ASSERT_TRUE(wait_until_shown(fTitle, false));
    EXPECT_TRUE(ReportsReach(1));
    EXPECT_FALSE(Locked([&] { return View()->IsWatching(); }));

    display().MovePointer(BPoint(600, 400));
    // Moved while the window is hidden: only the wake's own look at the pointer can see it.
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    Wake();
    EXPECT_TRUE(WindowAt(BPoint(620, 420)));
    EXPECT_EQ(CaptureWidth(), 20) << "the view and its capture size are kept";

    Send(MSG_WAKE_UP);
    Send(MSG_GO_AWAY);
    EXPECT_TRUE(wait_until_shown(fTitle, false)) << "a second wake must not need a second sleep";
    Send(MSG_GO_AWAY);
    EXPECT_TRUE(ReportsReach(3));
    Settle();
    EXPECT_EQ(Reports(), 3);
    EXPECT_EQ(fOwner.Others(), 0);
}

// Click to quit: off, a click elsewhere leaves the magnifier awake; a MSG_SET_CLICK_TO_QUIT
// (even one without its field) makes a shown window active again; on, the next click elsewhere
// puts it to sleep. Asleep, the setting is only stored.
TEST_F(MagnifierTest, ClickToQuitDecidesWhetherAClickElsewherePutsItToSleep) {
    SetLevel(5);
    Wake();
    ASSERT_TRUE(wait_for([&] { return Info().active; }, {tool}));

    display().Click(BPoint(700, 500));
    Settle();
    EXPECT_TRUE(Info().shown);
    EXPECT_FALSE(Info().active);

    Send(MSG_SET_CLICK_TO_QUIT);
    EXPECT_TRUE(wait_for([&] { return Info().active; }, {tool}));
    display().Click(BPoint(300, 500));
    Settle();
    EXPECT_TRUE(Info().shown) << "a message without its field leaves click to quit off";
    EXPECT_EQ(Reports(), 0);

    SetClickToQuit(true);
    EXPECT_TRUE(wait_for([&] { return Info().active; }, {tool}));
    display().Click(BPoint(500, 700));
    EXPECT_TRUE(wait_until_shown(fTitle, false));
    EXPECT_TRUE(ReportsReach(1));

    SetClickToQuit(false);
    Settle();
    EXPECT_FALSE(Info().shown);
    EXPECT_FALSE(Info().active);
    EXPECT_EQ(Reports(), 1);
}

// The window takes the rectangle's width and height (not its place), and the capture follows
// the new bounds, asleep or awake. Messages without their field, or with a field of another
// type or no size, change nothing.
TEST_F(MagnifierTest, WindowSizeMessagesResizeAndTheCaptureFollows) {
    SetLevel(5);
    Wake();
    ASSERT_TRUE(Follow(BPoint(400, 300), BPoint(420, 320)));

    struct Case {
        BRect size;
        float width;    // of the window's frame
        float capture;  // width of the capture at level 5
    };
    const Case cases[] = {
        {BRect(10, 10, 40, 40), 30, 6},
        {BRect(0, 0, 30, 30), 30, 6},
        {BRect(0, 0, 200, 200), 200, 40},
        {BRect(0, 0, 1e7f, 1e7f), 1279, 255.8f},  // no larger than the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.size.Width());
        SetWindowSize(c.size);
        EXPECT_TRUE(wait_for([&] { return Info().frame.Width() == c.width; }, {tool}))
            << Info().frame.Width();
        EXPECT_NEAR(CaptureWidth(), c.capture, 1e-3);
    }
    SetWindowSize(BRect(0, 0, 30, 30));
    EXPECT_TRUE(wait_for(
        [&] {
            std::unique_ptr<BBitmap> pixels = display().WindowPixels(fTitle);
            return pixels && pixels->Width() == 31 && pixels->Height() == 31;
        },
        {tool}));

    BMessage noField(MSG_SET_WINDOW_SIZE);
    BMessage wrongType(MSG_SET_WINDOW_SIZE);
    wrongType.AddInt32("mag_window", 50);
    BMessage noSize(MSG_SET_WINDOW_SIZE);
    noSize.AddRect("mag_window", BRect(0, 0, std::nanf(""), 50));
    BMessage noLevel(MSG_SET_MAGNIFICATION);
    BMessage floatLevel(MSG_SET_MAGNIFICATION);
    floatLevel.AddFloat("mag_level", 2.0f);
    for (BMessage* message : {&noField, &wrongType, &noSize, &noLevel, &floatLevel}) {
        Send(message);
        Settle();
        EXPECT_EQ(Info().frame.Width(), 30);
        EXPECT_EQ(Info().frame.Height(), 30);
        EXPECT_EQ(CaptureWidth(), 6);
        EXPECT_EQ(Locked([&] { return View()->GetMagnification(); }), 5.0);
    }

    Send(MSG_GO_AWAY);
    ASSERT_TRUE(wait_until_shown(fTitle, false));
    SetWindowSize(BRect(0, 0, 60, 60));
    Settle();
    EXPECT_EQ(CaptureWidth(), 12) << "resized while asleep";
}

// A resize that keeps the capture's pixels (201 and 202 pixels wide at level 3 both read 68 by
// 68) under a resting pointer: the resize draws the new, still empty bitmap, so the next read
// must draw again although it brings the very pixels shown before the resize.
TEST_F(MagnifierTest, AResizeThatKeepsTheCapturesPixelsShowsTheScreenAgain) {
    SetLevel(3);
    SetWindowSize(BRect(0, 0, 200, 200));
    Wake();
    ASSERT_TRUE(Follow(BPoint(400, 300), BPoint(420, 320)));
    auto showsPointer = [&] {
        BPoint middle = Shown(101, 101);
        return std::abs(middle.x - 400) <= 2 && std::abs(middle.y - 300) <= 2;
    };
    ASSERT_TRUE(wait_for(showsPointer, {tool}));

    SetWindowSize(BRect(0, 0, 201, 201));
    ASSERT_TRUE(wait_for([&] { return Info().frame.Width() == 201; }, {tool}));
    EXPECT_TRUE(wait_for(showsPointer, {tool})) << Shown(101, 101).x << "," << Shown(101, 101).y;
}

// What a person sees: the magnifier at level 5 over a checkered desktop, in a sunken frame (dark
// left and top, light bottom and right), the 21 by 21 pixels around the pointer stretched over
// its 101 by 101 pixels. The picture is left in the build folder's "screenshots".
TEST_F(MagnifierTest, ScreenshotShowsTheStretchedCaptureInItsFrame) {
    using testing_support::picture_color;
    display().SetDesktop(*make_desktop(display(), picture_color));
    SetLevel(5);
    Wake();
    ASSERT_TRUE(Follow(BPoint(300, 200), BPoint(320, 220)));
    const rgb_color dark = make_color(64, 64, 64);
    const rgb_color light = make_color(200, 200, 200);
    // Window pixels and the screen pixels they show.
    const struct {
        int32 x, y;
        BPoint shows;
    } stretched[] = {
        {1, 1, BPoint(290, 190)},  {50, 50, BPoint(300, 200)}, {99, 99, BPoint(310, 210)},
        {5, 50, BPoint(291, 200)}, {50, 8, BPoint(300, 191)},  {97, 3, BPoint(310, 190)},
    };
    std::unique_ptr<BBitmap> pixels;
    ASSERT_TRUE(wait_for(
        [&] {
            pixels = display().WindowPixels(fTitle);
            return pixels && pixels->PixelAt(50, 50) == picture_color(300, 200);
        },
        {tool}));
    for (BPoint edge : {BPoint(0, 0), BPoint(0, 50), BPoint(0, 99), BPoint(50, 0), BPoint(99, 0)})
        EXPECT_EQ(pixels->PixelAt(int32(edge.x), int32(edge.y)), dark) << edge.x << "," << edge.y;
    for (BPoint edge :
         {BPoint(100, 0), BPoint(100, 50), BPoint(100, 100), BPoint(0, 100), BPoint(50, 100)})
        EXPECT_EQ(pixels->PixelAt(int32(edge.x), int32(edge.y)), light) << edge.x << "," << edge.y;
    for (const auto& s : stretched) {
        EXPECT_EQ(pixels->PixelAt(s.x, s.y), picture_color(int32(s.shows.x), int32(s.shows.y)))
            << s.x << "," << s.y;
    }

    std::unique_ptr<BBitmap> picture = screen_area(display(), {250, 150, 449, 349});
    ASSERT_NE(picture, nullptr);
    save_picture(*picture, "magnifier.png");
}

}  // namespace
