// The tray icon in a real freedesktop tray panel (trayer): docking, docking again when the panel
// restarts, and waiting for a panel that is not there yet.
#include <optional>
#include <string>

#include "kit/support/support_defs.h"
#include "tests/e2e/harness/fake_tray.h"
#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

// The icon window docked in the panel: inside the tray manager's windows, and shown there.
bool Docked(XSession& session, uint32_t icon) {
    XProbe& probe = session.probe();
    const uint32_t manager = probe.SelectionOwner("_NET_SYSTEM_TRAY_S0");
    if (!icon || !manager) return false;
    auto geometry = probe.Geometry(icon);
    return geometry && geometry->viewable && probe.Parent(icon) != probe.Root();
}

// The icon's window wherever it is in the tree (docked icons are no top-level windows).
uint32_t IconWindow(XSession& session) {
    for (uint32_t w : session.probe().Descendants())
        if (session.probe().PropertyBytes(w, "_NET_WM_NAME") == "Icon") return w;
    return 0;
}

// The line the program should say for the icon in `slot`: its 16 x 15 content in the slot's middle.
std::string PlaceLine(const WindowGeometry& slot) {
    return "moved Icon " + std::to_string(slot.x + (slot.width - 16) / 2) + " " +
           std::to_string(slot.y + (slot.height - 15) / 2);
}

// The last place the program said for the icon, "" before the first.
std::string LastPlace(const ProgramUnderTest& program) {
    return LastLineStartingWith(program, "moved Icon ");
}

TEST(X11Tray, TheIconDocksAndDocksAgainAfterThePanelRestarts) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(*session, {KitProgram(), "--tray", "Icon"});
    ASSERT_TRUE(program.WaitForLine("dock Icon 0")) << program.Output();
    uint32_t icon = 0;
    ASSERT_TRUE(WaitFor([&] { return Docked(*session, icon = IconWindow(*session)); }))
        << program.Output();
    EXPECT_FALSE(session->probe().Property32(icon, "_XEMBED_INFO").empty());

    // Its place is reported in screen coordinates: the 16 x 15 content centred in the slot the
    // panel gave it. The panel may still be sizing and placing the slot (and moving its own
    // window): the place is worked out again each time.
    std::optional<WindowGeometry> slot;
    std::string place;
    EXPECT_TRUE(WaitFor([&] {
        slot = session->probe().Geometry(icon);
        place = slot ? PlaceLine(*slot) : "";
        return slot && LastPlace(program) == place;
    })) << place
        << "\n"
        << program.Output();
    ASSERT_TRUE(slot);
    // The panel sizes the slot by the icon's size hints: room for the whole icon.
    EXPECT_GE(slot->width, 16);
    EXPECT_GE(slot->height, 15);
    const int placedBefore = program.CountLines(place);

    // The panel goes: the icon must not stand on the desktop by itself.
    session->StopTray();
    ASSERT_TRUE(WaitFor([&] {
        auto g = session->probe().Geometry(icon);
        return !g || !g->viewable;
    })) << program.Output();

    // A new panel: the icon docks again.
    std::string why;
    ASSERT_TRUE(session->StartTray(&why)) << why;
    ASSERT_TRUE(WaitFor([&] { return Docked(*session, icon = IconWindow(*session)); }))
        << program.Output();

    // Centred in its new slot too (the window left the old one with its own size again).
    std::string again;
    EXPECT_TRUE(WaitFor([&] {
        slot = session->probe().Geometry(icon);
        again = slot ? PlaceLine(*slot) : "";
        return slot && LastPlace(program) == again &&
               program.CountLines(again) > (again == place ? placedBefore : 0);
    })) << again
        << "\n"
        << program.Output();
}

