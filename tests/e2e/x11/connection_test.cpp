// The connection's ends: a server that goes away ends the program cleanly with one line and a
// failure status; no server at all is said in one line naming the display tried.
#include <unistd.h>

#include "tests/e2e/x11/x11_e2e.h"

// POSIX leaves it to the program to declare this null-terminated array of "NAME=value" strings.
extern char** environ;

namespace e2e {
namespace {

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
int CountLinesOf(const std::string& text) {
    int lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

TEST(X11Connection, AServerThatGoesAwayEndsTheProgramWithOneLine) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(
        *session, {KitProgram(), "--window", "name=Main", "--window",
                   "name=Tool,look=noborder,feel=floating-all,frame=500:300:60:60,pointer",
                   "--tray", "Icon"});
    // The server is killed only after this line, so the loss meets a running program and not one
    // still connecting.
    ASSERT_TRUE(program.WaitForLine("ready")) << program.Output();
    session->KillServer();
    std::optional<int> status = program.Process().Wait(std::chrono::seconds(15));
    ASSERT_TRUE(status) << "the program hangs after losing its server\n" << program.Output();
    EXPECT_NE(*status, 0);
    // A status of 128 or more is read as 128 plus a signal number, so 139 would be reported as
    // signal 11.
    EXPECT_EQ(*status < 128, true) << "ended by signal " << *status - 128 << "\n"
                                   << program.Output();
    const std::string output = program.Output();
    const std::string line =
        "x11_kit_program: lost the connection to the X server on \"" + session->display() + "\"";
    EXPECT_NE(output.find(line), std::string::npos) << output;
    size_t first = output.find("lost the connection");
    // If the text was not found at all, first + 1 wraps round to 0 and this search finds nothing
    // either; the check above is the one that reports it.
    EXPECT_EQ(output.find("lost the connection", first + 1), std::string::npos) << "said once\n"
                                                                                << output;
}

TEST(X11Connection, WithoutAServerTheProgramSaysWhichDisplayItTriedAndFails) {
    // The inherited environment without DISPLAY, so that each case alone decides whether the
    // program sees one.
    std::vector<std::string> base;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("DISPLAY=", 0) != 0) base.emplace_back(*entry);
    // A display number no server listens on.
    int number = 4700;
    while (access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) == 0) ++number;
    struct Case {
        std::vector<std::string> extra;
        // Text the error must contain; for display 4700 it is ":4700" with its quotes, so a longer
        // number does not match.
        std::string mention;
    } cases[] = {
        {{"DISPLAY=:" + std::to_string(number)}, "\":" + std::to_string(number) + "\""},
        {{}, "DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = base;
        env.insert(env.end(), c.extra.begin(), c.extra.end());
        CommandResult run =
            RunCommand({KitProgram(), "--window", "name=Main"}, env, std::chrono::seconds(10));
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(CountLinesOf(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.mention), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace e2e
