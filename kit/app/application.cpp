#include "kit/app/application.h"

#include <malloc.h>
#include <signal.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "kit/app/app_defs.h"
#include "kit/app/handler_table.h"
#include "kit/app/message.h"
#include "kit/app/quit_signals.h"
#include "kit/app/roster.h"

using kit::app_start_hook;
using kit::HandlerTable;
using kit::QuitSignals;

BApplication* be_app = nullptr;
constinit BMessenger be_app_messenger;

namespace {

// The early-start hooks, in the order they were added.
constexpr size_t kMaxStartHooks = 4;
constinit std::array<std::atomic<app_start_hook>, kMaxStartHooks> gStartHooks{};
// The application's looper token, for threads that must not read be_app_messenger while the
// application thread sets it.
constinit std::atomic<int32> gAppToken{BMessenger::kNullToken};
// Held while be_app is cleared and while another thread quits the application, so that a quit
// from elsewhere (the display's loss of its server) never meets an application being destroyed.
constinit std::mutex gAppStateLock;

// A command line that tests put in place of the real one.
struct ArgvOverride {
    std::mutex mutex;
    bool active = false;
    std::vector<std::string> args;

    static ArgvOverride& Default() {
        static ArgvOverride* instance = new ArgvOverride;
        return *instance;
    }
};

// Windows that the default QuitRequested asks, oldest first.
struct QuitCandidates {
    std::mutex mutex;
    std::vector<BMessenger> loopers;

    static QuitCandidates& Default() {
        static QuitCandidates* instance = new QuitCandidates;
        return *instance;
    }
};

std::vector<std::string> command_line() {
    {
        ArgvOverride& override = ArgvOverride::Default();
        std::lock_guard<std::mutex> guard(override.mutex);
        if (override.active) return override.args;
    }
    // The arguments separated by nul bytes, each one terminated by one.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        args.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return args;
}

// Mutable copies of `args`, ending in a null pointer, for hooks that take char**.
struct ArgumentVector {
    explicit ArgumentVector(const std::vector<std::string>& args) : strings(args) {
        for (std::string& arg : strings) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
    }
    int32 Count() const { return int32(strings.size()); }
    char** Data() { return pointers.data(); }

    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

// The kit's threads are loopers that allocate little at a time and seldom at once: they share
// one malloc arena besides the main one, where glibc would give each thread its own (up to
// eight a core), each keeping its own pages. Set before the first thread starts.
void limit_malloc_arenas() {
#ifdef M_ARENA_MAX
    static const bool limited = mallopt(M_ARENA_MAX, 2) != 0;
    (void)limited;
#endif
}

// A write to a peer that went away (the X server, a tray, a tray item's host) fails with EPIPE,
// which the kit reports in its own words, instead of ending the process without one: the X
// library's writes cannot ask for that (MSG_NOSIGNAL) themselves. A disposition the program set
// itself stays. The processes the kit starts get the default back (tray_item_spawn).
void ignore_broken_pipes() {
    struct sigaction current = {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)::sigaction(SIGPIPE, &ignore, nullptr);
}

// Runs the early-start hooks, before any of the application exists, in the order they were added.
// Each is taken out before it runs, so an application that it makes itself starts normally.
const char* run_start_hook(const char* signature) {
    limit_malloc_arenas();
    ignore_broken_pipes();
    auto run = [](app_start_hook hook) {
        ArgumentVector args(command_line());
        if (hook(args.Count(), args.Data())) std::exit(0);
    };
    for (std::atomic<app_start_hook>& slot : gStartHooks)
        if (app_start_hook hook = slot.exchange(nullptr)) run(hook);
    return signature;
}

bool is_application_signature(const char* signature) {
    constexpr char kPrefix[] = "application/";
    constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    if (!signature) return false;
    const size_t length = std::strlen(signature);
    return length > kPrefixLength && length < size_t(B_MIME_TYPE_LENGTH) &&
           strncasecmp(signature, kPrefix, kPrefixLength) == 0;
}

}  // namespace

BApplication::BApplication(const char* signature) : BApplication(signature, nullptr) {}

BApplication::BApplication(const char* signature, status_t* error)
    : BLooper(run_start_hook(signature)), fAppThread(find_thread(nullptr)) {
    _Init(signature, error);
}

void BApplication::_Init(const char* signature, status_t* error) {
    status_t status = B_OK;
    fSignature = signature ? signature : "";
    if (!is_application_signature(signature)) status = B_BAD_VALUE;
    if (be_app) {
        status = B_NOT_ALLOWED;
    } else {
        be_app = this;
        be_app_messenger = BMessenger(this);
        gAppToken.store(_Token(), std::memory_order_release);
    }
    fArgs = command_line();
    fInitStatus = status;
    if (error) *error = status;
}

BApplication::~BApplication() {
    std::lock_guard<std::mutex> guard(gAppStateLock);
    if (be_app == this) {
        gAppToken.store(BMessenger::kNullToken, std::memory_order_release);
        be_app_messenger = BMessenger();
        be_app = nullptr;
    }
}

thread_id BApplication::Run() {
    if (Thread() >= 0) return B_NOT_ALLOWED;
    fAppThread = find_thread(nullptr);
    // Ahead of anything posted before Run: argv first, then ready-to-run.
    BMessage ready(B_READY_TO_RUN);
    _PostFront(&ready);
    if (fArgs.size() > 1) {
        BMessage argv(B_ARGV_RECEIVED);
        (void)argv.AddInt32("argc", int32(fArgs.size()));
        for (const std::string& arg : fArgs) (void)argv.AddString("argv", arg.c_str());
        _PostFront(&argv);
    }
    // SIGTERM, SIGINT and SIGHUP ask the application to quit while the loop runs; one more while
    // the rest ends (the loopers here, the clipboard's hand-over at exit) ends the process at once.
    QuitSignals signals{BMessenger(this)};
    _RunLoopHere();
    signals.LoopEnded();
    {
        std::lock_guard<std::mutex> guard(gAppStateLock);
        fLoopOver = true;
    }
    // Nothing handles the application's messages any more; senders waiting for a reply are
    // answered with an error now rather than never.
    _StopAccepting();
    _QuitOtherLoopers();
    return fAppThread;
}

void BApplication::_QuitOtherLoopers() {
    HandlerTable& table = HandlerTable::Default();
    std::vector<int32> previous;
    for (;;) {
        std::vector<int32> tokens = table.LooperTokens();
        tokens.erase(std::remove(tokens.begin(), tokens.end(), _Token()), tokens.end());
        // Done when none is left, or when none of those left could be quit (all held locked
        // elsewhere for good); their threads are still waited for below.
        if (tokens.empty() || tokens == previous) break;
        for (int32 token : tokens) {
            const BMessenger messenger =
                BMessenger::_FromTokens(BMessenger::_OwnTeam(), token, token);
            if (!messenger.LockTarget()) continue;  // quit meanwhile
            BLooper* looper = nullptr;
            messenger.Target(&looper);
            looper->Quit();
        }
        previous = std::move(tokens);
    }
    table.WaitForLooperThreads();
}

void BApplication::Quit() {
    if (Thread() >= 0 && Thread() == find_thread(nullptr)) {
        _SetTerminating();  // Run() returns after the current message
        return;
    }
    _SetTerminating();
    _InterruptLoop();
    _ReleaseCallerLocks();
}

bool BApplication::_QuitFromAnyThread() {
    std::lock_guard<std::mutex> guard(gAppStateLock);
    if (!be_app || be_app->fLoopOver) return false;
    // Not through the vtable: a derived class's destructor may be under way on another thread.
    be_app->BApplication::Quit();
    return true;
}

bool BApplication::QuitRequested() {
    std::vector<BMessenger> loopers;
    {
        QuitCandidates& candidates = QuitCandidates::Default();
        std::lock_guard<std::mutex> guard(candidates.mutex);
        loopers = candidates.loopers;
    }
    for (const BMessenger& messenger : loopers) {
        if (!messenger.LockTarget()) continue;  // already gone
        BLooper* looper = nullptr;
        messenger.Target(&looper);
        if (!looper->QuitRequested()) {
            looper->Unlock();
            return false;
        }
        looper->Quit();
    }
    return true;
}

void BApplication::ArgvReceived(int32, char**) {}

void BApplication::ReadyToRun() {}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    switch (message->what) {
        case B_ARGV_RECEIVED:
            _ArgvReceived(message);
            break;
        case B_READY_TO_RUN:
            ReadyToRun();
            break;
        default:
            BLooper::DispatchMessage(message, handler);
            break;
    }
}

