// The tools and the settings window on a real X server with two monitors, laid out by RandR as
// a user's desktop would be: 1280x1024 on the left, 1280x800 beside it on the right, on a screen
// of 2560x1024 whose bottom right is no monitor's. Xvfb ignores xrandr --setmonitor, so these
// tests run Xorg with its dummy video driver, and skip where it is not installed. The dummy
// output belongs to the left monitor, so that its own whole-screen monitor does not lie over
// both.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

std::string tool_host() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

constexpr const char* kLeft = "1280/340x1024/270+0+0";
constexpr const char* kRight = "1280/340x800/210+1280+0";

#define E2E_START_TWO_MONITORS(session)                                                        \
    E2E_START_SESSION(session, .server = ServerKind::kXorgDummy,                               \
                      .window_manager = WindowManager::kOpenbox, .tray = false, .width = 2560, \
                      .height = 1024);                                                         \
    ASSERT_TRUE(SetMonitor(*session, "LEFT", kLeft, "DUMMY0"));                                \
    ASSERT_TRUE(SetMonitor(*session, "RIGHT", kRight, "none"))

testing::AssertionResult SetMonitor(XSession& session, const char* name, const char* geometry,
                                    const char* output) {
    CommandResult result = session.Run({"xrandr", "--setmonitor", name, geometry, output});
    if (result.status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "xrandr --setmonitor " << name << ": " << result.out << result.err;
}

testing::AssertionResult DeleteMonitor(XSession& session, const char* name) {
    CommandResult result = session.Run({"xrandr", "--delmonitor", name});
    if (result.status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "xrandr --delmonitor " << name << ": " << result.out << result.err;
}

class MonitorsE2E : public testing::Test {
protected:
    bool StartHost(XSession& session) {
        host.emplace(session, std::vector<std::string>{tool_host(), "--tool-host"}, true, "host");
        return host->WaitForLine("ready");
    }

    // The window of that title, once the server shows it where `where` holds of its place.
    template <typename Where>
    testing::AssertionResult Shown(XSession& session, const char* title, Where where) {
        std::optional<WindowGeometry> place;
        if (WaitFor([&] {
                XProbe& probe = session.probe();
                uint32_t window = probe.FindWindowByName(title);
                place = window ? probe.Geometry(window) : std::nullopt;
                return place && place->viewable && where(*place);
            }))
            return testing::AssertionSuccess();
        if (!place) return testing::AssertionFailure() << title << " not found";
        return testing::AssertionFailure()
               << title << " at " << place->x << "," << place->y << " size " << place->width << "x"
               << place->height << (place->viewable ? "" : " (not viewable)") << "\n"
               << host->Output();
    }
    testing::AssertionResult ShownAt(XSession& session, const char* title, int x, int y) {
        return Shown(session, title, [&](const WindowGeometry& g) { return g.x == x && g.y == y; });
    }

    std::optional<ProgramUnderTest> host;
};

// Near the right monitor's bottom-right corner (the left monitor goes 224 rows further down),
// each tool flips to the left of and above the pointer, wholly on the right monitor: the
// magnifier 20 pixels from it (101 by 101), the eyedropper 17 (101 by 41).
TEST_F(MonitorsE2E, NearTheRightMonitorsCornerTheToolsStandOnIt) {
    E2E_START_TWO_MONITORS(session);
    ASSERT_TRUE(StartHost(*session));
    ASSERT_TRUE(host->Send("level 5"));
    ASSERT_TRUE(host->Send("wake mag"));
    ASSERT_TRUE(session->MovePointer(2540, 780));
    EXPECT_TRUE(ShownAt(*session, "Magnifier", 2540 - 120, 780 - 120));
    ASSERT_TRUE(host->Send("sleep mag"));
    ASSERT_TRUE(host->Send("wake eye"));
    ASSERT_TRUE(session->MovePointer(2540, 780));
    EXPECT_TRUE(ShownAt(*session, "Eyedropper", 2540 - 117, 780 - 57));
}

// At Xft.dpi 192 the same screen is 1280 by 512 logical pixels, RandR's monitors (device pixels)
// the logical (0, 0)-(639, 511) and (640, 0)-(1279, 399): near the right monitor's corner, at
// logical (1270, 390), each tool flips as it does at 1x on that monitor's logical frame, and the
// server shows it at twice those coordinates.
TEST_F(MonitorsE2E, At2xTheToolsStandOnTheRightMonitorsLogicalFrame) {
    E2E_START_TWO_MONITORS(session);
    const std::string resources = session->home() + "/Xresources";
    std::ofstream(resources) << "Xft.dpi:\t192\n";
    ASSERT_EQ(session->Run({"xrdb", "-merge", resources}).status, 0);
    ASSERT_TRUE(StartHost(*session));
    ASSERT_TRUE(host->Send("level 5"));
    ASSERT_TRUE(host->Send("wake mag"));
    ASSERT_TRUE(session->MovePointer(2540, 780));
    EXPECT_TRUE(ShownAt(*session, "Magnifier", 2 * (1270 - 120), 2 * (390 - 120)));
    ASSERT_TRUE(host->Send("sleep mag"));
    ASSERT_TRUE(host->Send("wake eye"));
    ASSERT_TRUE(session->MovePointer(2540, 780));
    EXPECT_TRUE(ShownAt(*session, "Eyedropper", 2 * (1270 - 117), 2 * (390 - 57)));
}

// The settings window, made while the pointer was on the left monitor, opens centred on the
// monitor the pointer is on when it is shown.
TEST_F(MonitorsE2E, TheSettingsWindowOpensCentredOnThePointersMonitor) {
    E2E_START_TWO_MONITORS(session);
    ASSERT_TRUE(session->WarpPointer(640, 512));
    ASSERT_TRUE(StartHost(*session));
    ASSERT_TRUE(host->Send("settings make"));
    ASSERT_TRUE(host->WaitForLine("settings made"));
    auto centred_on = [](int left, int top, int width, int height) {
        return [=](const WindowGeometry& g) {
            return std::abs(2 * g.x + g.width - (2 * left + width)) <= 2 &&
                   std::abs(2 * g.y + g.height - (2 * top + height)) <= 2;
        };
    };
    int shows = 0;
    for (int right : {1, 0}) {
        SCOPED_TRACE(right ? "right" : "left");
        ASSERT_TRUE(session->MovePointer(right ? 1920 : 640, right ? 400 : 512));
        ASSERT_TRUE(host->Send("settings show"));
        ASSERT_TRUE(WaitFor([&] { return host->CountLines("settings shown") == shows + 1; }));
        ++shows;
        EXPECT_TRUE(Shown(*session, "Settings",
                          right ? centred_on(1280, 0, 1280, 800) : centred_on(0, 0, 1280, 1024)));
        ASSERT_TRUE(host->Send("settings hide"));
        ASSERT_TRUE(WaitFor([&] { return host->CountLines("settings hidden") == shows; }));
    }
}

// The monitors change under the awake magnifier: it follows them at its next move. Left alone,
// the dummy output shows the whole screen as one monitor again.
TEST_F(MonitorsE2E, TheMagnifierFollowsMonitorsThatChange) {
    E2E_START_TWO_MONITORS(session);
    ASSERT_TRUE(StartHost(*session));
    ASSERT_TRUE(host->Send("level 5"));
    ASSERT_TRUE(host->Send("wake mag"));
    // At the left monitor's right edge: flipped to the left.
    ASSERT_TRUE(session->MovePointer(1250, 700));
    EXPECT_TRUE(ShownAt(*session, "Magnifier", 1130, 720));

    ASSERT_TRUE(DeleteMonitor(*session, "RIGHT"));
    ASSERT_TRUE(DeleteMonitor(*session, "LEFT"));
    ASSERT_TRUE(session->MovePointer(1252, 702));
    EXPECT_TRUE(ShownAt(*session, "Magnifier", 1272, 722));  // one monitor: room on the right

    ASSERT_TRUE(SetMonitor(*session, "LEFT", kLeft, "DUMMY0"));
    ASSERT_TRUE(SetMonitor(*session, "RIGHT", kRight, "none"));
    ASSERT_TRUE(session->MovePointer(1254, 704));
    EXPECT_TRUE(ShownAt(*session, "Magnifier", 1134, 724));
}

}  // namespace
}  // namespace e2e
