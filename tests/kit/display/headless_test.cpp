// The headless display as a screen: compositing and screen reads, stacking layers, the tray,
// pop-ups, screenshots and the clipboard.
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "kit/app/app_defs.h"
#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"
#include "kit/display/headless/headless_display.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/screen.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/translation/png_codec.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"

using kit::ClipboardBackend;
using kit::PngCodec;

using testing_support::HeadlessTest;
using testing_support::read_locked;
using testing_support::wait_for;
using testing_support::wait_until_idle;
using testing_support::wait_until_shown;

namespace {

constexpr rgb_color kRed = {255, 0, 0, 255};
constexpr rgb_color kGreen = {0, 255, 0, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// A window filled with one colour.
BWindow* colour_window(const char* title, BRect frame, rgb_color colour,
                       window_feel feel = B_NORMAL_WINDOW_FEEL,
                       kit::NativeWindowKind kind = kit::NativeWindowKind::kNormal) {
    // The window is returned unshown. The caller shows it and later hands it to quit().
    auto* window =
        new BWindow(frame, title, B_NO_BORDER_WINDOW_LOOK, feel, 0, B_CURRENT_WORKSPACE, kind);
    // The view covers the whole window and has no drawing code: its view colour alone paints the
    // area.
    auto* view = new BView(window->Bounds(), "fill", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    view->SetViewColor(colour);
    window->AddChild(view);
    return window;
}

// Quit() needs the window locked and destroys it, so no Unlock() follows and the pointer must not
// be used afterwards.
void quit(BWindow* window) {
    window->Lock();
    window->Quit();
}

class HeadlessDisplayTest : public HeadlessTest {
protected:
    // Reads one pixel through the public BScreen call. BRect edges are inclusive, so a rectangle
    // with equal edges covers exactly one pixel. The check is an EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value.
    rgb_color ScreenPixel(int32 x, int32 y) {
        BBitmap one(BRect(0, 0, 0, 0), B_RGB32);
        BScreen screen;
        BRect at = BRect(float(x), float(y), float(x), float(y));
        EXPECT_EQ(screen.ReadBitmap(&one, false, &at), B_OK);
        return one.PixelAt(0, 0);
    }
};

TEST_F(HeadlessDisplayTest, ScreenReadsCompositeTheDesktopAndTheShownWindows) {
    // The image is just 10 by 10, much smaller than the screen, so that the desktop colour stays
    // visible beyond it.
    BBitmap desktop(BRect(0, 0, 9, 9), B_RGB32);
    auto* bits = static_cast<uint8*>(desktop.Bits());
    for (int32 i = 0; i < desktop.BitsLength(); i += 4) {  // blue, green, red, alpha
        bits[i] = 60;
        bits[i + 1] = 43;
        bits[i + 2] = 26;
    }
    display().SetDesktop(desktop);
    BWindow* window = colour_window("over", BRect(5, 5, 14, 14), kRed);
    window->Show();
    // The window draws in its own thread, so its pixels are polled for rather than read straight
    // after Show().
    ASSERT_TRUE(wait_for([&] { return ScreenPixel(5, 5) == kRed; }, {window}));

    // (4, 4) lies one pixel outside the window's corner but inside the image, while (20, 20) lies
    // outside both. (14, 14) is the window's last pixel, as its edges are inclusive.
    EXPECT_EQ(ScreenPixel(4, 4), (rgb_color{26, 43, 60, 255}));          // the desktop image
    EXPECT_EQ(ScreenPixel(20, 20), (rgb_color{0x33, 0x66, 0x99, 255}));  // the colour beyond it
    EXPECT_EQ(ScreenPixel(14, 14), kRed);

    window->Lock();
    window->Hide();
    // The lock is released before waiting, so that the window's thread is not held up.
    window->Unlock();
    ASSERT_TRUE(wait_until_shown("over", false));
    EXPECT_EQ(ScreenPixel(5, 5), (rgb_color{26, 43, 60, 255}));
    quit(window);
}

TEST_F(HeadlessDisplayTest, OffScreenAndFractionalRectanglesAreDefined) {
    display().SetDesktopColor(kGreen);
    BScreen screen;
    const BRect frame = screen.Frame();
    EXPECT_EQ(frame, BRect(0, 0, 1279, 1023));

    // Pixels left of or above the screen read as black. An area starting at x = -2 has columns -2
    // and -1 off the screen, hence 2 black columns.
    struct Case {
        BRect area;
        int32 blackColumns;  // at the left of the 4x4 result
        int32 blackRows;     // at the top
    } cases[] = {
        {BRect(-2, 0, 1, 3), 2, 0},
        {BRect(0, -1, 3, 2), 0, 1},
        {BRect(0.4f, 0.4f, 3.4f, 3.4f), 0, 0},    // rounds to (0, 0, 3, 3)
        {BRect(-1.6f, -0.6f, 1.4f, 2.4f), 2, 1},  // (-2, -1, 1, 2)
    };
    for (const Case& c : cases) {
        BBitmap result(BRect(0, 0, 4, 4), B_RGB32);  // one column and row more than read
        // The fill marks pixels that the read must leave alone: column 4 and row 4 lie outside the
        // 4x4 area and have to keep 0x7f.
        std::memset(result.Bits(), 0x7f, size_t(result.BitsLength()));
        BRect area = c.area;
        ASSERT_EQ(screen.ReadBitmap(&result, false, &area), B_OK);
        for (int32 y = 0; y < 5; y++) {
            for (int32 x = 0; x < 5; x++) {
                // The untouched margin is tested first, because it lies outside the area read
                // whatever the black counts say. Its alpha is expected as 255 although memset
                // wrote 0x7f there too, since B_RGB32 carries no meaningful alpha.
                rgb_color expected = (x == 4 || y == 4) ? rgb_color{0x7f, 0x7f, 0x7f, 255}
                                     : (x < c.blackColumns || y < c.blackRows) ? kBlack
                                                                               : kGreen;
                EXPECT_EQ(result.PixelAt(x, y), expected) << x << "," << y;
            }
        }
    }
    // An area wholly off the screen is still a successful read, all black, whereas one whose right
    // is less than its left is refused.
    BBitmap far(BRect(0, 0, 1, 1), B_RGB32);
    BRect beyond(5000, 5000, 5001, 5001);
    ASSERT_EQ(screen.ReadBitmap(&far, false, &beyond), B_OK);
    EXPECT_EQ(far.PixelAt(1, 1), kBlack);
    BRect invalid(3, 3, 2, 2);
    EXPECT_EQ(screen.ReadBitmap(&far, false, &invalid), B_BAD_VALUE);
}

TEST_F(HeadlessDisplayTest, FloatingWindowsStayAboveNormalOnes) {
    BWindow* floating =
        colour_window("floating", BRect(0, 0, 9, 9), kRed, B_FLOATING_ALL_WINDOW_FEEL);
    BWindow* normal = colour_window("normal", BRect(5, 5, 14, 14), kGreen);
    floating->Show();
    normal->Show();  // later and active, yet below
    // (12, 12) belongs to the normal window alone, so this wait proves that it is on screen. Only
    // then does red at (7, 7), where the two overlap, say something about stacking.
    ASSERT_TRUE(wait_for([&] { return ScreenPixel(12, 12) == kGreen; }, {floating, normal}));
    ASSERT_TRUE(wait_for([&] { return ScreenPixel(7, 7) == kRed; }, {floating, normal}));
    EXPECT_EQ(display().ActiveWindowTitle(), "normal");
    quit(floating);
    quit(normal);
}

TEST_F(HeadlessDisplayTest, TrayPlacesDockedWindowsInARowAndPassesClicksOn) {
    // MouseDown runs in the window's thread, so the test reads the recorded points under the lock.
    struct ClickView : BView {
        ClickView() : BView(BRect(0, 0, 15, 14), "icon", B_FOLLOW_NONE, 0) {}
        void MouseDown(BPoint where) override { clicks.push_back(where); }
        std::vector<BPoint> clicks;
    };
    auto* first =
        new BWindow(BRect(0, 0, 15, 14), "tray1", B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
    auto* second =
        new BWindow(BRect(0, 0, 15, 14), "tray2", B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
    auto* view = new ClickView;
    second->AddChild(view);
    // The two arguments differ on purpose: the window docked with true returns when the tray does,
    // the one docked with false stays hidden.
    ASSERT_EQ(first->_DockInTray(true), B_OK);
    ASSERT_EQ(second->_DockInTray(false), B_OK);
    first->Show();
    second->Show();
    const BRect tray = display().TrayFrame();
    const float left = tray.left + kit::HeadlessDisplay::kTrayPadding;
    const float top = tray.top + kit::HeadlessDisplay::kTrayPadding;
    auto leftTop = [](BWindow* window) {
        return read_locked(window, [&] { return window->Frame().LeftTop(); });
    };
    ASSERT_TRUE(wait_for(
        [&] {
            // A frame from 0 to 15 is 16 pixels wide, and 2 pixels separate neighbours, so the
            // second window starts 18 to the right of the first.
            return leftTop(first) == BPoint(left, top) &&
                   leftTop(second) == BPoint(left + 16 + 2, top);
        },
        {first, second}));

    // With the second window at left + 18, this press lands at (3, 4) in its view.
    display().Click(BPoint(left + 18 + 3, top + 4));
    ASSERT_TRUE(wait_until_idle({second}));
    EXPECT_EQ(read_locked(view, [&] { return view->clicks; }), (std::vector<BPoint>{BPoint(3, 4)}));
    EXPECT_TRUE(display().ActiveWindowTitle().IsEmpty());  // the tray takes no focus

    // The tray goes away and comes back: only the window that asked comes back with it.
    display().SetTrayAvailable(false);
    ASSERT_TRUE(wait_until_shown("tray1", false));
    // The second window must itself know that it is hidden, beyond what the display reports.
    EXPECT_TRUE(wait_for([&] { return read_locked(second, [&] { return second->IsHidden(); }); },
                         {second}));
    display().SetTrayAvailable(true);
    ASSERT_TRUE(wait_for(
        [&] {
            // FindWindow fills the structure, so it has to come first in each chain of conditions.
            // The second window must still be found, although neither docked nor shown.
            kit::HeadlessDisplay::WindowInfo one, two;
            return display().FindWindow("tray1", &one) && one.docked && one.shown &&
                   display().FindWindow("tray2", &two) && !two.docked && !two.shown;
        },
        {first, second}));
    quit(first);
    quit(second);
}

TEST_F(HeadlessDisplayTest, PopUpHoldsThePointerAndTakesNoFocus) {
    struct PopUpView : BView {
        // As a menu does, to hear of presses outside it (which close it).
        PopUpView() : BView(BRect(0, 0, 49, 49), "menu", B_FOLLOW_NONE, 0) {
            SetEventMask(B_POINTER_EVENTS);
        }
        void MouseDown(BPoint where) override { downs.push_back(where); }
        std::vector<BPoint> downs;
    };
    BWindow* owner = colour_window("owner", BRect(0, 0, 99, 99), kGreen);
    auto* popup =
        new BWindow(BRect(200, 200, 249, 249), "popup", B_NO_BORDER_WINDOW_LOOK,
                    B_NORMAL_WINDOW_FEEL, 0, B_CURRENT_WORKSPACE, kit::NativeWindowKind::kPopup);
    auto* view = new PopUpView;
    popup->AddChild(view);
    owner->Show();
    // The owner has to be active before the pop-up appears. Otherwise the later check could not
    // tell that the pop-up left the focus where it was.
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "owner"; }));
    popup->Show();
    ASSERT_TRUE(wait_until_shown("popup"));

    display().Click(BPoint(10, 10));  // on the owner, outside the pop-up
    ASSERT_TRUE(wait_until_idle({owner, popup}));
    // The press arrives in the pop-up's own coordinates, negative because it lies up and to the
    // left: 10 - 200 = -190. A single entry also shows that it was delivered once.
    EXPECT_EQ(read_locked(view, [&] { return view->downs; }),
              (std::vector<BPoint>{BPoint(-190, -190)}));
    EXPECT_EQ(display().ActiveWindowTitle(), "owner");
    quit(popup);
    quit(owner);
}

TEST_F(HeadlessDisplayTest, ScreenshotIsSavedAsPng) {
    display().SetDesktopColor(kGreen);
    BWindow* window = colour_window("shot", BRect(10, 10, 19, 19), kRed);
    window->Show();
    // The screenshot holds what the screen shows at that moment, so the window must have been
    // drawn first.
    ASSERT_TRUE(wait_for([&] { return ScreenPixel(10, 10) == kRed; }, {window}));

    // The process's own name: copies of this test may run at once.
    std::string path =
        testing::TempDir() + "/headless_screenshot_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(display().SaveScreenshot(path.c_str()), B_OK);
    std::unique_ptr<BBitmap> decoded = PngCodec::DecodeFile(path.c_str());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->Bounds(), BRect(0, 0, 1279, 1023));
    // The window covers 10 to 19, so (15, 15) is inside it and (9, 9) is just off its corner.
    EXPECT_EQ(decoded->PixelAt(15, 15), kRed);
    EXPECT_EQ(decoded->PixelAt(9, 9), kGreen);
    std::remove(path.c_str());
    quit(window);
}

TEST_F(HeadlessDisplayTest, ClipboardBackendsShareOneStoreUntilReset) {
    std::unique_ptr<ClipboardBackend> writer = display().CreateClipboardBackend();
    std::unique_ptr<ClipboardBackend> reader = display().CreateClipboardBackend();
    BMessage data;
    // Six bytes are stored without a terminating zero, which is why the text is rebuilt below from
    // its pointer and length.
    data.AddData("text/plain", B_MIME_TYPE, "1a2b3c", 6);
    ASSERT_EQ(writer->Store(data), B_OK);

    BMessage loaded;
    ASSERT_EQ(reader->Load(&loaded), B_OK);
    const void* text = nullptr;
    ssize_t length = 0;
    ASSERT_EQ(loaded.FindData("text/plain", B_MIME_TYPE, 0, &text, &length), B_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(text), size_t(length)), "1a2b3c");

    // The reader made before the reset must keep working and find an empty store. Since "loaded"
    // still holds the earlier text, Load() also has to clear what was in the message.
    display().Reset();
    ASSERT_EQ(reader->Load(&loaded), B_OK);
    EXPECT_TRUE(loaded.IsEmpty());
}

}  // namespace
