// The logo view: the lens arithmetic worked out by hand, and the view itself in a window on the
// headless display, driven by its own timer, with its pixels read from the window's back buffer
// while the window is locked (so no frame is drawn in between).
#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "app/logoview.h"
#include "kit/interface/window.h"
#include "tests/app/app_fixtures.h"
#include "tests/support/headless.h"

namespace {

using app_testing::describe;
using app_testing::kCleared;
using app_testing::read_locked;
using app_testing::same_rgb;
using testing_support::wait_for;

// --- The lens, one frame at a time.

struct LensCase {
    const char* what;
    BRect bounds;
    BRect lens;
    float dx, dy;
    int32 frame;
    BRect movedLens;
    float nextDx, nextDy;
    float shrink;  // how far the source lies inside the moved lens on each side
};

// |sin(n degrees)| with 3.14159: 0 at n = 0, 1.0f at 90, 0.49999961f at 30 (2.4999981f five
// times over, where the full pi would give 2.5), 2.65e-6 at 180.
const LensCase kLensCases[] = {
    {"first frame, nothing near an edge", BRect(0, 0, 200, 100), BRect(0, 0, 60, 60), 1, 1, 0,
     BRect(1, 1, 61, 61), 1, 1, 0},
    {"steps are kept between bounces", BRect(0, 0, 200, 100), BRect(10, 10, 70, 70), -3, 2, 90,
     BRect(7, 12, 67, 72), -3, 2, 10},
    {"right and bottom crossed at full speed", BRect(0, 0, 100, 80), BRect(40, 20, 100, 80), 1, 1,
     90, BRect(41, 21, 101, 81), -5, -5, 10},
    {"left and top crossed at a third of the way", BRect(0, 0, 100, 80), BRect(0, 0, 60, 60), -1,
     -1, 30, BRect(-1, -1, 59, 59), 2.4999981f, 2.4999981f, 4.9999962f},
    {"a slow pulse still bounces by a whole pixel", BRect(0, 0, 100, 80), BRect(40, 10, 100, 70), 1,
     1, 180, BRect(41, 11, 101, 71), -1, 1, 2.6535898e-05f},
    {"an edge landing on the border does not bounce", BRect(0, 0, 100, 80), BRect(39, 19, 99, 79),
     1, 1, 0, BRect(40, 20, 100, 80), 1, 1, 0},
    {"a lens wider than the view: left and top win", BRect(0, 0, 40, 30), BRect(0, 0, 60, 60), -1,
     -1, 90, BRect(-1, -1, 59, 59), 5, 5, 10},
};

TEST(LogoLensTest, MovesBouncesAndShrinksTheSource) {
    for (const LensCase& c : kLensCases) {
        SCOPED_TRACE(c.what);
        const LogoLensFrame next = logo_lens_frame(c.bounds, c.lens, c.dx, c.dy, c.frame);
        EXPECT_EQ(next.lens, c.movedLens);
        EXPECT_FLOAT_EQ(next.dx, c.nextDx);
        EXPECT_FLOAT_EQ(next.dy, c.nextDy);
        EXPECT_FLOAT_EQ(next.source.left, c.movedLens.left + c.shrink);
        EXPECT_FLOAT_EQ(next.source.top, c.movedLens.top + c.shrink);
        EXPECT_FLOAT_EQ(next.source.right, c.movedLens.right - c.shrink);
        EXPECT_FLOAT_EQ(next.source.bottom, c.movedLens.bottom - c.shrink);
    }
}

// --- The view in a window.

// The picture: one colour whose red lies above the cleared grey's and whose green below it, so
// that blending toward it from the grey settles one below it in red (the average rounds down) and
// on it in green.
constexpr rgb_color kPicture = {200, 40, 119, 255};
constexpr rgb_color kSettled = {199, 40, 119, 255};
constexpr rgb_color kGreyWithPicture = {159, 78, 119, 255};  // one blend of the two

class LogoViewTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        app_testing::write_logo(folder.Path(), 24, 16, kPicture);
    }
    void TearDown() override {
        if (window) {
            window->Lock();
            window->Quit();
        }
    }

    // A window holding only the logo view, shown.
    void Open(const BPath& from, BRect frame = BRect(0, 0, 100, 100)) {
        window = new BWindow(BRect(100, 100, 300, 260), "logo", B_TITLED_WINDOW, 0);
        view = new LogoView(from, frame);
        window->AddChild(view);
        window->Show();
        ASSERT_TRUE(testing_support::wait_until_shown("logo"));
    }

    int32 Frames() {
        return read_locked(window, [&] { return view->FrameCount(); });
    }
    bool WaitForFrames(int32 count) {
        return wait_for([&] { return Frames() >= count; }, {window});
    }

    // The colours of the view's pixels in `area` (view coordinates), with the window locked.
    std::set<std::string> ColorsIn(BRect area) {
        std::set<std::string> colors;
        const BBitmap* pixels = window->_BackBuffer();
        const BPoint origin = view->Frame().LeftTop();
        for (int32 y = int32(area.top); y <= int32(area.bottom); y++)
            for (int32 x = int32(area.left); x <= int32(area.right); x++)
                colors.insert(describe(pixels->PixelAt(int32(origin.x) + x, int32(origin.y) + y)));
        return colors;
    }

    app_testing::ScratchFolder folder;
    BWindow* window = nullptr;
    LogoView* view = nullptr;
};

