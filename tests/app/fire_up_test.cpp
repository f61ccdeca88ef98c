// The application object run to its end on the headless display with a chosen command line:
// what it prints, which installation it makes, and the launcher window without arguments.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/fire_up.h"
#include "kit/app/app_defs.h"
#include "kit/deskbar/autostart_entry.h"
#include "kit/deskbar/deskbar.h"
#include "kit/storage/path.h"
#include "settings/spyglint_settings.h"
#include "tests/app/program_fixture.h"
#include "tray/tray_view.h"

using kit::_set_application_argv;

namespace {

using testing_support::wait_for;
using testing_support::wait_until_shown;

constexpr char kNoItem[] = "Unable to remove Spyglint from BDeskbar\n";

class FireUpAppTest : public app_testing::ProgramTest {
protected:
    void TearDown() override {
        _set_application_argv(0, nullptr);
        (void)BDeskbar().RemoveItem("Spyglint");
        EXPECT_TRUE(wait_for([&] { return display().Windows().empty(); }));
        ProgramTest::TearDown();
    }

    // Runs the program with `args` after its name until it ends by itself, with `meanwhile`
    // on a thread of its own while it runs; returns what it printed.
    std::string Run(const std::vector<const char*>& args,
                    const std::function<void()>& meanwhile = {}) {
        std::vector<const char*> argv = {"spyglint"};
        argv.insert(argv.end(), args.begin(), args.end());
        _set_application_argv(int(argv.size()), argv.data());

        testing::internal::CaptureStdout();
        std::atomic<bool> ended{false};
        {
            FireUpApp app;
            // A program that does not end in time is told to, and the test fails.
            std::thread helper([&] {
                if (meanwhile) meanwhile();
                if (!wait_for([&] { return ended.load(); })) {
                    ADD_FAILURE() << "the program did not end";
                    (void)be_app_messenger.SendMessage(B_QUIT_REQUESTED);
                }
            });
            app.Run();
            ended = true;
            helper.join();
            fExitStatus = app.ExitStatus();
        }
        return testing::internal::GetCapturedStdout();
    }

    int fExitStatus = -1;  // of the last Run

    bool HasAutostartEntry() {
        return std::filesystem::exists(ConfigFolder() + "/autostart/" +
                                       kit::autostart_file_name("Spyglint"));
    }
};

struct CommandLine {
    std::vector<const char*> args;
    const char* printed;  // after the start-up line
    bool persistent;
};

TEST_F(FireUpAppTest, ArgumentsChooseTheInstallationOrTheUsageAndTheProgramQuits) {
    const CommandLine cases[] = {
        {{"--deskbar"}, kSpyglintOneShotLine, false},
        {{"--deskbar", "--persist"}, kSpyglintPersistentLine, true},
        {{"--persist", "--deskbar"}, kSpyglintPersistentLine, true},
        {{"--DESKBAR-PERSIST"}, kSpyglintPersistentLine, true},
        {{"-x", "nodeskbar", "whatever"}, kSpyglintOneShotLine, false},
        {{"--persist"}, kSpyglintUsage, false},
        {{"-h"}, kSpyglintUsage, false},
    };
    for (const CommandLine& c : cases) {
        std::string line;
        for (const char* arg : c.args) line += std::string(arg) + " ";
        SCOPED_TRACE(line);
        // Whatever an earlier start left in the tray is gone, so each start prints its first line.
        (void)BDeskbar().RemoveItem("Spyglint");
        ASSERT_TRUE(wait_for([&] { return display().Windows().empty(); }));

        // Exactly these lines: no launcher opens on the way out, so no usage text follows.
        EXPECT_EQ(Run(c.args), std::string(kNoItem) + c.printed);
        EXPECT_EQ(fExitStatus, 0);
        EXPECT_EQ(HasAutostartEntry(), c.persistent);
    }
}

TEST_F(FireUpAppTest, EveryStartRemovesTheItemAndRecordsTheApplicationFolder) {
    {
        const std::unique_ptr<BView> item(instantiate_deskbar_item());
        ASSERT_EQ(BDeskbar().AddItem(item.get()), B_OK);
        SpyglintSettings settings;
        settings.SetAppPath(BPath("/nowhere"));
    }
    ASSERT_TRUE(BDeskbar().HasItem("Spyglint"));

    EXPECT_EQ(Run({"-h"}), kSpyglintUsage);
    EXPECT_FALSE(BDeskbar().HasItem("Spyglint"));

    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    SpyglintSettings settings;
    ASSERT_NE(settings.AppPath().Path(), nullptr);
    EXPECT_EQ(std::string(settings.AppPath().Path()), program.parent_path().string());
}

TEST_F(FireUpAppTest, WithoutArgumentsTheLauncherRunsUntilItIsClosed) {
    std::atomic<bool> shown{false};
    const std::string printed = Run({}, [&] {
        shown = wait_until_shown("Spyglint");
        // Closing the window ends the program.
        display().RequestClose("Spyglint");
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(printed, std::string(kNoItem) + kSpyglintUsage);
}

}  // namespace
