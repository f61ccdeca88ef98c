// The program on a 2x desktop: Xft.dpi 192 in the X resources (as `xrdb` sets them), read when
// the program opens its display. The screen's device pixels each tell where they stand (the root
// window's background), so the colour the eyedropper copies names the device pixel it read.
// And the program under a scale it cannot use: one too large for the screen is lowered until its
// windows fit, one that is no scale is 1x, each with one line.
#include <xcb/xcb.h>

#include <cstdio>
#include <fstream>

#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

// Red x mod 256, green y mod 256, blue x / 256 in the high nibble and y / 256 in the low one.
uint32_t coordinate_pixel(int x, int y) {
    return uint32_t(x & 0xff) << 16 | uint32_t(y & 0xff) << 8 | uint32_t((x >> 8) << 4 | (y >> 8));
}

std::string hex_of(uint32_t pixel) {
    char text[8];
    std::snprintf(text, sizeof text, "%06x", pixel & 0xffffff);
    return text;
}

// The root window's background set to the coordinate pattern; the connection stays open so that
// the picture stays for the length of the test.
class CoordinateBackground {
public:
    explicit CoordinateBackground(const std::string& display) {
        fConnection = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(fConnection)) return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
        const int width = screen->width_in_pixels, height = screen->height_in_pixels;
        const xcb_pixmap_t pixmap = xcb_generate_id(fConnection);
        xcb_create_pixmap(fConnection, screen->root_depth, pixmap, screen->root, uint16_t(width),
                          uint16_t(height));
        const xcb_gcontext_t gc = xcb_generate_id(fConnection);
        xcb_create_gc(fConnection, gc, pixmap, 0, nullptr);
        const int band = 16;
        std::vector<uint32_t> rows(size_t(width) * band);
        for (int top = 0; top < height; top += band) {
            const int count = std::min(band, height - top);
            for (int y = 0; y < count; ++y)
                for (int x = 0; x < width; ++x)
                    rows[size_t(y) * size_t(width) + size_t(x)] = coordinate_pixel(x, top + y);
            xcb_put_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width),
                          uint16_t(count), 0, int16_t(top), 0, screen->root_depth,
                          uint32_t(size_t(width) * size_t(count) * 4),
                          reinterpret_cast<const uint8_t*>(rows.data()));
        }
        xcb_change_window_attributes(fConnection, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(fConnection, 0, screen->root, 0, 0, 0, 0);
        xcb_free_gc(fConnection, gc);
        free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
    }
    ~CoordinateBackground() {
        if (fConnection) xcb_disconnect(fConnection);
    }

private:
    xcb_connection_t* fConnection = nullptr;
};

// Xft.dpi 192 in the session's X resources.
bool SetDpi(XSession& session, int dpi) {
    const std::string path = session.home() + "/Xresources";
    std::ofstream(path) << "Xft.dpi:\t" << dpi << "\n";
    return session.Run({"xrdb", "-merge", path}).status == 0;
}

// With the icon docked: the eyedropper woken from the tray, held over device pixel (x, y) and
// clicked there.
void PickWithTheEyedropper(XSession& session, int x, int y) {
    ASSERT_TRUE(ChooseFromMenu(session, {"Down", "Return"}));  // "Use Eyedropper"
    ASSERT_TRUE(ClickIcon(session));
    ASSERT_TRUE(Shown(session, "Eyedropper"));
    ASSERT_TRUE(session.MovePointer(x, y));
    // 17 logical pixels beside the logical pixel, in device pixels.
    ASSERT_TRUE(ShownAt(session, "Eyedropper", (x / 2 + 17) * 2, (y / 2 + 17) * 2));
    ASSERT_TRUE(session.Click());
    ASSERT_TRUE(Hidden(session, "Eyedropper"));
}

// The launcher has twice the pixels of its logical frame each way, and each of the four device
// pixels of one logical pixel is picked by its own colour.
TEST(ProgramAt2x, TheLauncherIsTwiceAsLargeAndEachDevicePixelIsPicked) {
    E2E_START_SESSION(session);
    ASSERT_TRUE(SetDpi(*session, 192));
    CoordinateBackground background(session->display());
    {
        ProgramUnderTest launcher(*session, {Spyglint()}, false, "launcher");
        ASSERT_TRUE(Shown(*session, "Spyglint")) << launcher.Output();
        XProbe& probe = session->probe();
        auto place = probe.Geometry(probe.FindWindowByName("Spyglint"));
        ASSERT_TRUE(place);
        EXPECT_EQ(place->width, 640);
        EXPECT_EQ(place->height, 358);
        ASSERT_TRUE(
            probe.SendToRoot(probe.FindWindowByName("Spyglint"), "_NET_CLOSE_WINDOW", {0, 2}));
        ASSERT_TRUE(launcher.Process().Wait(std::chrono::seconds(10)));
    }
    WithSettings(*session, [](SpyglintSettings& settings) {
        settings.SetEyedropperUseHex(true);
        settings.SetEyedropperClickToQuit(true);
    });
    ASSERT_EQ(RunSpyglint(*session, {"--deskbar"}).status, 0);
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; }));
    for (auto [x, y] : {std::pair{400, 300}, {401, 300}, {400, 301}, {401, 301}}) {
        SCOPED_TRACE(testing::Message() << "device pixel " << x << "," << y);
        ASSERT_NO_FATAL_FAILURE(PickWithTheEyedropper(*session, x, y));
        const std::string want = hex_of(coordinate_pixel(x, y));
        EXPECT_TRUE(WaitFor([&] { return Clipboard(*session) == want; }))
            << Clipboard(*session) << " for " << want;
    }
}

