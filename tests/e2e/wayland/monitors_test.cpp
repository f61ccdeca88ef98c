// The Wayland display on a headless sway: the monitors from the outputs' logical frames, kept up
// to date as outputs come, the scale from the outputs, what the desktop offers the tools, and a
// compositor that goes away.
#include <cstring>

#include "kit/graphics/bitmap.h"
#include "tests/e2e/wayland/wayland_e2e.h"

namespace e2e {
namespace {

std::string Describe(const std::vector<BRect>& frames) {
    std::string text;
    for (const BRect& f : frames)
        text += "(" + std::to_string(int(f.left)) + "," + std::to_string(int(f.top)) + " - " +
                std::to_string(int(f.right)) + "," + std::to_string(int(f.bottom)) + ") ";
    return text;
}

TEST(WaylandMonitors, OneOutputIsOneMonitorAndSwayOffersTheTools) {
    E2E_START_WAYLAND(session);
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    kit::wayland::WaylandDisplay& display = *opened.display;
    EXPECT_STREQ(display.Name(), "wayland");
    EXPECT_EQ(display.MonitorFrames(), std::vector<BRect>{BRect(0, 0, 1279, 799)});
    EXPECT_EQ(display.ScreenFrame(), BRect(0, 0, 1279, 799));
    EXPECT_TRUE(display.Scale().IsIdentity());
    EXPECT_TRUE(display.Tools().Complete()) << display.Tools().Lacks();
}

TEST(WaylandMonitors, AnOutputThatComesIsASecondMonitor) {
    E2E_START_WAYLAND(session, .config = {"output HEADLESS-2 resolution 800x600 position 1280 0"});
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    kit::wayland::WaylandDisplay& display = *opened.display;
    ASSERT_EQ(display.MonitorFrames().size(), 1u);

    ASSERT_TRUE(session->Swaymsg({"create_output"}));
    const std::vector<BRect> two = {BRect(0, 0, 1279, 799), BRect(1280, 0, 2079, 599)};
    EXPECT_TRUE(WaitFor([&] { return display.MonitorFrames() == two; }))
        << Describe(display.MonitorFrames());
    EXPECT_EQ(display.ScreenFrame(), BRect(0, 0, 2079, 799));
    // sway 1.7 on its headless backend cannot take an output away again (it fails to commit
    // the disabled output), so a monitor that goes is not tested here.
}

TEST(WaylandMonitors, TheScaleOfTheOutputIsTheDesktopsScale) {
    E2E_START_WAYLAND(session);
    ASSERT_TRUE(session->Swaymsg({"output", "HEADLESS-1", "scale", "2"}));
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    EXPECT_EQ(opened.display->Scale().pixels, 2);
    EXPECT_FLOAT_EQ(opened.display->Scale().text, 2.0f);
    EXPECT_EQ(opened.display->MonitorFrames(), std::vector<BRect>{BRect(0, 0, 639, 399)});
}

TEST(WaylandMonitors, ACompositorThatGoesAwayIsReportedOnceAndNothingHangs) {
    E2E_START_WAYLAND(session);
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    session->KillCompositor();
    EXPECT_TRUE(WaitFor([&] { return opened.lost->load(); }));
    EXPECT_TRUE(opened.display->Lost());
    // What the display knew stays; reads fail at once.
    EXPECT_EQ(opened.display->MonitorFrames(), std::vector<BRect>{BRect(0, 0, 1279, 799)});
    BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32);
    EXPECT_EQ(opened.display->ReadScreen(BRect(0, 0, 9, 9), &bitmap), B_ERROR);
}

TEST(WaylandMonitors, NoCompositorIsOneLineNotACrash) {
    E2E_START_WAYLAND(session);
    std::string why;
    auto display =
        kit::wayland::WaylandDisplay::Open((session->folder() + "/run/wayland-none").c_str(), &why);
    EXPECT_FALSE(display);
    EXPECT_NE(why.find("cannot open the Wayland display"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace e2e
