// A program that an end-to-end test runs in an XSession and watches through its output: it
// waits for lines to appear (with a time-out), and, for programs that read commands from a FIFO
// (x11_kit_program --control), sends them.
//
//   e2e::ProgramUnderTest program(*session, {X11_KIT_PROGRAM_PATH, "--window", "name=Main"});
//   ASSERT_TRUE(program.WaitForLine("ready"));
//   program.Send("move Main 300 200");
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness/child_process.h"

namespace e2e {

class XSession;

class ProgramUnderTest {
public:
    // Starts argv in the session; with `control` the program gets "--control <fifo>" appended.
    ProgramUnderTest(const XSession& session, std::vector<std::string> argv, bool control = true,
                     const std::string& logName = "program");
    ~ProgramUnderTest();

    bool Started() const { return fChild.has_value(); }
    ChildProcess& Process() { return *fChild; }
    // Everything the program wrote so far (standard output and error together).
    std::string Output() const;
    // True once a line of the output equals `line` (or starts with it, when `prefix`).
    bool WaitForLine(const std::string& line,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10),
                     bool prefix = false) const;
    // How many lines equal `line` (or start with it, when `prefix`) so far.
    int CountLines(const std::string& line, bool prefix = false) const;
    // Writes one command line to the control FIFO.
    bool Send(const std::string& command);

private:
    const XSession& fSession;
    std::string fLogName, fFifo;
    int fFifoFd = -1;
    std::optional<ChildProcess> fChild;
};

}  // namespace e2e
