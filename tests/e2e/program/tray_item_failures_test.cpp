// The tray item when it cannot be added, or is hard to reach, as a user meets it from a terminal:
// no display or a dead one, a registry folder that is not private, a program file in a folder
// whose name is not UTF-8 text, no tray yet, clients of the registry that never ask anything,
// and a persistent item ended by a signal. What the program prints on each stream, its status,
// and what it leaves behind.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "kit/deskbar/tray_socket.h"
#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

// A display number that no server answers on: no socket and no lock file of a server.
std::string DeadDisplay() {
    for (int number = 900; number < 1000; ++number) {
        const std::string n = std::to_string(number);
        if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock"))
            return ":" + n;
    }
    return ":999";
}

// The process id of the docked icon's process, once an icon is docked; 0 when none docks.
uint32_t DockedPid(XSession& session) {
    uint32_t pid = 0;
    WaitFor([&] {
        const uint32_t icon = DockedIcon(session);
        const std::vector<uint32_t> value =
            icon ? session.probe().Property32(icon, "_NET_WM_PID") : std::vector<uint32_t>{};
        pid = value.empty() ? 0 : value[0];
        return pid != 0;
    });
    return pid;
}

// Gone, or a zombie that nothing runs in any more (the item is nobody's child but init's).
bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && text.compare(close + 2, 1, "Z") == 0);
}

struct Installation {
    std::vector<std::string> args;
    const char* line;  // standard output's line for it
};
const Installation kInstallations[] = {
    {{"--deskbar"}, kOneShotLine},
    {{"--deskbar", "--persist"}, kPersistentLine},
};

TEST(ProgramTrayItemFailures, WithoutADisplayTheProgramSaysWhyAndFails) {
    E2E_START_SESSION(session);
    ASSERT_EQ(RunSpyglint(*session, {"-h"}).status, 0);  // the settings file exists from now on
    std::vector<std::string> noDisplay = session->Environment();
    std::erase_if(noDisplay, [](const std::string& e) { return e.starts_with("DISPLAY="); });
    struct Display {
        const char* what;
        std::vector<std::string> environment;
    };
    const Display displays[] = {
        {"no DISPLAY", noDisplay},
        {"a dead display", EnvironmentWith(*session, {"DISPLAY=" + DeadDisplay()})},
    };
    for (const Display& display : displays) {
        for (const Installation& installation : kInstallations) {
            SCOPED_TRACE(std::string(display.what) + ", " + installation.args.back());
            std::vector<std::string> argv = {Spyglint()};
            argv.insert(argv.end(), installation.args.begin(), installation.args.end());
            const CommandResult result =
                RunCommand(argv, display.environment, std::chrono::seconds(20));
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_EQ(result.out, std::string(kNoItemLine) + installation.line);
            EXPECT_EQ(Lines(result.err), 1) << result.err;
            EXPECT_NE(result.err.find("cannot open the X display"), std::string::npos)
                << result.err;
        }
    }
    EXPECT_FALSE(fs::exists(AutostartEntry(*session)));
}

