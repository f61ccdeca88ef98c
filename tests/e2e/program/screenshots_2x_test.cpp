// The README's pictures at 2x: the same private desktop at twice the pixels each way, with
// Xft.dpi 192 in its X resources: the launcher, the icon in the tray, the settings window and
// both tools. Runs only when asked:
//
//   SPYGLINT_SCREENSHOTS=docs/screenshots build/default/tests/test_e2e_program
//   --gtest_filter='*Screenshots*'
#include <cstdlib>
#include <fstream>

#include "tests/e2e/program/program_e2e.h"
#include "tests/e2e/program/wallpaper.h"

namespace e2e {
namespace {

// Drives one private session through the launcher, the tray icon, the settings window, the
// magnifier and the eyedropper in turn, saving a picture of each. Each stage closes or hides its
// window before the next begins, and waits on the screen's state before a picture is taken. The
// steps share the session, so their order matters: the DPI is merged before the program first
// starts, and the tool settings are written before the item is docked.
TEST(ProgramScreenshots, At2x) {
    const char* folder = std::getenv("SPYGLINT_SCREENSHOTS");
    if (!folder || !*folder)
        GTEST_SKIP() << "pictures for the README: set SPYGLINT_SCREENSHOTS to a folder";
    E2E_START_SESSION(session, .width = 2048, .height = 1536);
    const std::string resources = session->home() + "/Xresources";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before xrdb reads it.
    std::ofstream(resources) << "Xft.dpi:\t192\n";
    ASSERT_EQ(session->Run({"xrdb", "-merge", resources}).status, 0);
    Wallpaper wallpaper(session->display());
    XProbe& probe = session->probe();
    auto save = [&](const RootImage& image, const char* name) {
        EXPECT_TRUE(image.WritePng(std::string(folder) + "/" + name)) << name;
    };
    // A window with the window manager's frame around it.
    auto save_window = [&](const char* title, const char* name) {
        // Window 0 means not found and yields no geometry. A failed ASSERT in here returns from
        // the lambda alone, not from the test.
        const uint32_t window = probe.FindWindowByName(title);
        auto place = window ? probe.Geometry(window) : std::nullopt;
        ASSERT_TRUE(place) << title;
        std::optional<RootImage> screen = probe.GrabRoot();
        ASSERT_TRUE(screen);
        // Leaves 12 pixels left, right and below, and 36 above for the title bar: hence 24 more in
        // width (12 + 12) and 48 in height (36 + 12).
        save(screen->Crop(place->x - 12, place->y - 36, place->width + 24, place->height + 48),
             name);
    };

    {
        ProgramUnderTest launcher(*session, {Spyglint()}, false, "launcher");
        ASSERT_TRUE(Shown(*session, "Spyglint")) << launcher.Output();
        ASSERT_TRUE(session->MovePointer(1800, 1400));
        // The logo's lens on its way (it moves while the window is active).
        const uint32_t window = probe.FindWindowByName("Spyglint");
        // A later grab that differs from this one shows that something on the screen has moved.
        std::optional<RootImage> first = probe.GrabRoot();
        ASSERT_TRUE(WaitFor([&] {
            std::optional<RootImage> next = probe.GrabRoot();
            return first && next && next->pixels != first->pixels;
        }));
        save_window("Spyglint", "launcher-2x.png");
        // In the message, 0 is the timestamp and 2 marks the request as coming from a pager or
        // similar tool.
        ASSERT_TRUE(probe.SendToRoot(window, "_NET_CLOSE_WINDOW", {0, 2}));
        ASSERT_TRUE(launcher.Process().Wait(std::chrono::seconds(10)));
    }

    WithSettings(*session, [](SpyglintSettings& settings) {
        // In logical pixels: 160 comes to about 320 device pixels at this scale.
        settings.SetMagnifyWindowSize(BRect(0, 0, 160, 160));
        settings.SetMagnifyLevel(4.0);
        settings.SetEyedropperUseHex(true);
    });
    ASSERT_EQ(RunSpyglint(*session, {"--deskbar"}).status, 0);
    // The command's success alone does not show that the icon is docked, so its window is polled
    // for.
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; }));
    {
        auto screen = probe.GrabRoot();
        ASSERT_TRUE(screen);
        save(screen->Crop(screen->width - 400, 0, 400, 56), "tray-2x.png");
    }

    ASSERT_TRUE(ChooseFromMenu(*session, {"Down", "Down", "Down", "Return"}));  // "Settings..."
    ASSERT_TRUE(Shown(*session, "Settings"));
    ASSERT_TRUE(session->MovePointer(1800, 1400));
    save_window("Settings", "settings_window-2x.png");
    ASSERT_EQ(session->Run({"xdotool", "key", "Escape"}).status, 0);
    const uint32_t settings = probe.FindWindowByName("Settings");
    ASSERT_TRUE(probe.SendToRoot(settings, "_NET_CLOSE_WINDOW", {0, 2}));
    ASSERT_TRUE(Hidden(*session, "Settings"));

    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Shown(*session, "Magnifier"));
    // On the edge of the far hills.
    ASSERT_TRUE(session->MovePointer(470, 836));
    // The magnifier stands 20 logical pixels from the pointer, 40 in device pixels: 470 + 40 =
    // 510, 836 + 40 = 876.
    ASSERT_TRUE(ShownAt(*session, "Magnifier", 510, 876));
    {
        std::optional<RootImage> screen;
        // Both points lie within the magnifier, near opposite corners; different colours there
        // mean it shows the picture and not a plain fill. The grab that passes is the one saved.
        ASSERT_TRUE(WaitFor([&] {
            screen = probe.GrabRoot();
            return screen && screen->At(530, 896) != screen->At(820, 1180);
        }));
        save(screen->Crop(120, 600, 840, 640), "desktop-magnifier-2x.png");
    }
    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Hidden(*session, "Magnifier"));

    // Switches the icon's tool, so that the next click wakes the eyedropper instead of the
    // magnifier.
    ASSERT_TRUE(ChooseFromMenu(*session, {"Down", "Return"}));
    ASSERT_TRUE(ClickIcon(*session));
    ASSERT_TRUE(Shown(*session, "Eyedropper"));
    ASSERT_TRUE(session->MovePointer(1460, 730));
    // 17 logical pixels from the pointer, 34 in device pixels: 1460 + 34 = 1494, 730 + 34 = 764.
    ASSERT_TRUE(ShownAt(*session, "Eyedropper", 1494, 764));
    {
        auto screen = probe.GrabRoot();
        ASSERT_TRUE(screen);
        save(screen->Crop(1200, 560, 600, 400), "desktop-eyedropper-2x.png");
    }
}

}  // namespace
}  // namespace e2e
