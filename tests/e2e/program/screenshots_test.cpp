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
#include "tests/e2e/program/wallpaper.h"

namespace e2e {
namespace {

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
