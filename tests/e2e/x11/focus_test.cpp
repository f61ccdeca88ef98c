// Focus as the tools rely on it, under a click-to-focus window manager (openbox) and under i3
// with its default focus-follows-mouse: a click anywhere else takes a floating tool's focus, a
// pointer that merely crosses another window does not; titled windows follow the X focus.
#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

class X11Focus : public testing::TestWithParam<WindowManager> {};

// A titled window on the left, a floating tool on the right, and bare desktop below both. The
// tool shows once the titled window has the focus: a window manager gives a window it maps the
// focus, which would take it from a tool shown before.
std::vector<std::string> TwoWindows() {
    return {KitProgram(), "--window", "name=Main,frame=40:60:300:200", "--window",
            "name=Tool,look=noborder,feel=floating-all,frame=600:100:100:60,pointer,hidden"};
}

// The centre of a window on the screen.
std::pair<int, int> CentreOf(XProbe& probe, uint32_t window) {
    auto place = probe.Geometry(window);
    if (!place) return {-1, -1};
    return {place->x + place->width / 2, place->y + place->height / 2};
}

TEST_P(X11Focus, AClickOnTheBareDesktopTakesTheFocusFromAFloatingTool) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ProgramUnderTest program(*session,
                             {KitProgram(), "--window",
                              "name=Tool,look=noborder,feel=floating-all,frame=600:100:100:60"});
    ASSERT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    ASSERT_TRUE(session->ClickAt(300, 600));
    EXPECT_TRUE(program.WaitForLine("activated Tool 0")) << program.Output();
}

TEST_P(X11Focus, APointerCrossingAnotherWindowLeavesTheToolItsFocus) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    std::vector<std::string> arguments = TwoWindows();
    arguments.insert(arguments.end() - 2, {"--window", "name=Other,frame=40:400:300:200"});
    ProgramUnderTest program(*session, arguments);
    ASSERT_TRUE(program.WaitForLine("activated Other 1")) << program.Output();
    ASSERT_TRUE(program.Send("show Tool"));
    ASSERT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t main = probe.FindWindowByName("Main");
    ASSERT_NE(main, 0u);

    // Over the tool, then into the titled windows: under i3 such crossings move the X focus.
    // i3 does not see the tool (the display stacks and focuses it itself) and still counts the
    // titled window focused before as its focus, so the pointer crosses a second one too, which
    // i3 focuses whichever it counted.
    const uint32_t other = probe.FindWindowByName("Other");
    ASSERT_NE(other, 0u);
    const uint32_t tool = probe.FindWindowByName("Tool");
    // Under i3 the pointer does not rest on the tool on its way: i3 answers a pointer entering a
    // window it does not manage by focusing its own focused window again, which the tool cannot
    // tell from the keyboard's doing (the tools stand beside the pointer, never under it).
    auto [toolX, toolY] = CentreOf(probe, tool);
    if (GetParam() != WindowManager::kI3) {
        ASSERT_TRUE(session->MovePointer(toolX, toolY));
    }
    auto [mainX, mainY] = CentreOf(probe, main);
    ASSERT_TRUE(session->MovePointer(mainX, mainY));
    auto [otherX, otherY] = CentreOf(probe, other);
    ASSERT_TRUE(session->MovePointer(otherX, otherY));
    if (GetParam() == WindowManager::kI3) {
        ASSERT_TRUE(WaitFor([&] { return probe.InputFocus() == other; })) << "i3 follows the mouse";
    }
    // Events reach the program in order: once the next move is reported, the focus change
    // before it has been handled too.
    ASSERT_TRUE(session->MovePointer(otherX + 10, otherY + 11));
    ASSERT_TRUE(program.WaitForLine("pointer Tool " + std::to_string(otherX + 10) + " " +
                                    std::to_string(otherY + 11)))
        << program.Output();
    EXPECT_EQ(program.CountLines("activated Tool 0"), 0) << program.Output();

    // The user's click is what takes it.
    ASSERT_TRUE(session->Click());
    EXPECT_TRUE(program.WaitForLine("activated Tool 0")) << program.Output();
}

TEST_P(X11Focus, AToolShownAfterAClickGetsTheFocusFromTheClickedWindow) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", "name=Main,frame=40:60:300:200", "--window",
                   "name=Tool,look=noborder,feel=floating-all,frame=600:100:100:60,hidden"});
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t main = probe.FindWindowByName("Main");
    auto geometry = probe.Geometry(main);
    ASSERT_TRUE(geometry);
    // The click gives the program its user time; the tool woken after it must get past
    // focus-stealing prevention with that time, as a tool woken from the tray does.
    ASSERT_TRUE(session->ClickAt(geometry->x + 20, geometry->y + 30));
    ASSERT_TRUE(program.WaitForLine("down Main 20 30 1 1")) << program.Output();
    ASSERT_TRUE(program.Send("show Tool"));
    EXPECT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    EXPECT_TRUE(program.WaitForLine("activated Main 0")) << program.Output();
}

// A tool holds the focus once it is viewable, not some time after: a click elsewhere made on
// seeing it, however soon, takes the focus from it. The tool wants the pointer anywhere, so the
// program's event thread sleeps out pointer frames, as it does for the eyedropper.
TEST_P(X11Focus, AToolIsFocusedOnceViewableAndAClickAtOnceTakesItsFocus) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ProgramUnderTest program(*session, TwoWindows());
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t tool = probe.FindWindowByName("Tool");
    ASSERT_TRUE(tool);
    ASSERT_TRUE(program.Send("show Tool"));
    ASSERT_TRUE(WaitFor(
        [&] {
            auto place = probe.Geometry(tool);
            return place && place->viewable;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1)));
    EXPECT_EQ(probe.InputFocus(), tool);
    ASSERT_TRUE(session->ClickAt(300, 600));
    EXPECT_TRUE(program.WaitForLine("activated Tool 0")) << program.Output();
}

