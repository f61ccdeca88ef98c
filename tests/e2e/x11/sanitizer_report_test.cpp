// The harness's watch on the programs it starts: a sanitizer report in a child's output fails
// the test that started the child, whether the child ended by itself, was stopped, or was a
// command run to its end; ordinary output, and the words alone in a sentence, do not.
#include <gtest/gtest-spi.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/harness/child_process.h"
#include "tests/e2e/harness/sanitizer_report.h"
#include "tests/e2e/harness/wait.h"

extern char** environ;

namespace e2e {
namespace {

std::vector<std::string> OwnEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
    return env;
}

std::string LogPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("sanitizer-report-test-" + std::to_string(getpid()) + ".log"))
                                        .string();
    return path;
}

std::string ReadLog() {
    std::ifstream in(LogPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shell's words for printing its first argument on standard error.
constexpr char kPrint[] = "printf '%s' \"$1\" >&2";

// A child that prints `text` on standard error and then ends, or waits until it is stopped.
void RunChild(const std::string& text, bool waitToBeStopped) {
    std::filesystem::remove(LogPath());
    const std::string script = kPrint + std::string(waitToBeStopped ? "; exec sleep 60" : "");
    auto child = ChildProcess::Spawn({"sh", "-c", script, "sh", text}, OwnEnvironment(), LogPath());
    ASSERT_TRUE(child);
    if (waitToBeStopped)
        EXPECT_TRUE(WaitFor([&] { return ReadLog() == text; }));
    else
        EXPECT_TRUE(child->Wait(std::chrono::seconds(10)));
    child->Stop();
    std::filesystem::remove(LogPath());
}

// Reports as the sanitizers print them, each after the rule line that opens it.
constexpr char kRaceLines[] =
    "WARNING: ThreadSanitizer: data race (pid=12)\n  Write of size 4 at 0x7b04\n";
constexpr char kOverflowLines[] =
    "==12==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x6020\n";
constexpr char kUndefined[] =
    "kit/interface/view.cpp:10:5: runtime error: signed integer overflow\n";
constexpr char kLeak[] = "==12==ERROR: LeakSanitizer: detected memory leaks\n";
const std::string kRace = std::string("==================\n") + kRaceLines;
const std::string kOverflow = std::string("==================\n") + kOverflowLines;

TEST(SanitizerReport, IsFoundFromItsFirstLine) {
    struct Case {
        std::string output;
        std::string report;  // empty: none
    };
    const Case cases[] = {
        {"ready\nclosed magnifier\n", ""},
        {"a line about a runtime error in words\n", ""},
        {"ready\n" + kRace, kRaceLines},
        {"ready\n" + kOverflow, kOverflowLines},
        {std::string("ready\n") + kUndefined, kUndefined},
        {kLeak, kLeak},
    };
    for (const Case& c : cases) EXPECT_EQ(FindSanitizerReport(c.output), c.report) << c.output;
}

void ChildThatEnds() { RunChild(kRace, false); }
void ChildThatIsStopped() { RunChild(kOverflow, true); }
void CommandRunToItsEnd() {
    (void)RunCommand({"sh", "-c", kPrint, "sh", kUndefined}, OwnEnvironment());
}

TEST(SanitizerReport, InAChildsOutputFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(ChildThatEnds(), "ThreadSanitizer: data race");
    EXPECT_NONFATAL_FAILURE(ChildThatIsStopped(), "AddressSanitizer: heap-buffer-overflow");
    EXPECT_NONFATAL_FAILURE(CommandRunToItsEnd(), "runtime error: signed integer overflow");
}

TEST(SanitizerReport, OrdinaryOutputDoesNot) {
    RunChild("ready\nclosed eyedropper\n", false);
    RunChild("ready\n", true);
}

}  // namespace
}  // namespace e2e
