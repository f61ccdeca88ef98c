// Focus as the tools rely on it, under a click-to-focus window manager (openbox) and under i3
// with its default focus-follows-mouse: a click anywhere else takes a floating tool's focus, a
// pointer that merely crosses another window does not; titled windows follow the X focus.
#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

class X11Focus : public testing::TestWithParam<WindowManager> {};

// A titled window on the left, a floating tool on the right, and bare desktop below both.
std::vector<std::string> TwoWindows() {
    return {KitProgram(), "--window", "name=Main,frame=40:60:300:200", "--window",
            "name=Tool,look=noborder,feel=floating-all,frame=600:100:100:60,pointer"};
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
    ProgramUnderTest program(*session, TwoWindows());
    ASSERT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    XProbe& probe = session->probe();
    const uint32_t main = probe.FindWindowByName("Main");
    ASSERT_NE(main, 0u);

    // Over the tool, then into the titled window: under i3 that crossing moves the X focus.
    const uint32_t tool = probe.FindWindowByName("Tool");
    auto place = probe.Geometry(tool);
    ASSERT_TRUE(place);
    ASSERT_TRUE(session->MovePointer(place->x + place->width / 2, place->y + place->height / 2));
    ASSERT_TRUE(session->MovePointer(150, 150));
    if (GetParam() == WindowManager::kI3) {
        ASSERT_TRUE(WaitFor([&] { return probe.InputFocus() == main; })) << "i3 follows the mouse";
    }
    // Events reach the program in order: once the next move is reported, the focus change
    // before it has been handled too.
    ASSERT_TRUE(session->MovePointer(160, 161));
    ASSERT_TRUE(program.WaitForLine("pointer Tool 160 161")) << program.Output();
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

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11Focus,
                         testing::Values(WindowManager::kOpenbox, WindowManager::kI3),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(WindowManagerName(info.param));
                         });

}  // namespace
}  // namespace e2e