TEST(X11Tray, WithoutAPanelTheIconSaysSoAndDocksWhenOneAppears) {
    E2E_START_SESSION(session, .tray = false);
    ProgramUnderTest program(*session, {KitProgram(), "--tray", "Icon"});
    // B_NO_INIT: no tray yet.
    ASSERT_TRUE(program.WaitForLine("dock Icon " + std::to_string(B_NO_INIT))) << program.Output();
    ASSERT_TRUE(program.WaitForLine("ready"));
    std::string why;
    ASSERT_TRUE(session->StartTray(&why)) << why;
    uint32_t icon = 0;
    EXPECT_TRUE(WaitFor([&] { return Docked(*session, icon = IconWindow(*session)); }))
        << program.Output();
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// What the real panel does not offer: a tray that asks for 32-bit icons. The icon asks to dock
// with a window of that visual, and asks again when a new tray takes over.
TEST(X11Tray, IconsUseTheVisualTheTrayOffersAndAskAgainOfANewTray) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    auto tray = std::make_unique<FakeTray>(session->display(), true);
    ASSERT_NE(tray->Visual(), 0u) << "Xvfb offers a 32-bit visual";
    ASSERT_TRUE(tray->Start());
    ProgramUnderTest program(*session, {KitProgram(), "--tray", "Icon"});
    uint32_t icon = tray->WaitForDockRequest(std::chrono::seconds(10));
    ASSERT_NE(icon, 0u) << program.Output();
    EXPECT_EQ(session->probe().VisualOf(icon), tray->Visual());
    std::vector<uint32_t> info = session->probe().Property32(icon, "_XEMBED_INFO");
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], 0u) << "XEmbed protocol version";

    // Embedded, the icon draws opaque pixels into its 32-bit window.
    ASSERT_TRUE(tray->Embed(icon, 300, 100));
    ASSERT_TRUE(program.WaitForLine("moved Icon 300 100")) << program.Output();
    EXPECT_TRUE(WaitFor([&] { return session->probe().RawPixel(icon, 8, 7) == 0xffe03030u; }))
        << std::hex << session->probe().RawPixel(icon, 8, 7).value_or(0);

    // The tray goes and a plain one comes: the icon asks again, now with the screen's visual.
    tray.reset();
    auto plain = std::make_unique<FakeTray>(session->display(), false);
    ASSERT_TRUE(
        WaitFor([&] { return session->probe().SelectionOwner("_NET_SYSTEM_TRAY_S0") == 0; }));
    ASSERT_TRUE(plain->Start());
    uint32_t again = plain->WaitForDockRequest(std::chrono::seconds(10));
    ASSERT_NE(again, 0u) << program.Output();
    EXPECT_EQ(session->probe().VisualOf(again), session->probe().RootVisual());
}

// The kit program's icon, undocked by the program itself (as a tray item that goes to the
// session bus), and a tray of the test's own that has its dock request and embeds it when told.
class X11TrayLeaving : public testing::Test {
protected:
    void SetUp() override {
        std::string why = XSession::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        session_ = XSession::Start({.window_manager = WindowManager::kNone, .tray = false}, &why);
        ASSERT_TRUE(session_) << why;
        tray_ = std::make_unique<FakeTray>(session_->display(), false);
        ASSERT_TRUE(tray_->Start());
        program_ = std::make_unique<ProgramUnderTest>(
            *session_, std::vector<std::string>{KitProgram(), "--tray", "Icon"});
        icon_ = tray_->WaitForDockRequest(std::chrono::seconds(10));
        ASSERT_NE(icon_, 0u) << program_->Output();
        ASSERT_TRUE(program_->WaitForLine("ready")) << program_->Output();
    }

    void Undock() {
        ASSERT_TRUE(program_->Send("undock Icon"));
        ASSERT_TRUE(program_->WaitForLine("undocked Icon")) << program_->Output();
    }

    std::unique_ptr<XSession> session_;
    std::unique_ptr<FakeTray> tray_;
    std::unique_ptr<ProgramUnderTest> program_;
    uint32_t icon_ = 0;
};

// A tray that carries out a dock request only after the icon stopped wanting it (a tray item
// that went to the session bus meanwhile): the icon leaves the tray again instead of standing
// in it as an icon that nobody serves.
TEST_F(X11TrayLeaving, AnIconEmbeddedAfterItStoppedWantingTheTrayLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(Undock());
    ASSERT_TRUE(tray_->Embed(icon_, 300, 100));
    XProbe& probe = session_->probe();
    EXPECT_TRUE(WaitFor([&] {
        auto geometry = probe.Geometry(icon_);
        return geometry && !geometry->viewable && probe.Parent(icon_) == probe.Root();
    })) << program_->Output();
    EXPECT_EQ(program_->CountLines("moved Icon 300 100"), 0) << program_->Output();
}

// An icon that leaves a slot larger than itself is its own size and place again: the slot's
// margins no longer shift the places the server reports, and the slot's size does not come back
// as the window's.
TEST_F(X11TrayLeaving, AnIconThatLeavesALargerSlotIsItsOwnSizeAndPlaceAgain) {
    // The 16 x 15 content in the middle of a 24-pixel slot.
    ASSERT_TRUE(tray_->Embed(icon_, 300, 100, 24));
    ASSERT_TRUE(program_->WaitForLine("moved Icon 304 104")) << program_->Output();
    ASSERT_NO_FATAL_FAILURE(Undock());
    ASSERT_TRUE(program_->Send("move Icon 500 400"));
    XProbe& probe = session_->probe();
    EXPECT_TRUE(WaitFor([&] {
        auto geometry = probe.Geometry(icon_);
        return probe.Parent(icon_) == probe.Root() && geometry && geometry->x == 500 &&
               geometry->y == 400 && geometry->width == 16 && geometry->height == 15;
    })) << program_->Output();
    EXPECT_TRUE(program_->WaitForLine("moved Icon 500 400")) << program_->Output();
    EXPECT_EQ(program_->CountLines("moved Icon 504 404"), 0) << program_->Output();
    EXPECT_EQ(program_->CountLines("resized Icon", true), 0) << program_->Output();
}

}  // namespace
}  // namespace e2e