void BApplication::_ArgvReceived(BMessage* message) {
    std::vector<std::string> strings;
    const char* arg = nullptr;
    for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; ++i) strings.emplace_back(arg);
    ArgumentVector args(strings);
    ArgvReceived(args.Count(), args.Data());
}

status_t BApplication::GetAppInfo(app_info* info) const {
    if (!info) return B_BAD_VALUE;
    *info = app_info();
    info->thread = Thread() >= 0 ? Thread() : fAppThread;
    info->team = BMessenger::_OwnTeam();
    info->flags = 0;
    (void)BRoster::_OwnProgramFile(&info->ref);
    std::strncpy(info->signature, fSignature.c_str(), sizeof(info->signature) - 1);
    return B_OK;
}

void BApplication::_AddQuitCandidate(const BLooper* looper) {
    if (!looper) return;
    QuitCandidates& candidates = QuitCandidates::Default();
    std::lock_guard<std::mutex> guard(candidates.mutex);
    auto& list = candidates.loopers;
    // Windows that quit meanwhile drop out here.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const BMessenger& messenger) { return !messenger.IsValid(); }),
               list.end());
    const BMessenger messenger(looper);
    if (std::find(list.begin(), list.end(), messenger) == list.end()) list.push_back(messenger);
}

void BApplication::_RemoveQuitCandidate(const BLooper* looper) {
    if (!looper) return;
    QuitCandidates& candidates = QuitCandidates::Default();
    std::lock_guard<std::mutex> guard(candidates.mutex);
    auto& list = candidates.loopers;
    list.erase(std::remove(list.begin(), list.end(), BMessenger(looper)), list.end());
}

BMessenger BApplication::_DefaultReplyTarget() {
    const int32 token = gAppToken.load(std::memory_order_acquire);
    if (token == BMessenger::kNullToken) return BMessenger();
    return BMessenger::_FromTokens(BMessenger::_OwnTeam(), token, token);
}

status_t kit::add_application_start_hook(app_start_hook hook) {
    if (!hook) return B_BAD_VALUE;
    for (std::atomic<app_start_hook>& slot : gStartHooks) {
        app_start_hook expected = nullptr;
        if (slot.load() == hook || slot.compare_exchange_strong(expected, hook)) return B_OK;
    }
    return B_NO_MEMORY;
}

void kit::_set_application_argv(int argc, const char* const* argv) {
    ArgvOverride& override = ArgvOverride::Default();
    std::lock_guard<std::mutex> guard(override.mutex);
    override.active = argv != nullptr;
    override.args.clear();
    for (int i = 0; argv && i < argc; ++i) override.args.emplace_back(argv[i] ? argv[i] : "");
}