TEST_P(X11Focus, TheKeyboardGivingTheFocusToAnotherWindowTakesItFromTheTool) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    // Two titled windows: the window manager does not see the tool, so it still counts the
    // titled window focused last (Other) as focused, and moves the focus to the other one.
    std::vector<std::string> arguments = TwoWindows();
    arguments.insert(arguments.end() - 2, {"--window", "name=Other,frame=40:400:300:200"});
    ProgramUnderTest program(*session, arguments);
    ASSERT_TRUE(program.WaitForLine("activated Other 1")) << program.Output();
    XProbe& probe = session->probe();
    // Woken by a click, as from the tray: the tool takes the focus as of that click, which the
    // window manager has seen too (its own later focus changes are not older).
    auto [otherX, otherY] = CentreOf(probe, probe.FindWindowByName("Other"));
    ASSERT_TRUE(session->ClickAt(otherX, otherY));
    ASSERT_TRUE(program.WaitForLine("down Other", std::chrono::seconds(10), true))
        << program.Output();
    ASSERT_TRUE(program.Send("show Tool"));
    ASSERT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    const uint32_t main = probe.FindWindowByName("Main");
    const uint32_t tool = probe.FindWindowByName("Tool");
    ASSERT_TRUE(WaitFor([&] { return probe.InputFocus() == tool; }));
    // The pointer rests on the tool, so the window given the focus is not the one under it: the
    // keyboard's choice, as the window manager carries it out.
    auto [toolX, toolY] = CentreOf(probe, tool);
    ASSERT_TRUE(session->MovePointer(toolX, toolY));
    // A window manager answers a key with that key's time; an activation request carries none,
    // so it focuses with the latest time it has seen. A property change of one of its windows
    // gives it one later than the click the tool took the focus with, as the key would.
    ASSERT_EQ(session
                  ->Run({"xprop", "-id", std::to_string(main), "-f", "_KIT_TEST_TOUCH", "8s",
                         "-set", "_KIT_TEST_TOUCH", "1"})
                  .status,
              0);
    ASSERT_EQ(session->Run({"xdotool", "windowactivate", std::to_string(main)}).status, 0);
    EXPECT_TRUE(program.WaitForLine("activated Tool 0")) << program.Output();
    EXPECT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
}

TEST_P(X11Focus, AToolThatHidesGivesTheFocusBackToTheWindowThatHadIt) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", "name=Main,frame=40:60:300:200", "--window",
                   "name=Tool,look=noborder,feel=floating-all,frame=600:100:100:60,hidden"});
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t main = probe.FindWindowByName("Main");
    ASSERT_TRUE(WaitFor([&] { return probe.InputFocus() == main; }));
    ASSERT_TRUE(program.Send("show Tool"));
    ASSERT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    const uint32_t tool = probe.FindWindowByName("Tool");
    ASSERT_TRUE(WaitFor([&] { return probe.InputFocus() == tool; }));
    ASSERT_TRUE(program.Send("hide Tool"));
    EXPECT_TRUE(WaitFor([&] { return probe.InputFocus() == main; }));
    EXPECT_TRUE(WaitFor([&] { return program.CountLines("activated Main 1") == 2; }))
        << program.Output();
}

// The tool is stacked by the display, not by the window manager: a window mapped or raised over
// it later goes under it again.
TEST_P(X11Focus, AToolStaysAboveAWindowShownOrRaisedLater) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ProgramUnderTest program(
        *session,
        {KitProgram(), "--window", "name=Tool,look=noborder,feel=floating-all,frame=600:100:100:60",
         "--window", "name=Cover,frame=500:50:400:300,hidden"});
    ASSERT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t tool = probe.FindWindowByName("Tool");
    ASSERT_TRUE(program.Send("show Cover"));
    uint32_t cover = 0;
    ASSERT_TRUE(WaitFor([&] {
        cover = probe.FindWindowByName("Cover");
        auto g = cover ? probe.Geometry(cover) : std::nullopt;
        return g && g->viewable;
    }));
    EXPECT_TRUE(WaitFor([&] { return probe.StandsAbove(tool, probe.TopLevelOf(cover)); }));
    // Raised again by the window manager, as a click on it would.
    ASSERT_EQ(session->Run({"xdotool", "windowactivate", std::to_string(cover)}).status, 0);
    ASSERT_TRUE(program.WaitForLine("activated Cover 1")) << program.Output();
    EXPECT_TRUE(WaitFor([&] { return probe.StandsAbove(tool, probe.TopLevelOf(cover)); }));
    // A pop-up of another program's (override-redirect, a menu) stays above it.
    const uint32_t popup = probe.ShowColouredWindow(620, 110, 40, 40, 0x336699);
    ASSERT_NE(popup, 0u);
    EXPECT_FALSE(
        WaitFor([&] { return probe.StandsAbove(tool, popup); }, std::chrono::milliseconds(300)));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11Focus,
                         testing::Values(WindowManager::kOpenbox, WindowManager::kI3),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(WindowManagerName(info.param));
                         });

}  // namespace
}  // namespace e2e
