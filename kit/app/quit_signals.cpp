#include "kit/app/quit_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "kit/app/app_defs.h"

namespace kit {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);
// Written into the pipe by the destructor: the watcher ends.
constexpr unsigned char kStopWatching = 0;

// The pipe is made once and never closed: a handler that read the descriptor just before the
// handling was taken out must not write into a descriptor that means something else by then.
constinit std::atomic<int> gWriteEnd{-1};
int gReadEnd = -1;

struct Installed {
    BMessenger application;
    struct sigaction previous[kSignalCount];
    bool replaced[kSignalCount] = {};
    std::atomic<bool> loopEnded{false};
    std::thread watcher;
};

std::mutex gLock;
Installed* gInstalled = nullptr;  // under gLock

extern "C" void on_quit_signal(int signal) {
    const int saved = errno;
    const int fd = gWriteEnd.load(std::memory_order_relaxed);
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
}

bool make_pipe() {
    if (gWriteEnd.load() >= 0) return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    // A full pipe drops the byte rather than blocking the handler; the watcher has seen a signal
    // already then.
    (void)::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    gReadEnd = ends[0];
    gWriteEnd.store(ends[1]);
    return true;
}

// The signal's own default action, from this thread, where it is not blocked.
[[noreturn]] void end_with(int signal) {
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    (void)::sigaction(signal, &fallback, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    (void)::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    (void)::raise(signal);
    ::_exit(128 + signal);
}

void watch(Installed* installed) {
    bool asked = false;
    for (;;) {
        unsigned char byte = 0;
        const ssize_t got = ::read(gReadEnd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == kStopWatching) return;
        const int signal = byte;
        // The first asks; one that comes while the program is already ending insists.
        if (asked || installed->loopEnded.load()) end_with(signal);
        asked = true;
        (void)installed->application.SendMessage(B_QUIT_REQUESTED);
    }
}

}  // namespace

QuitSignals::QuitSignals(const BMessenger& application) {
    std::lock_guard<std::mutex> lock(gLock);
    if (gInstalled || !make_pipe()) return;
    auto* installed = new Installed;
    installed->application = application;
    // No thread may be blocked in the watcher's read while the handlers go in: it starts first.
    installed->watcher = std::thread(watch, installed);
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current = {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0) continue;
        // An ignored signal stays ignored (nohup, a shell's background job); a handler that the
        // program installed itself stays too.
        if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = on_quit_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], &action, &installed->previous[i]) == 0)
            installed->replaced[i] = true;
    }
    gInstalled = installed;
    fInstalled = true;
}

QuitSignals::~QuitSignals() {
    if (!fInstalled) return;
    std::lock_guard<std::mutex> lock(gLock);
    Installed* installed = gInstalled;
    for (int i = 0; i < kSignalCount; ++i)
        if (installed->replaced[i])
            (void)::sigaction(kSignals[i], &installed->previous[i], nullptr);
    // A signal that came before the line above is read first, and ends the process.
    const unsigned char stop = kStopWatching;
    while (::write(gWriteEnd.load(), &stop, 1) < 0 && errno == EINTR) {}
    installed->watcher.join();
    gInstalled = nullptr;
    delete installed;
}

void QuitSignals::LoopEnded() {
    if (!fInstalled) return;
    std::lock_guard<std::mutex> lock(gLock);
    gInstalled->loopEnded.store(true);
}

}  // namespace kit