TEST_F(LogoViewTest, TakesThePicturesSizeAndShowsItStill) {
    Open(BPath(folder.Path().c_str()));
    EXPECT_EQ(read_locked(window, [&] { return view->Frame(); }), BRect(0, 0, 23, 15));
    ASSERT_TRUE(WaitForFrames(1));
    read_locked(window, [&] {
        EXPECT_FALSE(view->IsAnimating());
        EXPECT_EQ(ColorsIn(view->Bounds()), std::set<std::string>{describe(kPicture)});
        return 0;
    });
}

TEST_F(LogoViewTest, FramesBlendOverAClearedViewAndTheLensGoesOnAfterARestart) {
    Open(BPath(folder.Path().c_str()));
    // Wider than the picture, as the launcher's layout makes it.
    read_locked(window, [&] {
        view->ResizeTo(39, 15);
        view->StartAnimation(1000);
        return 0;
    });
    ASSERT_TRUE(WaitForFrames(12));

    BRect lens;
    BPoint step;
    read_locked(window, [&] {
        // The lens went exactly one step for each frame drawn.
        const int32 frames = view->FrameCount();
        LogoLensFrame expected{BRect(0, 0, 60, 60), BRect(), 1, 1};
        for (int32 n = 0; n < frames; n++)
            expected = logo_lens_frame(view->Bounds(), expected.lens, expected.dx, expected.dy, n);
        EXPECT_EQ(view->LensRect(), expected.lens) << frames << " frames";
        EXPECT_EQ(view->LensStep(), BPoint(expected.dx, expected.dy)) << frames << " frames";
        // Every frame blends the picture once or twice (the lens), so the grey of the first frame
        // has settled into the picture's colour; right of the picture each frame clears again.
        EXPECT_EQ(ColorsIn(BRect(0, 0, 23, 15)), std::set<std::string>{describe(kSettled)});
        for (const std::string& color : ColorsIn(BRect(24, 0, 39, 15)))
            EXPECT_TRUE(color == describe(kCleared) || color == describe(kGreyWithPicture))
                << color;

        // A second start changes nothing.
        view->StartAnimation(24);
        EXPECT_EQ(view->FrameCount(), frames);
        EXPECT_TRUE(view->IsAnimating());

        view->StopAnimation();
        EXPECT_FALSE(view->IsAnimating());
        EXPECT_EQ(view->FrameCount(), 0);
        lens = view->LensRect();
        step = view->LensStep();
        view->Invalidate();
        return 0;
    });
    ASSERT_TRUE(WaitForFrames(1));
    read_locked(window, [&] {
        // Still: the plain picture, copied; the lens stays where it stopped.
        EXPECT_EQ(ColorsIn(BRect(0, 0, 23, 15)), std::set<std::string>{describe(kPicture)});
        EXPECT_EQ(view->LensRect(), lens);
        view->StartAnimation(1000);
        return 0;
    });
    ASSERT_TRUE(WaitForFrames(12));
    read_locked(window, [&] {
        // Only a new clear brings the picture's red below its own again.
        EXPECT_EQ(ColorsIn(BRect(0, 0, 23, 15)), std::set<std::string>{describe(kSettled)});
        const int32 frames = view->FrameCount();
        LogoLensFrame expected{lens, BRect(), step.x, step.y};
        for (int32 n = 0; n < frames; n++)
            expected = logo_lens_frame(view->Bounds(), expected.lens, expected.dx, expected.dy, n);
        EXPECT_EQ(view->LensRect(), expected.lens);
        view->StopAnimation();
        return 0;
    });
}

TEST_F(LogoViewTest, WithoutAPictureKeepsItsSizeAndClearsOnTheFirstFrame) {
    app_testing::ScratchFolder empty;
    Open(BPath(empty.Path().c_str()), BRect(0, 0, 30, 20));
    read_locked(window, [&] {
        EXPECT_EQ(view->Frame(), BRect(0, 0, 30, 20));
        view->StartAnimation(1000);
        return 0;
    });
    ASSERT_TRUE(WaitForFrames(2));
    read_locked(window, [&] {
        EXPECT_EQ(ColorsIn(view->Bounds()), std::set<std::string>{describe(kCleared)});
        view->StopAnimation();
        return 0;
    });
}

}  // namespace
