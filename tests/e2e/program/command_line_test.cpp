// The program started from a terminal in a private X desktop: exactly the lines it prints, its
// exit status, and what each start does to a tray item already running.
#include <fstream>

#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

TEST(ProgramCommandLine, HelpAndPersistAlonePrintTheUsageAndExit) {
    E2E_START_SESSION(session);
    for (const char* option : {"-h", "--persist"}) {
        SCOPED_TRACE(option);
        // A first run finds no item and no settings file.
        const std::filesystem::path settings =
            session->config_home() + "/x-vnd.quorvane.Spyglint_settings";
        std::filesystem::remove(settings);
        CommandResult first = RunSpyglint(*session, {option});
        EXPECT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(first.out, std::string(kNoItemLine) + kNoSettingsLines + kUsage);
        EXPECT_TRUE(std::filesystem::exists(settings));

        CommandResult later = RunSpyglint(*session, {option});
        EXPECT_EQ(later.status, 0) << later.err;
        EXPECT_EQ(later.out, std::string(kNoItemLine) + kUsage);
        // No window was opened on the way out.
        EXPECT_EQ(session->probe().FindWindowByName("Spyglint"), 0u);
    }
}

TEST(ProgramCommandLine, ASettingsFolderThatCannotBeWrittenOnlyCostsTheSettings) {
    E2E_START_SESSION(session);
    // Not a folder: nothing can be made below it, whoever runs the test.
    const std::string blocker = session->home() + "/blocker";
    std::ofstream(blocker) << "a file where the settings folder should be\n";
    CommandResult result =
        RunSpyglint(*session, {"-h"}, {"XDG_CONFIG_HOME=" + blocker + "/config"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(kNoItemLine) + kNoSettingsLines + kSaveFailedLine + kUsage);
}

TEST(ProgramCommandLine, TheLauncherTakesTheIconOutOfTheTrayAndPrintsTheUsage) {
    E2E_START_SESSION(session);
    CommandResult added = RunSpyglint(*session, {"--deskbar"});
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_TRUE(WaitFor([&] { return DockedIcon(*session) != 0; })) << added.err;

    ProgramUnderTest launcher(*session, {Spyglint()}, false, "launcher");
    ASSERT_TRUE(launcher.Started());
    ASSERT_TRUE(Shown(*session, "Spyglint")) << launcher.Output();
    // Fitted to its contents, wider and taller than the frame it was made with (331 x 151):
    // as wide as the logo, with the rows above it.
    auto frame = session->probe().Geometry(session->probe().FindWindowByName("Spyglint"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 320);
    EXPECT_GT(frame->height, 170);
    // The item found this time: no first line, only the usage text.
    EXPECT_TRUE(WaitFor([&] { return launcher.Output() == kUsage; })) << launcher.Output();
    EXPECT_TRUE(WaitFor([&] { return !AnyIconWindow(*session); }));

    // Closing the launcher ends the program.
    XProbe& probe = session->probe();
    ASSERT_TRUE(probe.SendToRoot(probe.FindWindowByName("Spyglint"), "_NET_CLOSE_WINDOW", {0, 2}));
    EXPECT_EQ(launcher.Process().Wait(std::chrono::seconds(10)), std::optional<int>(0))
        << launcher.Output();
}

}  // namespace
}  // namespace e2e
