// A program of the kit's own on the Wayland display: its titled window (a BWindow, drawn by the
// kit) shows its colour where the compositor puts it, and a click and a key reach its view in
// the view's coordinates; the compositor's close reaches QuitRequested.
#include "tests/e2e/harness/wayland_keyboard.h"
#include "tests/e2e/wayland/wayland_e2e.h"

namespace e2e {
namespace {

TEST(WaylandProgram, TheKitsTitledWindowShowsAndHearsTheSeat) {
    E2E_START_WAYLAND(session,
                      .config = {"for_window [app_id=\"wayland_kit_program\"] floating enable, "
                                 "move absolute position 400 300"});
    ASSERT_TRUE(session->MovePointer(1200, 750));
    std::string why;
    // Made first, so that the seat has a keyboard when the program starts.
    std::unique_ptr<WaylandKeyboard> keyboard = WaylandKeyboard::Connect(session->socket(), &why);
    ASSERT_TRUE(keyboard) << why;
    auto program = session->Spawn({WAYLAND_KIT_PROGRAM_PATH}, "program",
                                  {"WAYLAND_KIT_PROGRAM_DISPLAY=wayland"});
    ASSERT_TRUE(program);
    auto said = [&](const std::string& line) {
        return session->Log("program").find(line + "\n") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor([&] { return said("ready") && said("activated 1"); }))
        << session->Log("program");

    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    std::string wrong;
    EXPECT_TRUE(WaitFor([&] {
        return ShowsExactly(*opened.display, BRect(390, 290, 609, 459), BRect(400, 300, 599, 449),
                            0x1a2b3c, &wrong);
    })) << wrong;

    ASSERT_TRUE(session->MovePointer(450, 340));
    ASSERT_TRUE(session->Click(0x110));
    EXPECT_TRUE(WaitFor([&] { return said("down 50 40 1 1") && said("up 50 40 0"); }))
        << session->Log("program");

    ASSERT_TRUE(keyboard->Type(30));
    ASSERT_TRUE(keyboard->Type(30, true));
    EXPECT_TRUE(WaitFor([&] { return said("key 61") && said("key 41"); }))
        << session->Log("program");

    ASSERT_TRUE(session->Swaymsg({"[app_id=\"wayland_kit_program\"] kill"}));
    EXPECT_TRUE(WaitFor([&] { return said("quit-requested"); })) << session->Log("program");
}

}  // namespace
}  // namespace e2e