// The window of that title, shown, and the frame the window manager put around it wholly on the
// screen of `width` by `height` pixels.
testing::AssertionResult ShownWithin(XSession& session, const char* title, int width, int height) {
    XProbe& probe = session.probe();
    if (!Shown(session, title)) return testing::AssertionFailure() << title << " is not shown";
    const uint32_t window = probe.FindWindowByName(title);
    auto frame = probe.Geometry(probe.TopLevelOf(window));
    if (!frame) return testing::AssertionFailure() << title << " has no frame";
    if (frame->x < 0 || frame->y < 0 || frame->x + frame->width > width ||
        frame->y + frame->height > height)
        return testing::AssertionFailure()
               << title << "'s frame stands at " << frame->x << "," << frame->y << ", "
               << frame->width << "x" << frame->height << ", off the screen";
    return testing::AssertionSuccess();
}

void CloseLauncher(XSession& session, ProgramUnderTest& launcher) {
    XProbe& probe = session.probe();
    ASSERT_TRUE(probe.SendToRoot(probe.FindWindowByName("Spyglint"), "_NET_CLOSE_WINDOW", {0, 2}));
    ASSERT_TRUE(launcher.Process().Wait(std::chrono::seconds(10)));
}

// The launcher, started on a 1280 by 800 screen: it prints `line` once, and stands wholly on the
// screen, `width` by `height` pixels, at `place`. For ASSERT_NO_FATAL_FAILURE.
void LauncherShows(XSession& session, ProgramUnderTest& launcher, const std::string& line,
                   int width, int height, WindowGeometry* place) {
    EXPECT_TRUE(launcher.WaitForLine(line)) << launcher.Output();
    ASSERT_TRUE(ShownWithin(session, "Spyglint", 1280, 800)) << launcher.Output();
    XProbe& probe = session.probe();
    auto geometry = probe.Geometry(probe.FindWindowByName("Spyglint"));
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, width);
    EXPECT_EQ(geometry->height, height);
    EXPECT_EQ(launcher.CountLines(line), 1) << launcher.Output();
    *place = *geometry;
}

// SPYGLINT_SCALE=100 on a 1280 by 800 screen: 8x would make the launcher 2560 by 1432 pixels;
// the program draws at 2x, the largest at which its settings window (the tallest) fits too, and
// says so. Both windows stand wholly on the screen, and the launcher's "Add To Deskbar" works.
TEST(ProgramScale, AScaleTooLargeForTheScreenIsLoweredUntilTheWindowsFit) {
    E2E_START_SESSION(session, .width = 1280, .height = 800);
    const testing_support::ScopedEnv scale("SPYGLINT_SCALE", "100");
    ProgramUnderTest launcher(*session, {Spyglint()}, false, "launcher");
    WindowGeometry place;
    ASSERT_NO_FATAL_FAILURE(LauncherShows(
        *session, launcher,
        "spyglint: SPYGLINT_SCALE=100 is too large for the 1280x800 monitor; drawing at 2x", 640,
        358, &place));
    // The buttons' middles, logical (47, 17) and (153, 16) in the launcher.
    ASSERT_TRUE(session->ClickAt(place.x + 2 * 153, place.y + 2 * 16));
    EXPECT_TRUE(launcher.WaitForLine("Spyglint being put into Tray (persistant)..."))
        << launcher.Output();
    ASSERT_TRUE(session->ClickAt(place.x + 2 * 47, place.y + 2 * 17));
    EXPECT_TRUE(ShownWithin(*session, "Settings", 1280, 800)) << launcher.Output();
    ASSERT_NO_FATAL_FAILURE(CloseLauncher(*session, launcher));
}

// A value that reads as no scale is 1x, with one line naming it.
TEST(ProgramScale, AValueThatIsNoScaleIs1x) {
    E2E_START_SESSION(session, .width = 1280, .height = 800);
    const testing_support::ScopedEnv scale("SPYGLINT_SCALE", "garbage");
    ProgramUnderTest launcher(*session, {Spyglint()}, false, "launcher");
    WindowGeometry place;
    ASSERT_NO_FATAL_FAILURE(LauncherShows(
        *session, launcher, "spyglint: SPYGLINT_SCALE=garbage is not a scale; drawing at 1x", 320,
        179, &place));
    ASSERT_NO_FATAL_FAILURE(CloseLauncher(*session, launcher));
}

}  // namespace
}  // namespace e2e
