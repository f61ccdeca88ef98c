// Pointer and keys as the kit's views receive them from a real server.
#include "kit/interface/interface_defs.h"
#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

// One titled window at a known place (no window manager: the place is exactly as asked).
struct InputFixture {
    static std::vector<std::string> Argv(const std::string& extra = "") {
        return {KitProgram(), "--window", "name=Main,frame=100:100:200:150" + extra};
    }
};

TEST(X11Input, ButtonsMapToTheKitsMaskAndTheWheelIsNoPress) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, InputFixture::Argv());
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    ASSERT_TRUE(session->MovePointer(110, 120));
    struct Case {
        int xButton;
        std::string down, up;
    } cases[] = {
        {1, "down Main 10 20 1 1", "up Main 10 20 0"},  // primary
        {3, "down Main 10 20 2 1", "up Main 10 20 0"},  // secondary
        {2, "down Main 10 20 4 1", "up Main 10 20 0"},  // tertiary
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(session->Click(c.xButton));
        EXPECT_TRUE(program.WaitForLine(c.down)) << "X button " << c.xButton << "\n"
                                                 << program.Output();
        EXPECT_TRUE(program.WaitForLine(c.up)) << "X button " << c.xButton;
    }
    // The wheel, then a click that proves the wheel went by without a press.
    ASSERT_TRUE(session->Click(4));
    ASSERT_TRUE(session->Click(5));
    ASSERT_TRUE(session->MovePointer(112, 120));
    ASSERT_TRUE(session->Click(1));
    ASSERT_TRUE(program.WaitForLine("down Main 12 20 1 1")) << program.Output();
    EXPECT_EQ(program.CountLines("down Main ", true), 4) << program.Output();
}

TEST(X11Input, APressHoldingAnotherButtonReportsBothAndADoubleClickCountsTwo) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, InputFixture::Argv());
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    ASSERT_TRUE(session->MovePointer(150, 150));
    ASSERT_EQ(
        session
            ->Run({"xdotool", "mousedown", "1", "mousedown", "3", "mouseup", "3", "mouseup", "1"})
            .status,
        0);
    EXPECT_TRUE(program.WaitForLine("down Main 50 50 3 1")) << "the button just pressed counts\n"
                                                            << program.Output();
    EXPECT_TRUE(program.WaitForLine("up Main 50 50 0")) << program.Output();
    ASSERT_EQ(session
                  ->Run({"xdotool", "mousemove", "150", "160", "click", "--repeat", "2", "--delay",
                         "50", "1"})
                  .status,
              0);
    EXPECT_TRUE(program.WaitForLine("down Main 50 60 1 2")) << program.Output();
}

// The pointer anywhere, also after the window was hidden and shown again.
TEST(X11Input, AViewThatAskedGetsThePointerAnywhereOnTheScreen) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, InputFixture::Argv(",pointer"));
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    // Far outside the window, over the bare root and over nothing of the program's.
    ASSERT_TRUE(session->MovePointer(900, 700));
    EXPECT_TRUE(program.WaitForLine("pointer Main 900 700")) << program.Output();
    ASSERT_TRUE(session->MovePointer(5, 3));
    EXPECT_TRUE(program.WaitForLine("pointer Main 5 3")) << program.Output();
    // Hidden, it follows nothing; shown again, it hears where the pointer went meanwhile.
    ASSERT_TRUE(program.Send("hide Main"));
    ASSERT_TRUE(WaitFor([&] {
        const uint32_t window = session->probe().FindWindowByName("Main");
        const auto place = window ? session->probe().Geometry(window) : std::nullopt;
        return place && !place->viewable;
    }));
    ASSERT_TRUE(session->MovePointer(700, 500));
    ASSERT_TRUE(program.Send("show Main"));
    EXPECT_TRUE(program.WaitForLine("pointer Main 700 500")) << program.Output();
}

// A pointer moved without device motion (a warp) is heard too, wherever it went: over the bare
// desktop, into the window and within it; and a press right after a warp comes after the
// pointer event for the place it went to.
TEST(X11Input, AViewThatAskedHearsAPointerThatWasWarped) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, InputFixture::Argv(",pointer"));
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    ASSERT_TRUE(session->MovePointer(900, 700));
    ASSERT_TRUE(program.WaitForLine("pointer Main 900 700")) << program.Output();
    // Over the bare desktop, then into the window (100 to 299, 100 to 249) and within it.
    const std::pair<int, int> places[] = {{600, 500}, {1023, 767}, {0, 0},
                                          {120, 130}, {250, 200},  {150, 160}};
    for (auto [x, y] : places) {
        ASSERT_TRUE(session->WarpPointer(x, y));
        const std::string line = "pointer Main " + std::to_string(x) + " " + std::to_string(y);
        EXPECT_TRUE(program.WaitForLine(line)) << program.Output();
    }
    ASSERT_EQ(session->Run({"xdotool", "mousemove", "170", "190", "click", "1"}).status, 0);
    ASSERT_TRUE(program.WaitForLine("down Main 70 90 1 1")) << program.Output();
    const std::string output = program.Output();
    const size_t move = output.rfind("pointer Main ", output.find("down Main 70 90 1 1\n"));
    ASSERT_NE(move, std::string::npos) << output;
    EXPECT_EQ(output.substr(move, output.find('\n', move) - move), "pointer Main 170 190")
        << output;
}