TEST(ProgramTrayItemFailures, ARegistryFolderOpenToOthersStopsTheItemWithAReason) {
    E2E_START_SESSION(session);
    ASSERT_EQ(RunSpyglint(*session, {"-h"}).status, 0);
    const std::string registry = session->folder() + "/run/kit";
    ASSERT_EQ(::mkdir(registry.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(registry.c_str(), 0755), 0);
    for (const Installation& installation : kInstallations) {
        SCOPED_TRACE(installation.args.back());
        const CommandResult result = RunSpyglint(*session, installation.args);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(result.out, std::string(kNoItemLine) + installation.line);
        EXPECT_EQ(Lines(result.err), 1) << result.err;
        EXPECT_NE(result.err.find("could not be started: the tray registry's folder"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_FALSE(fs::exists(AutostartEntry(*session)));
    EXPECT_FALSE(AnyIconWindow(*session));
}

TEST(ProgramTrayItemFailures, WithoutATrayTheItemIsAddedAndDocksWhenOneStarts) {
    E2E_START_SESSION(session, .tray = false);
    const CommandResult added = RunSpyglint(*session, {"--deskbar", "--persist"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, std::string(kNoItemLine) + kNoSettingsLines + kPersistentLine);
    EXPECT_EQ(Lines(added.err), 1) << added.err;
    EXPECT_NE(added.err.find("no system tray is running"), std::string::npos) << added.err;
    EXPECT_TRUE(fs::exists(AutostartEntry(*session)));

    std::string why;
    ASSERT_TRUE(session->StartTray(&why)) << why;
    EXPECT_NE(DockedPid(*session), 0u);
    EXPECT_EQ(RunSpyglint(*session, {"-h"}).out, kUsage);
    EXPECT_TRUE(WaitFor([&] { return !AnyIconWindow(*session); }));
}

TEST(ProgramTrayItemFailures, AProgramInAFolderWhoseNameIsNotUtf8RefusesOnlyToStay) {
    E2E_START_SESSION(session);
    ASSERT_EQ(RunSpyglint(*session, {"-h"}).status, 0);
    // A copy, not a link: the program finds its own file through the link.
    const fs::path folder = fs::path(session->home()) / "\xff\xfe";
    ASSERT_TRUE(fs::create_directory(folder));
    fs::copy_file(Spyglint(), folder / "spyglint");
    fs::create_directory_symlink(fs::path(Spyglint()).parent_path() / "icons", folder / "icons");
    const std::string copy = (folder / "spyglint").string();

    const CommandResult persistent = RunCommand({copy, "--deskbar", "--persist"},
                                                session->Environment(), std::chrono::seconds(20));
    EXPECT_EQ(persistent.status, 1) << persistent.err;
    EXPECT_EQ(persistent.out, std::string(kNoItemLine) + kPersistentLine);
    EXPECT_EQ(Lines(persistent.err), 1) << persistent.err;
    EXPECT_NE(persistent.err.find("was not added: the path of its program file is not UTF-8 text"),
              std::string::npos)
        << persistent.err;
    // Refused before anything started.
    EXPECT_FALSE(fs::exists(AutostartEntry(*session)));
    EXPECT_FALSE(AnyIconWindow(*session));

    const CommandResult oneShot =
        RunCommand({copy, "--deskbar"}, session->Environment(), std::chrono::seconds(20));
    EXPECT_EQ(oneShot.status, 0) << oneShot.err;
    EXPECT_EQ(oneShot.out, std::string(kNoItemLine) + kOneShotLine);
    EXPECT_EQ(oneShot.err, "");
    EXPECT_NE(DockedPid(*session), 0u);
}

TEST(ProgramTrayItemFailures, ClientsOfTheRegistryThatAskNothingDoNotKeepTheIconIn) {
    E2E_START_SESSION(session);
    const CommandResult added = RunSpyglint(*session, {"--deskbar"});
    ASSERT_EQ(added.status, 0) << added.err;
    const uint32_t pid = DockedPid(*session);
    ASSERT_NE(pid, 0u) << added.err;
    std::string socket;
    for (const auto& entry : fs::recursive_directory_iterator(session->folder() + "/run/kit"))
        if (entry.path().filename() == std::to_string(pid) + ".sock")
            socket = entry.path().string();
    ASSERT_FALSE(socket.empty());
    std::vector<kit::ScopedFd> silent(5);
    for (kit::ScopedFd& peer : silent) ASSERT_EQ(kit::connect_local(socket, &peer), B_OK);

    // Found and removed: no "Unable to remove" line.
    const CommandResult help = RunSpyglint(*session, {"-h"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, kUsage);
    EXPECT_TRUE(WaitFor([&] { return !AnyIconWindow(*session); }));
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid_t(pid)); }));
}

TEST(ProgramTrayItemFailures, APersistentItemEndedByASignalKeepsItsAutostartEntry) {
    E2E_START_SESSION(session);
    const CommandResult added = RunSpyglint(*session, {"--deskbar", "--persist"});
    ASSERT_EQ(added.status, 0) << added.err;
    const uint32_t pid = DockedPid(*session);
    ASSERT_NE(pid, 0u) << added.err;
    ASSERT_TRUE(fs::exists(AutostartEntry(*session)));

    // As a logout ends it: the next login is to start it again.
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(pid_t(pid)); }));
    EXPECT_TRUE(WaitFor([&] { return !AnyIconWindow(*session); }));
    EXPECT_TRUE(fs::exists(AutostartEntry(*session)));
}

}  // namespace
}  // namespace e2e
