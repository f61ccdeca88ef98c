/*
 * Starts a child in a session and follows it by reading its log again from the beginning for every
 * check, so a line printed before a wait began still satisfies it. Commands travel the other way
 * through a FIFO in the session folder, which is created before the child starts and kept open
 * until this object is destroyed.
 */
#include "tests/e2e/harness/watched_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

#include "tests/e2e/harness/wait.h"
#include "tests/e2e/harness/x_session.h"

namespace e2e {

ProgramUnderTest::ProgramUnderTest(const XSession& session, std::vector<std::string> argv,
                                   bool control, const std::string& logName)
    : fSession(session), fLogName(logName) {
    if (control) {
        fFifo = session.folder() + "/" + logName + ".control";
        // After a failure here no child is started: Started() is false, and Send refuses because
        // the descriptor is still -1.
        if (mkfifo(fFifo.c_str(), 0600) != 0) return;
        // Opened for reading and writing, so that the open does not wait for the program.
        fFifoFd = open(fFifo.c_str(), O_RDWR | O_CLOEXEC);
        argv.push_back("--control");
        argv.push_back(fFifo);
    }
    fChild = session.Spawn(argv, logName);
}

ProgramUnderTest::~ProgramUnderTest() {
    // The child object goes first, so that the FIFO stays open and on disk for as long as it
    // exists.
    fChild.reset();
    if (fFifoFd >= 0) close(fFifoFd);
    if (!fFifo.empty()) unlink(fFifo.c_str());
}

std::string ProgramUnderTest::Output() const { return fSession.Log(fLogName); }

// rfind with position 0 can match only at the start of a line: with prefix, "ready" counts "ready
// 3" but not "not ready".
int ProgramUnderTest::CountLines(const std::string& line, bool prefix) const {
    std::istringstream in(Output());
    std::string each;
    int count = 0;
    while (std::getline(in, each)) count += prefix ? each.rfind(line, 0) == 0 : each == line;
    return count;
}

bool ProgramUnderTest::WaitForLine(const std::string& line, std::chrono::milliseconds timeout,
                                   bool prefix) const {
    return WaitFor(
        [&] {
            std::istringstream in(Output());
            std::string each;
            while (std::getline(in, each))
                if (prefix ? each.rfind(line, 0) == 0 : each == line) return true;
            return false;
        },
        timeout);
}

bool ProgramUnderTest::Send(const std::string& command) {
    if (fFifoFd < 0) return false;
    std::string text = command + "\n";
    // The newline ends the command for the reader; a partial write counts as failure.
    return write(fFifoFd, text.data(), text.size()) == ssize_t(text.size());
}

}  // namespace e2e
