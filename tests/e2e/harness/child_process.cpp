/*
 * Starts programs in process groups of their own, either as long-lived children with a log or as
 * commands run to their end with captured output. Both routes look the program up, build its exec
 * arrays, fork and hand the child to ExecChild, which sets up its group, signals and descriptors
 * before the exec. For a long-lived child, Running, Wait and Stop all collect the exit through
 * Reap, which stores the status and then checks the log. The pid and the log descriptor move
 * together, so one object at a time answers for a group.
 */
#include "tests/e2e/harness/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "tests/e2e/harness/sanitizer_report.h"
#include "tests/e2e/harness/wait.h"

namespace e2e {

namespace {

// argv and environment as the exec call wants them; built before fork, since the child of a
// threaded process may only make async-signal-safe calls.
struct ExecStrings {
    explicit ExecStrings(const std::vector<std::string>& strings) : storage(strings) {
        for (std::string& s : storage) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    // `pointers` refers into these strings, so they must stay unchanged until the exec; a copy of
    // the struct would still point at the original's strings.
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

[[noreturn]] void ExecChild(const std::string& path, char* const* argv, char* const* envp,
                            int in_fd, int out_fd, int err_fd, std::vector<int> keep_fds) {
    setpgid(0, 0);
    // A test process that dies without cleaning up (killed by a time-out, crashed) takes its
    // servers and programs with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test process may block or ignore signals on some threads; the child starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across exec, unlike a handled one, which exec resets. With
    // the default back, writing to a closed pipe ends the program.
    signal(SIGPIPE, SIG_DFL);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    // Ascending order lets one pass close the gaps between kept descriptors. For {7, 5} it closes
    // 3 to 4, keeps 5, closes 6, keeps 7, and the last call closes 8 and up.
    std::sort(keep_fds.begin(), keep_fds.end());
    unsigned next = 3;
    for (int fd : keep_fds) {
        if (fd < 3) continue;
        if (unsigned(fd) > next) close_range(next, unsigned(fd) - 1, 0);
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
        next = unsigned(fd) + 1;
    }
    close_range(next, ~0u, 0);
    execve(path.c_str(), argv, envp);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written twice. The parent sees a failed exec as status 127.
    _exit(127);
}

std::string ReadFile(const std::string& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(fd);
    return text;
}

}  // namespace

std::string FindProgram(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + program;
        // X_OK also holds for a folder that may be searched, so the file type is checked too. That
        // turns away an empty name as well: it gives "/usr/bin/", a folder.
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      status_(other.status_),
      log_fd_(other.log_fd_),
      log_path_(std::move(other.log_path_)) {
    other.pid_ = -1;
    other.log_fd_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Stop();
        CloseLog();
        pid_ = other.pid_;
        status_ = other.status_;
        log_fd_ = other.log_fd_;
        log_path_ = std::move(other.log_path_);
        other.pid_ = -1;
        other.log_fd_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    Stop();
    CloseLog();
}

void ChildProcess::CloseLog() {
    if (log_fd_ >= 0) close(log_fd_);
    log_fd_ = -1;
}

void ChildProcess::CheckLog() {
    if (log_fd_ < 0) return;
    std::string text;
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(log_fd_, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, size_t(n));
        at += n;
    }
    CloseLog();  // once per process
    FailOnSanitizerReport(text, log_path_);
}

std::optional<ChildProcess> ChildProcess::Spawn(const std::vector<std::string>& argv,
                                                const std::vector<std::string>& environment,
                                                const std::string& log_path,
                                                const std::vector<int>& keep_fds) {
    if (argv.empty()) return std::nullopt;
    std::string path = FindProgram(argv[0]);
    if (path.empty()) return std::nullopt;
    int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Opened after the writing descriptor, which creates the file when it is new. The parent keeps
    // this one for CheckLog and closes the other after the fork.
    int read_fd = log_fd >= 0 ? open(log_path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (in_fd < 0 || log_fd < 0 || read_fd < 0) {
        if (in_fd >= 0) close(in_fd);
        if (log_fd >= 0) close(log_fd);
        if (read_fd >= 0) close(read_fd);
        return std::nullopt;
    }
    ExecStrings args(argv), env(environment);
    pid_t pid = fork();
    if (pid == 0)
        ExecChild(path, args.pointers.data(), env.pointers.data(), in_fd, log_fd, log_fd, keep_fds);
    close(in_fd);
    close(log_fd);
    if (pid < 0) {
        close(read_fd);
        return std::nullopt;
    }
    // Set the group from both sides so that a Signal right after Spawn reaches the child.
    setpgid(pid, pid);
    // A returned object means that the fork worked, not the exec: a program that could not be
    // executed shows up later as exit status 127.
    ChildProcess child;
    child.pid_ = pid;
    child.log_fd_ = read_fd;
    child.log_path_ = log_path;
    return child;
}

bool ChildProcess::Reap(bool block) {
    if (pid_ <= 0) return true;
    // A process can be waited for only once, so later calls answer from the stored status.
    if (status_) return true;
    int raw = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    if (done < 0) {
        status_ = -1;
        return true;
    }
    // A child killed by SIGKILL (9) gives 137, one ended by SIGTERM (15) gives 143.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    CheckLog();
    return true;
}

bool ChildProcess::Running() { return pid_ > 0 && !Reap(false); }

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return status_;
    if (!WaitFor([this] { return Reap(false); }, timeout, 5ms)) return std::nullopt;
    return status_;
}

void ChildProcess::Signal(int sig) {
    // Without this check a pid_ of -1 could reach the single-process kill below, where -1 means
    // every process the user may signal. That fallback is also barred once the child is reaped, as
    // its number may then belong to another process.
    if (pid_ <= 0) return;
    // The group may hold helpers the program started; they go with it.
    if (kill(-pid_, sig) != 0 && !status_) kill(pid_, sig);
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return;
    if (!status_) {
        Signal(SIGTERM);
        if (!Wait(grace)) {
            Signal(SIGKILL);
            Reap(true);
        }
    }
    // Helpers left in the group after the leader ended.
    kill(-pid_, SIGKILL);
    // Makes a second Stop, such as the destructor's, do nothing. status_ is kept, so Wait and
    // ExitStatus still answer afterwards.
    pid_ = -1;
}

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout) {
    CommandResult result;
    // Files rather than pipes: the loop below only polls for the exit, and a command with much
    // output would block on a full pipe that nobody reads. mkstemp writes the final name into
    // these arrays.
    char out_path[] = "/tmp/e2e-out-XXXXXX";
    char err_path[] = "/tmp/e2e-err-XXXXXX";
    int out_fd = mkstemp(out_path);
    int err_fd = mkstemp(err_path);
    if (out_fd < 0 || err_fd < 0) {
        if (out_fd >= 0) close(out_fd), unlink(out_path);
        if (err_fd >= 0) close(err_fd), unlink(err_path);
        return result;
    }
    std::string path = FindProgram(argv.empty() ? std::string() : argv[0]);
    int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!path.empty() && in_fd >= 0) {
        ExecStrings args(argv), env(environment);
        pid_t pid = fork();
        if (pid == 0)
            ExecChild(path, args.pointers.data(), env.pointers.data(), in_fd, out_fd, err_fd, {});
        if (pid > 0) {
            setpgid(pid, pid);
            int raw = 0;
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            pid_t done = 0;
            while ((done = waitpid(pid, &raw, WNOHANG)) == 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(2ms);
            if (done == 0) {
                kill(-pid, SIGKILL);
                waitpid(pid, &raw, 0);
                result.timed_out = true;
            } else if (done > 0 && WIFEXITED(raw)) {
                // Death by a signal leaves status at -1 with timed_out false, unlike Reap, which
                // reports 128 plus the signal.
                result.status = WEXITSTATUS(raw);
            }
            // Whatever the command left behind in its group (xclip's server, for one) is its own.
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(out_fd);
    close(err_fd);
    // Read through a new descriptor, which starts at offset 0; out_fd shares its position with the
    // child and stands after what was written.
    result.out = ReadFile(out_path);
    result.err = ReadFile(err_path);
    if (!argv.empty()) FailOnSanitizerReport(result.out + result.err, argv[0]);
    unlink(out_path);
    unlink(err_path);
    return result;
}

}  // namespace e2e
