// Native windows as a window manager and outside clients see them: decoration, stacking and
// task bar hints, identity, geometry and moves, closing.
#include <unistd.h>
#include <algorithm>
#include <filesystem>

#include "kit/graphics/bitmap.h"
#include "kit/translation/png_codec.h"

#include "tests/e2e/x11/x11_e2e.h"

using kit::PngCodec;

namespace e2e {
namespace {

TEST(X11Window, ToolWindowIsPlacedByTheDisplayFloatsAboveAndStaysOutOfTheTaskbar) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session,
                             {KitProgram(), "--window",
                              "name=Tool,look=noborder,feel=floating-all,frame=300:200:80:60"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    XProbe& probe = session->probe();
    uint32_t tool = 0;
    ASSERT_TRUE(WaitFor([&] { return (tool = probe.FindWindowByName("Tool")) != 0; }));
    ASSERT_TRUE(WaitFor([&] {
        auto g = probe.Geometry(tool);
        return g && g->viewable;
    }));

    // What xprop shows a user.
    CommandResult xprop =
        session->Run({"xprop", "-id", std::to_string(tool), "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE",
                      "_MOTIF_WM_HINTS", "_NET_WM_DESKTOP"});
    EXPECT_NE(xprop.out.find("_NET_WM_STATE_ABOVE"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << xprop.out;
    EXPECT_NE(xprop.out.find("4294967295"), std::string::npos) << "on every desktop: " << xprop.out;
    std::vector<uint32_t> motif = probe.Property32(tool, "_MOTIF_WM_HINTS");
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[2], 0u) << "no decorations";

    // Out of the window manager's hands (it moves at every pointer frame without a round trip
    // through it): no frame, not in the manager's client list (so in no task bar or pager), and
    // exactly where asked. It takes the focus all the same.
    CommandResult info = session->Run({"xwininfo", "-id", std::to_string(tool)});
    EXPECT_NE(info.out.find("Override Redirect State: yes"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Absolute upper-left X:  300"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Absolute upper-left Y:  200"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Width: 80"), std::string::npos) << info.out;
    EXPECT_EQ(probe.Parent(tool), probe.Root());
    const std::vector<uint32_t> clients = probe.Property32(probe.Root(), "_NET_CLIENT_LIST");
    EXPECT_EQ(std::count(clients.begin(), clients.end(), tool), 0);
    EXPECT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    EXPECT_TRUE(WaitFor([&] { return probe.InputFocus() == tool; }));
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
    EXPECT_EQ(probe.PropertyBytes(window, "WM_CLASS"),
              std::string("x11_kit_program\0X11_kit_program\0", 32));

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
    ProgramUnderTest program(*session,
                             {KitProgram(), "--window", "name=Main,frame=100:100:200:100"});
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
    ProgramUnderTest program(*session,
                             {KitProgram(), "--window", "name=Main,frame=100:100:300:200,menu"});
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
    EXPECT_TRUE(WaitFor([&] { return !probe.CanGrabPointer(); }))
        << "the open menu holds the pointer";

    // The first of the two items, in the upper half of the menu.
    ASSERT_TRUE(session->ClickAt(place->x + place->width / 2, place->y + place->height / 4));
    EXPECT_TRUE(program.WaitForLine("menu Main First")) << program.Output();
    EXPECT_TRUE(WaitFor([&] {
        auto g = probe.Geometry(menu);
        return !g || !g->viewable;
    }));
    EXPECT_TRUE(WaitFor([&] { return probe.CanGrabPointer(); }))
        << "the closed menu let the pointer go";
    EXPECT_EQ(program.CountLines("activated Main 0"), 0) << program.Output();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// Uncovered pixels come back from the window's own copy; the views are not asked to draw again.
TEST(X11Window, AnExposedWindowIsRepaintedWithoutDrawingAgain) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(
        *session,
        {KitProgram(), "--window", "name=Main,look=noborder,frame=100:100:200:100,color=2060a0"});
    XProbe& probe = session->probe();
    auto colour_at = [&](int x, int y) {
        auto image = probe.GrabRoot();
        return image ? image->At(x, y) : 0u;
    };
    ASSERT_TRUE(WaitFor([&] { return colour_at(150, 150) == 0x2060a0; })) << program.Output();
    // Let the first drawing settle: a move the window makes itself proves its queue was drained.
    ASSERT_TRUE(program.Send("move Main 101 100"));
    ASSERT_TRUE(program.WaitForLine("moved Main 101 100")) << program.Output();
    const int draws = program.CountLines("draw Main");

    uint32_t cover = probe.ShowColouredWindow(120, 120, 100, 50, 0xffff00);
    ASSERT_TRUE(WaitFor([&] { return colour_at(150, 150) == 0xffff00; }));
    probe.DestroyWindow(cover);
    EXPECT_TRUE(WaitFor([&] { return colour_at(150, 150) == 0x2060a0; }))
        << "repainted from the pixmap";
    ASSERT_TRUE(program.Send("move Main 102 100"));
    ASSERT_TRUE(program.WaitForLine("moved Main 102 100")) << program.Output();
    EXPECT_EQ(program.CountLines("draw Main"), draws) << program.Output();
}

// A hidden window gives back the buffers its presents went through; shown again at another size,
// it presents all of itself through new ones.
TEST(X11Window, AWindowShownAgainAfterAResizeWhileHiddenShowsAllOfItsPixels) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(
        *session,
        {KitProgram(), "--window", "name=Main,look=noborder,frame=100:100:200:100,color=2060a0"});
    XProbe& probe = session->probe();
    // Whether every pixel of the screen from (100, 100) on, `width` by `height`, is the colour.
    auto filled = [&](int width, int height) {
        auto image = probe.GrabRoot();
        if (!image) return false;
        for (int y = 100; y < 100 + height; ++y)
            for (int x = 100; x < 100 + width; ++x)
                if (image->At(x, y) != 0x2060a0) return false;
        return true;
    };
    ASSERT_TRUE(WaitFor([&] { return filled(200, 100); })) << program.Output();
    ASSERT_TRUE(program.Send("hide Main"));
    ASSERT_TRUE(WaitFor([&] {
        auto place = probe.Geometry(probe.FindWindowByName("Main"));
        return place && !place->viewable;
    }));
    ASSERT_TRUE(program.Send("resize Main 299 149"));
    ASSERT_TRUE(program.Send("show Main"));
    EXPECT_TRUE(WaitFor([&] { return filled(300, 150); })) << program.Output();
}

TEST(X11Window, MinimizingAndRestoringReachTheWindowManagerAndBack) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session,
                             {KitProgram(), "--window", "name=Main,frame=100:100:200:100"});
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t window = probe.FindWindowByName("Main");
    ASSERT_TRUE(program.Send("minimize Main"));
    EXPECT_TRUE(WaitFor([&] {
        auto state = probe.Property32(window, "WM_STATE");
        return !state.empty() && state[0] == 3;  // IconicState
    }));
    // A task bar restores it: the window hears of it.
    ASSERT_TRUE(probe.SendToRoot(window, "_NET_ACTIVE_WINDOW", {2, 0, 0}));
    EXPECT_TRUE(program.WaitForLine("minimized Main 0")) << program.Output();
    EXPECT_TRUE(WaitFor([&] {
        auto state = probe.Property32(window, "WM_STATE");
        return !state.empty() && state[0] == 1;  // NormalState
    }));
}

// B_NOT_ANCHORED_ON_ACTIVATE: activating the window brings it to the desktop the user is on.
TEST(X11Window, AnUnanchoredWindowFollowsTheUserToTheCurrentDesktop) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", "name=Main,frame=100:100:200:100,flags=notanchored"});
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t window = probe.FindWindowByName("Main");
    ASSERT_TRUE(WaitFor(
        [&] { return probe.Property32(window, "_NET_WM_DESKTOP") == std::vector<uint32_t>{0}; }));
    ASSERT_TRUE(probe.SendToRoot(probe.Root(), "_NET_CURRENT_DESKTOP", {1, 0}));
    ASSERT_TRUE(WaitFor([&] {
        return probe.Property32(probe.Root(), "_NET_CURRENT_DESKTOP") == std::vector<uint32_t>{1};
    }));
    ASSERT_TRUE(program.Send("activate Main"));
    EXPECT_TRUE(WaitFor([&] {
        return probe.Property32(window, "_NET_WM_DESKTOP") == std::vector<uint32_t>{1};
    })) << program.Output();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The program's icons beside its file, every size of them, as task bars read them.
TEST(X11Window, TheProgramsIconsReachTheTaskbar) {
    E2E_START_SESSION(session);
    // A copy of the test program with icons of its own beside it.
    const std::string dir = session->folder() + "/program";
    std::filesystem::create_directories(dir + "/icons");
    std::filesystem::copy_file(KitProgram(), dir + "/x11_kit_program");
    std::filesystem::permissions(dir + "/x11_kit_program", std::filesystem::perms::owner_all);
    const uint32_t argb[] = {0x80ff0000, 0xff00ff00};
    for (int i = 0; i < 2; ++i) {
        const int side = i == 0 ? 16 : 32;
        BBitmap icon(BRect(0, 0, float(side - 1), float(side - 1)), B_RGBA32);
        auto* bits = static_cast<uint32_t*>(icon.Bits());
        for (int p = 0; p < side * side; ++p) bits[p] = argb[i];
        ASSERT_EQ(
            PngCodec::EncodeFile(
                icon, (dir + "/icons/x11_kit_program-" + std::to_string(side) + ".png").c_str()),
            B_OK);
    }
    ProgramUnderTest program(*session, {dir + "/x11_kit_program", "--window", "name=Main"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    // "ready" may come while the window manager is still framing the window, when no window
    // goes by its name (framed, without WM_STATE yet). Once it is shown, the properties written
    // before its map request are there too.
    uint32_t window = 0;
    ASSERT_TRUE(WaitFor([&] {
        window = session->probe().FindWindowByName("Main");
        auto geometry = session->probe().Geometry(window);
        return window && geometry && geometry->viewable;
    })) << program.Output();
    std::vector<uint32_t> icons = session->probe().Property32(window, "_NET_WM_ICON");
    ASSERT_EQ(icons.size(), size_t(2 + 16 * 16 + 2 + 32 * 32));
    EXPECT_EQ(icons[0], 16u);
    EXPECT_EQ(icons[1], 16u);
    EXPECT_EQ(icons[2], argb[0]);
    EXPECT_EQ(icons[2 + 256], 32u);
    EXPECT_EQ(icons.back(), argb[1]);
}

}  // namespace
}  // namespace e2e
