// Native windows as a window manager and outside clients see them: decoration, stacking and
// task bar hints, identity, geometry and moves, closing.
#include <unistd.h>

#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

TEST(X11Window, ToolWindowIsBorderlessFloatsAboveAndStaysOutOfTheTaskbar) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session, {KitProgram(), "--window",
                                        "name=Tool,look=noborder,feel=floating-all,frame=300:200:80:60"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    XProbe& probe = session->probe();
    uint32_t tool = 0;
    ASSERT_TRUE(WaitFor([&] { return (tool = probe.FindWindowByName("Tool")) != 0; }));
    ASSERT_TRUE(WaitFor([&] { auto g = probe.Geometry(tool); return g && g->viewable; }));

    // What xprop shows a user.
    CommandResult xprop = session->Run({"xprop", "-id", std::to_string(tool), "_NET_WM_STATE",
                                        "_NET_WM_WINDOW_TYPE", "_MOTIF_WM_HINTS", "_NET_WM_DESKTOP"});
    EXPECT_NE(xprop.out.find("_NET_WM_STATE_ABOVE"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("4294967295"), std::string::npos) << "on every desktop: " << xprop.out;
    std::vector<uint32_t> motif = probe.Property32(tool, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[2], 0u) << "no decorations";

    // Borderless: the window manager's frame is exactly the window, and it stands where asked.
    EXPECT_EQ(probe.Property32(tool, "_NET_FRAME_EXTENTS"), (std::vector<uint32_t>{0, 0, 0, 0}));
    CommandResult info = session->Run({"xwininfo", "-id", std::to_string(tool)});
    EXPECT_NE(info.out.find("Absolute upper-left X:  300"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Absolute upper-left Y:  200"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Width: 80"), std::string::npos) << info.out;
    // It takes the focus, so no override-redirect.
    EXPECT_NE(info.out.find("Override Redirect State: no"), std::string::npos) << info.out;
    EXPECT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
}

TEST(X11Window, TitledWindowIsDecoratedNamedAndPlacedByItsContentArea) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session, {KitProgram(), "--window",
                                        "name=Fenêtre,frame=120:140:200:100,flags=notresizable"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    XProbe& probe = session->probe();
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = probe.FindWindowByName("Fenêtre")) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return !probe.Property32(window, "_NET_FRAME_EXTENTS").empty(); }));

    std::vector<uint32_t> extents = probe.Property32(window, "_NET_FRAME_EXTENTS");
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_GT(extents[2], 0u) << "a title bar";
    EXPECT_EQ(probe.PropertyBytes(window, "_NET_WM_NAME"), "Fenêtre");
    std::vector<uint32_t> pid = probe.Property32(window, "_NET_WM_PID");
    ASSERT_EQ(pid.size(), 1u);
    EXPECT_EQ(pid[0], uint32_t(program.Process().pid()));
    EXPECT_EQ(probe.PropertyBytes(window, "WM_CLASS"), std::string("x11_kit_program\0X11_kit_program\0", 32));

    // The content area, not the decoration, stands at the requested place.
    auto geometry = probe.Geometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->x, 120);
    EXPECT_EQ(geometry->y, 140);
    EXPECT_EQ(geometry->width, 200);
    EXPECT_EQ(geometry->height, 100);
    CommandResult hints = session->Run({"xprop", "-id", std::to_string(window), "WM_NORMAL_HINTS"});
    EXPECT_NE(hints.out.find("minimum size: 200 by 100"), std::string::npos) << hints.out;
    EXPECT_NE(hints.out.find("maximum size: 200 by 100"), std::string::npos) << hints.out;
}

TEST(X11Window, MovesAreReportedOnceAndARepeatedMoveSendsNothing) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session, {KitProgram(), "--window", "name=Main,frame=100:100:200:100"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    XProbe& probe = session->probe();
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = probe.FindWindowByName("Main")) != 0; }));

    ASSERT_TRUE(program.Send("move Main 300 250"));
    ASSERT_TRUE(program.WaitForLine("moved Main 300 250")) << program.Output();
    auto geometry = probe.Geometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->x, 300);
    EXPECT_EQ(geometry->y, 250);

    // The same place again changes nothing; the resize after it proves the move was handled.
    ASSERT_TRUE(program.Send("move Main 300 250"));
    ASSERT_TRUE(program.Send("resize Main 149 79"));
    ASSERT_TRUE(program.WaitForLine("resized Main 149 79")) << program.Output();
    EXPECT_EQ(program.CountLines("moved Main 300 250"), 1) << program.Output();
    geometry = probe.Geometry(window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 150);
    EXPECT_EQ(geometry->height, 80);
}

TEST(X11Window, ClosingFromTheWindowManagerAsksTheWindowToQuit) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session, {KitProgram(), "--window", "name=Main"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] { return (window = session->probe().FindWindowByName("Main")) != 0; }));
    // What a task bar's close button does; the manager turns it into WM_DELETE_WINDOW.
    ASSERT_TRUE(session->probe().SendToRoot(window, "_NET_CLOSE_WINDOW", {0, 2}));
    EXPECT_TRUE(program.WaitForLine("quit-requested Main")) << program.Output();
    EXPECT_EQ(program.Process().Wait(std::chrono::seconds(10)), std::optional<int>(0));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A menu as the tray icon opens one: an override-redirect pop-up beside the click that holds the
// pointer while open, never takes the focus, and delivers the chosen item.
TEST(X11Window, AMenuHoldsThePointerWithoutTakingTheFocusAndDeliversTheChoice) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session, {KitProgram(), "--window", "name=Main,frame=100:100:300:200,menu"});
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    XProbe& probe = session->probe();
    ASSERT_TRUE(session->ClickAt(150, 160, 3));
    ASSERT_TRUE(program.WaitForLine("down Main 50 60 2 1")) << program.Output();
    uint32_t menu = 0;
    ASSERT_TRUE(WaitFor([&] {
        menu = probe.FindWindowByName("Menu");
        auto g = menu ? probe.Geometry(menu) : std::nullopt;
        return g && g->viewable;
    })) << program.Output();
    EXPECT_TRUE(probe.IsOverrideRedirect(menu));
    auto place = probe.Geometry(menu);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->x, 150);
    EXPECT_EQ(place->y, 160);
    EXPECT_TRUE(WaitFor([&] { return !probe.CanGrabPointer(); })) << "the open menu holds the pointer";

    // The first of the two items, in the upper half of the menu.
    ASSERT_TRUE(session->ClickAt(place->x + place->width / 2, place->y + place->height / 4));
    EXPECT_TRUE(program.WaitForLine("menu Main First")) << program.Output();
    EXPECT_TRUE(WaitFor([&] {
        auto g = probe.Geometry(menu);
        return !g || !g->viewable;
    }));
    EXPECT_TRUE(WaitFor([&] { return probe.CanGrabPointer(); })) << "the closed menu let the pointer go";
    EXPECT_EQ(program.CountLines("activated Main 0"), 0) << program.Output();
}

}  // namespace
}  // namespace e2e
