// How a tray item meets the end of its panel or of itself: a panel killed outright (tint2 takes
// its icons' windows with it, trayer hands them back through its save-set), a client that only
// pretends to be a tray, another client destroying the tray's window for the icon, and the
// SIGTERM a session sends at logout.
#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "tests/e2e/harness/fake_tray.h"
#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

// The windows of the tray item, docked or not (no launcher window runs in these tests).
std::vector<uint32_t> IconWindows(XSession& session) {
    XProbe& probe = session.probe();
    std::vector<uint32_t> icons;
    for (uint32_t window : probe.Descendants())
        if (probe.PropertyBytes(window, "_NET_WM_NAME") == "Spyglint") icons.push_back(window);
    return icons;
}

// Whether any of them can be seen, docked or not.
bool AnyIconShown(XSession& session) {
    for (uint32_t window : IconWindows(session)) {
        auto geometry = session.probe().Geometry(window);
        if (geometry && geometry->viewable) return true;
    }
    return false;
}

uint32_t PidOf(XSession& session, uint32_t window) {
    if (!window) return 0;
    const std::vector<uint32_t> pid = session.probe().Property32(window, "_NET_WM_PID");
    return pid.empty() ? 0 : pid[0];
}

// The item's process is not the test's child: it has ended once it is gone or a zombie.
bool Ended(uint32_t pid) {
    if (::kill(pid_t(pid), 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ProgramTrayItemEnding, AKilledPanelBringsThePersistentIconBackAndEndsTheOneShotItem) {
    struct Panel {
        TrayPanel panel;
        const char* name;
    };
    for (const Panel& panel :
         {Panel{TrayPanel::kTint2, "tint2"}, Panel{TrayPanel::kTrayer, "trayer"}}) {
        for (bool persistent : {true, false}) {
            SCOPED_TRACE(std::string(panel.name) + (persistent ? ", persistent" : ", one-shot"));
            E2E_START_SESSION(session, .tray_panel = panel.panel);
            const std::vector<std::string> args =
                persistent ? std::vector<std::string>{"--deskbar", "--persist"}
                           : std::vector<std::string>{"--deskbar"};
            CommandResult added = RunSpyglint(*session, args);
            ASSERT_EQ(added.status, 0) << added.err;
            ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; })) << added.err;
            const uint32_t pid = PidOf(*session, DockedIcon(*session));
            ASSERT_NE(pid, 0u);

            session->KillTray();
            std::string why;
            if (persistent) {
                // Waiting for the next panel, out of sight: not on the desktop, not framed by
                // the window manager (trayer's save-set hands the icon back mapped).
                EXPECT_TRUE(WaitFor([&] { return !AnyIconShown(*session); }));
                ASSERT_TRUE(session->StartTray(&why)) << why;
                EXPECT_TRUE(WaitFor([&] {
                    const uint32_t icon = DockedIcon(*session);
                    return icon && PidOf(*session, icon) == pid;
                }));
            } else {
                EXPECT_TRUE(WaitFor([&] { return Ended(pid); }));
                ASSERT_TRUE(session->StartTray(&why)) << why;
                EXPECT_TRUE(IconWindows(*session).empty());
            }
        }
    }
}

TEST(ProgramTrayItemEnding, AnEmbeddedNotifyFromAClientThatIsNoTrayIsIgnored) {
    E2E_START_SESSION(session, .tray = false);
    CommandResult added = RunSpyglint(*session, {"--deskbar", "--persist"});
    ASSERT_EQ(added.status, 0) << added.err;
    uint32_t icon = 0;
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<uint32_t> icons = IconWindows(*session);
        icon = icons.empty() ? 0 : icons[0];
        return icon != 0;
    }));
    XProbe& probe = session->probe();
    // XEMBED_EMBEDDED_NOTIFY (0), naming the root as the embedder, from this probe: the icon was
    // never reparented, nobody embedded it.
    ASSERT_TRUE(probe.SendTo(icon, "_XEMBED", {0, 0, 0, probe.Root(), 0}));
    ASSERT_TRUE(probe.Ping(icon, std::chrono::seconds(5)));
    auto geometry = probe.Geometry(icon);
    ASSERT_TRUE(geometry);
    EXPECT_FALSE(geometry->viewable);
    EXPECT_EQ(probe.Parent(icon), probe.Root());
    EXPECT_TRUE(probe.Property32(icon, "WM_STATE").empty()) << "managed by the window manager";

    // The icon still waits for a tray, and the first real one gets it.
    std::string why;
    ASSERT_TRUE(session->StartTray(&why)) << why;
    EXPECT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; }));
}

TEST(ProgramTrayItemEnding, AnIconWhoseTrayWindowAnotherClientDestroysAsksTheTrayAgain) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false);
    FakeTray tray(session->display(), false);
    ASSERT_TRUE(tray.Start());
    ProgramUnderTest program(*session, {KitProgram(), "--tray", "Icon"});
    const uint32_t icon = tray.WaitForDockRequest(std::chrono::seconds(10));
    ASSERT_NE(icon, 0u) << program.Output();
    ASSERT_TRUE(tray.Embed(icon, 300, 100));
    ASSERT_TRUE(program.WaitForLine("moved Icon 300 100")) << program.Output();

    // The tray's window for the icon goes, and the icon's window inside it.
    session->probe().DestroyWindow(session->probe().Parent(icon));
    const uint32_t again = tray.WaitForDockRequest(std::chrono::seconds(10));
    ASSERT_NE(again, 0u) << program.Output();
    EXPECT_NE(again, icon);
    ASSERT_TRUE(tray.Embed(again, 400, 100));
    EXPECT_TRUE(program.WaitForLine("moved Icon 400 100")) << program.Output();
    EXPECT_EQ(program.Output().find("X11:"), std::string::npos) << program.Output();
}

TEST(ProgramTrayItemEnding, SigtermLeavesTheColourToTheClipboardManagerAndKeepsTheItemsEntry) {
    E2E_START_SESSION(session, .clipboard_manager = true);
    ProgramUnderTest patch(
        *session,
        {KitProgram(), "--window", "name=Patch,look=noborder,frame=300:300:200:200,color=1a2b3c"},
        false, "patch");
    ASSERT_TRUE(patch.WaitForLine("ready")) << patch.Output();
    WithSettings(*session, [](SpyglintSettings& settings) { settings.SetEyedropperUseHex(true); });
    CommandResult added = RunSpyglint(*session, {"--deskbar", "--persist"});
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; })) << added.err;
    ASSERT_NO_FATAL_FAILURE(PickAt400WithTheEyedropper(*session));
    ASSERT_TRUE(WaitFor([&] { return Clipboard(*session) == "1a2b3c"; })) << Clipboard(*session);

    const std::string settingsFile = session->config_home() + "/x-vnd.quorvane.Spyglint_settings";
    const std::string settings = FileText(settingsFile);
    ASSERT_FALSE(settings.empty());
    const uint32_t pid = PidOf(*session, DockedIcon(*session));
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return Ended(pid); }));

    // The manager holds the colour now, the settings are as they were, and the next login
    // brings the item back.
    EXPECT_NE(session->probe().SelectionOwner("CLIPBOARD"), 0u);
    EXPECT_EQ(Clipboard(*session), "1a2b3c") << session->Log("clipboard-manager");
    EXPECT_EQ(FileText(settingsFile), settings);
    EXPECT_TRUE(std::filesystem::exists(AutostartEntry(*session)));
    EXPECT_TRUE(IconWindows(*session).empty());
}

}  // namespace
}  // namespace e2e
