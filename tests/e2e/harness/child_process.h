// A program started by an end-to-end test: spawned in its own process group with a given
// environment, its output written to a log file, and stopped (group and all) when the object goes,
// or killed when the thread that spawned it ends without stopping it (spawn from the test's own
// thread). Once it has ended, a sanitizer report in its log fails the running test
// (sanitizer_report.h); the log is read through a descriptor kept open, so that a session that
// removed its folder first still has it.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    // Stops the process group if it still runs.
    ~ChildProcess();

    // Starts argv[0] (looked up in PATH) with exactly `environment` ("NAME=value" entries).
    // Standard output and error go to `log_path` (appended), standard input is /dev/null.
    // `keep_fds` are passed on to the child with their numbers unchanged.
    static std::optional<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& environment,
                                             const std::string& log_path,
                                             const std::vector<int>& keep_fds = {});

    pid_t pid() const { return pid_; }
    bool Started() const { return pid_ > 0; }
    // True while the process has not ended (reaps it when it has).
    bool Running();
    // Waits until the process ends; its exit status (128 + signal for a signal), or nothing
    // when it still runs at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // The exit status once the process has ended.
    std::optional<int> ExitStatus() const { return status_; }
    // Sends `signal` to the process group.
    void Signal(int signal);
    // SIGTERM to the group, then SIGKILL after `grace`; reaps the process.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

private:
    bool Reap(bool block);
    void CheckLog();
    void CloseLog();

    pid_t pid_ = -1;
    std::optional<int> status_;
    int log_fd_ = -1;  // the log, opened for reading
    std::string log_path_;
};

// The result of a command run to its end.
struct CommandResult {
    int status = -1;  // exit status; -1 when it could not start or timed out
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs argv to completion with `environment`, capturing its output, and kills it after `timeout`.
// A sanitizer report in its output fails the running test.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// The full path of `program` in PATH, or empty when it is not installed.
std::string FindProgram(const std::string& program);

}  // namespace e2e
