// The README's pictures, taken from a private X desktop with a wallpaper, a terminal (when
// xterm is installed), the panel and the program: the icon in the tray, the launcher, and both
// tools at work. Runs only when asked:
//
//   SPYGLINT_SCREENSHOTS=docs/screenshots build/default/tests/test_e2e_program
//   --gtest_filter='*Screenshots*'
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

uint32_t mix(uint32_t a, uint32_t b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [&](int shift) {
        const double va = (a >> shift) & 0xff, vb = (b >> shift) & 0xff;
        return uint32_t(std::lround(va + (vb - va) * t)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

constexpr double kHorizon = 0.64;

// Above the horizon (fy < kHorizon): a sky fading from deep blue to amber with a low sun, and
// two ranges of hills.
uint32_t landscape_pixel(double fx, double fy, double aspect) {
    const double far =
        kHorizon - 0.10 - 0.05 * std::sin(fx * 7.0 + 1.3) - 0.03 * std::sin(fx * 17.0);
    const double near =
        kHorizon - 0.03 - 0.06 * std::sin(fx * 4.0 + 4.0) - 0.02 * std::sin(fx * 23.0 + 2.0);
    if (fy > near) return mix(0x1d3b2f, 0x12261f, (fy - near) / (kHorizon - near));
    if (fy > far) return mix(0x3d5a6e, 0x2c4658, (fy - far) / (kHorizon - far));
    const uint32_t sky = mix(0x16244a, 0xe89a55, std::pow(std::max(fy, 0.0) / kHorizon, 1.6));
    const double dx = fx - 0.72, dy = (fy - 0.47) * aspect;
    const double sun = std::sqrt(dx * dx + dy * dy);
    if (sun < 0.035) return mix(0xffe9b0, 0xfff6dc, 1 - sun / 0.035);
    return mix(sky, 0xffc27a, 0.55 * std::exp(-sun * 9.0));
}

// An evening landscape above a lake that mirrors it, darker and rippled.
uint32_t wallpaper_pixel(int x, int y, int width, int height) {
    const double fx = double(x) / width, fy = double(y) / height, aspect = double(height) / width;
    if (fy < kHorizon) return landscape_pixel(fx, fy, aspect);
    const double ripple = 0.004 * std::sin(y * 0.9 + std::sin(x * 0.05) * 3.0);
    const double mirrored = std::min(kHorizon - (fy - kHorizon) * 1.4 + ripple, kHorizon - 1e-6);
    return mix(landscape_pixel(fx, mirrored, aspect), 0x0b1a2a,
               0.45 + 0.4 * (fy - kHorizon) / (1 - kHorizon));
}

// Sets the root window's background, as a desktop's wallpaper setter does; the connection stays
// open so that the picture stays for the length of the test.
class Wallpaper {
public:
    explicit Wallpaper(const std::string& display) {
        int screenNumber = 0;
        fConnection = xcb_connect(display.c_str(), &screenNumber);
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
                    rows[size_t(y) * size_t(width) + size_t(x)] =
                        wallpaper_pixel(x, top + y, width, height);
            xcb_put_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width),
                          uint16_t(count), 0, int16_t(top), 0, screen->root_depth,
                          uint32_t(size_t(width) * size_t(count) * 4),
                          reinterpret_cast<const uint8_t*>(rows.data()));
        }
        xcb_change_window_attributes(fConnection, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_clear_area(fConnection, 0, screen->root, 0, 0, 0, 0);
        xcb_free_gc(fConnection, gc);
        Sync();
    }
    ~Wallpaper() {
        if (fConnection) xcb_disconnect(fConnection);
    }

private:
    void Sync() {
        free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
    }

    xcb_connection_t* fConnection = nullptr;
};

int Differences(const RootImage& a, const RootImage& b) {
    int count = 0;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

int Colours(const RootImage& image) {
    std::vector<uint32_t> seen(image.pixels);
    std::sort(seen.begin(), seen.end());
    return int(std::unique(seen.begin(), seen.end()) - seen.begin());
}

TEST(ProgramScreenshots, ForTheReadme) {
    const char* folder = std::getenv("SPYGLINT_SCREENSHOTS");
    if (!folder || !*folder)
        GTEST_SKIP() << "pictures for the README: set SPYGLINT_SCREENSHOTS to a folder";
    E2E_START_SESSION(session);
    Wallpaper wallpaper(session->display());
    XProbe& probe = session->probe();
    auto save = [&](const RootImage& image, const char* name) {
        EXPECT_TRUE(image.WritePng(std::string(folder) + "/" + name)) << name;
    };

    // A terminal with something in it, for the tools to look at.
    std::optional<ChildProcess> terminal;
    if (!FindProgram("xterm").empty()) {
        const std::string listing = session->home() + "/listing.txt";
        std::ofstream(listing)
            << "$ spyglint --deskbar\nSpyglint being put into Tray (one shot)...\n$ ls ~/Pictures\n"
               "aurora.png   harbour.jpg   lake-evening.png\nmeadow.jpg   palette.gpl   "
               "sunrise.png\n$ ";
        terminal = session->Spawn(
            {"xterm", "-geometry", "64x14+90+330", "-fa", "DejaVu Sans Mono", "-fs", "11", "-bg",
             "#1e2430", "-fg", "#d8dee9", "-T", "Terminal", "-hold", "-e", "cat", listing},
            "xterm");
        ASSERT_TRUE(Shown(*session, "Terminal"));
    }

    // The launcher.
    {
        ProgramUnderTest launcher(*session, {Spyglint()}, false, "launcher");
        ASSERT_TRUE(Shown(*session, "Spyglint")) << launcher.Output();
        const uint32_t window = probe.FindWindowByName("Spyglint");
        ASSERT_TRUE(session->MovePointer(900, 700));
        auto place = probe.Geometry(window);
        ASSERT_TRUE(place);
        // The logo's lens has travelled for some 150 frames and left its trail.
        std::optional<RootImage> screen = probe.GrabRoot();
        ASSERT_TRUE(screen);
        int frames = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                std::optional<RootImage> next = probe.GrabRoot();
                if (next && Differences(*screen, *next) > 0) ++frames;
                screen = std::move(next);
                return screen && frames >= 150;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(5)));
        // The window manager's frame: a few pixels around, the title bar above.
        save(screen->Crop(place->x - 12, place->y - 36, place->width + 24, place->height + 48),
             "launcher.png");
        ASSERT_TRUE(probe.SendToRoot(window, "_NET_CLOSE_WINDOW", {0, 2}));
        ASSERT_TRUE(launcher.Process().Wait(std::chrono::seconds(10)));
    }

    // The icon in the panel, then the tools, larger than by default.
    WithSettings(*session, [](SpyglintSettings& settings) {
        settings.SetMagnifyWindowSize(BRect(0, 0, 160, 160));
        settings.SetMagnifyLevel(4.0);
        settings.SetEyedropperUseHex(true);
    });
    ASSERT_EQ(RunSpyglint(*session, {"--deskbar"}).status, 0);
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; }));
    {
        auto screen = probe.GrabRoot();
        ASSERT_TRUE(screen);
        const int width = 200, height = 28;
        save(screen->Crop(screen->width - width, 0, width, height, 2), "tray.png");
    }

    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Shown(*session, "Magnifier"));
    ASSERT_TRUE(session->MovePointer(210, 372));
    ASSERT_TRUE(ShownAt(*session, "Magnifier", 230, 392));
    {
        // Once it shows what lies under the pointer, not a plain fill.
        std::optional<RootImage> screen;
        ASSERT_TRUE(WaitFor([&] {
            screen = probe.GrabRoot();
            return screen && Colours(screen->Crop(240, 402, 140, 140)) > 8;
        }));
        save(screen->Crop(60, 300, 420, 300), "desktop-magnifier.png");
    }
    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Hidden(*session, "Magnifier"));

    ASSERT_TRUE(ChooseFromMenu(*session, {"Down", "Return"}));
    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Shown(*session, "Eyedropper"));
    ASSERT_TRUE(session->MovePointer(730, 365));
    ASSERT_TRUE(ShownAt(*session, "Eyedropper", 747, 382));
    {
        auto screen = probe.GrabRoot();
        ASSERT_TRUE(screen);
        save(screen->Crop(600, 280, 300, 200), "desktop-eyedropper.png");
    }
}

}  // namespace
}  // namespace e2e
