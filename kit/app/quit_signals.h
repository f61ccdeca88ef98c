// QuitSignals: SIGTERM, SIGINT and SIGHUP as the application's quit requests while its loop runs.
//
// A session ends its programs with SIGTERM at logout, a terminal with SIGHUP, the user with
// Ctrl-C; each should end the program as its own Quit would: windows quit, the clipboard handed to
// a clipboard manager at exit, nothing left half done. While BApplication::Run's loop runs, the
// first of these signals posts B_QUIT_REQUESTED to the application; any later one ends the process
// at once with that signal's default action, so a program that does not get to its end can still
// be stopped. Signals that were ignored when the loop started (nohup, a background job) stay
// ignored, and outside Run the process's handling is the one it had, so a process with no
// application loop is not affected.
//
// The signal handler only writes the signal's number into a pipe; a thread of its own reads it and
// does the rest, where anything may be done. Kit-internal.
#pragma once

#include "kit/app/messenger.h"

namespace kit {

class QuitSignals {
public:
    // Installs the handling, sending quit requests to `application`. One at a time per process:
    // a second object made while one is installed does nothing.
    explicit QuitSignals(const BMessenger& application);
    // Puts back the dispositions found at construction and ends the thread.
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // The loop has ended: from now on every signal ends the process at once.
    void LoopEnded();

private:
    bool fInstalled = false;
};

}  // namespace kit