// Moves are paced (one event a frame), yet a key pressed right after a move comes after the
// move's event: a view hears the pointer where it was when the key went down.
TEST(X11Input, AKeyRightAfterAMoveComesAfterTheMovesPointerEvent) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, InputFixture::Argv(",pointer"));
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    ASSERT_TRUE(session->MovePointer(500, 400));
    ASSERT_TRUE(program.WaitForLine("pointer Main 500 400")) << program.Output();
    // Two moves a few milliseconds apart, as a hand makes them: the first is sent at once, the
    // second, within a frame of it, is held; the key comes at once.
    ASSERT_EQ(session
                  ->Run({"xdotool", "mousemove_relative", "--", "10", "0", "sleep", "0.005",
                         "mousemove_relative", "--", "10", "0", "key", "a"})
                  .status,
              0);
    ASSERT_TRUE(program.WaitForLine("key Main 61")) << program.Output();
    const std::string output = program.Output();
    const size_t move = output.rfind("pointer Main ", output.find("key Main 61\n"));
    EXPECT_EQ(output.substr(move, output.find('\n', move) - move), "pointer Main 520 400")
        << output;
}

// A view that keeps its window beside the pointer learns where the resting pointer stands in the
// window whenever the window moves, also when the window moved itself on its own thread; and the
// window hears that it stands there in the end.
TEST(X11Input, AWindowThatFollowsThePointerHearsWhereItRestsAfterEachMove) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, InputFixture::Argv(",follow"));
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    ASSERT_TRUE(session->MovePointer(600, 400));
    EXPECT_TRUE(program.WaitForLine("pointer Main 600 400")) << program.Output();
    // How often, since the pointer came to rest, the view heard it 20 pixels off (beside it) and
    // 30 pixels off (after a nudge).
    auto heard = [&](const std::string& line) {
        const std::string output = program.Output();
        int count = 0;
        for (size_t at = output.find("pointer Main 600 400\n");
             (at = output.find(line + "\n", at)) != std::string::npos; at += line.size())
            ++count;
        return count;
    };
    EXPECT_TRUE(WaitFor([&] { return heard("at Main -20 -20") == 1; })) << program.Output();
    for (int nudges = 1; nudges <= 2; ++nudges) {
        // Ten pixels further off, then back beside the pointer, which never moved.
        ASSERT_TRUE(program.Send("nudge Main"));
        EXPECT_TRUE(WaitFor([&] {
            return heard("at Main -30 -30") == nudges && heard("at Main -20 -20") == 1 + nudges;
        })) << program.Output();
    }
    EXPECT_TRUE(WaitFor([&] {
        const std::string output = program.Output();
        const size_t last = output.rfind("moved Main ");
        return last != std::string::npos && output.compare(last, 19, "moved Main 620 420\n") == 0;
    })) << program.Output();
}

// Tab never reaches a view: the window moves the focus with it (tested with the kit's windows).
TEST(X11Input, TheKeysTheControlsUseArriveAsTheKitsBytes) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session, InputFixture::Argv());
    ASSERT_TRUE(program.WaitForLine("activated Main 1")) << program.Output();
    ASSERT_TRUE(session->MovePointer(150, 150));
    struct Case {
        const char* keysym;
        const char* line;
    } cases[] = {
        {"space", "key Main 20"}, {"Return", "key Main 0a"}, {"Escape", "key Main 1b"},
        {"Left", "key Main 1c"},  {"Right", "key Main 1d"},  {"Up", "key Main 1e"},
        {"Down", "key Main 1f"},  {"a", "key Main 61"},      {"shift+a", "key Main 41"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(session->Run({"xdotool", "key", c.keysym}).status, 0);
        EXPECT_TRUE(program.WaitForLine(c.line)) << c.keysym << "\n" << program.Output();
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// modifiers() is right while the pointer rests: no pointer event is needed to learn of a key.
TEST(X11Input, ModifiersAreCurrentWhileThePointerRests) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    ProgramUnderTest program(*session,
                             {KitProgram(), "--window", "name=Main,frame=100:100:200:150"});
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    struct Case {
        const char* key;
        uint32 mask;
    } cases[] = {{"shift", B_SHIFT_KEY}, {"ctrl", B_CONTROL_KEY}, {"alt", B_COMMAND_KEY}};
    for (const Case& c : cases) {
        ASSERT_EQ(session->Run({"xdotool", "keydown", c.key}).status, 0);
        ASSERT_TRUE(program.Send("modifiers"));
        EXPECT_TRUE(program.WaitForLine("modifiers " + std::to_string(c.mask))) << c.key << "\n"
                                                                                << program.Output();
        ASSERT_EQ(session->Run({"xdotool", "keyup", c.key}).status, 0);
        const int released = program.CountLines("modifiers 0");
        ASSERT_TRUE(program.Send("modifiers"));
        EXPECT_TRUE(WaitFor([&] { return program.CountLines("modifiers 0") == released + 1; }))
            << c.key << "\n"
            << program.Output();
    }
}

}  // namespace
}  // namespace e2e
