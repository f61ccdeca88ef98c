// SIGTERM, SIGINT and SIGHUP while the application's loop runs: the first is a quit request, a
// second ends the process at once, ignored signals stay ignored, and outside Run nothing changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/application.h"

using kit::_set_application_argv;

namespace {

constexpr char kSignature[] = "application/x-vnd.test-quit-signals";

// The command line the test's applications see.
class FakeCommandLine {
public:
    FakeCommandLine() {
        const char* const args[] = {"quit-signals-test"};
        _set_application_argv(1, args);
    }
    ~FakeCommandLine() { _set_application_argv(0, nullptr); }
};

bool handled_by_default(int signal) {
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

bool ignored(int signal) {
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_IGN;
}

// Sends itself `signal` once it runs, and counts the quit requests that reach it; it agrees to
// quit unless told to refuse, and then sends the signal once more at the first request.
class SignalledApp : public BApplication {
public:
    SignalledApp(int signal, bool refuse)
        : BApplication(kSignature), fSignal(signal), fRefuse(refuse) {}

    void ReadyToRun() override { (void)kill(getpid(), fSignal); }

    bool QuitRequested() override {
        ++fRequests;
        if (!fRefuse) return true;
        (void)kill(getpid(), fSignal);
        return false;
    }

    int fRequests = 0;

private:
    const int fSignal;
    const bool fRefuse;
};

TEST(QuitSignalsTest, EachSignalIsAQuitRequestWhileTheLoopRunsAndNothingElseOutsideIt) {
    FakeCommandLine commandLine;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        ASSERT_TRUE(handled_by_default(signal));
        SignalledApp app(signal, false);
        EXPECT_TRUE(handled_by_default(signal))
            << "an application that does not run changes nothing";
        app.Run();
        EXPECT_EQ(app.fRequests, 1);
        EXPECT_TRUE(handled_by_default(signal)) << "the handling is put back when Run ends";
    }
}

// Tells, from inside the loop, how the three signals are handled there.
class LookingApp : public BApplication {
public:
    LookingApp() : BApplication(kSignature) {}
    void ReadyToRun() override {
        fTermCaught = !handled_by_default(SIGTERM) && !ignored(SIGTERM);
        fHangUpIgnored = ignored(SIGHUP);
        (void)PostMessage(B_QUIT_REQUESTED);
    }
    bool fTermCaught = false;
    bool fHangUpIgnored = false;
};

TEST(QuitSignalsTest, ASignalIgnoredBeforeRunStaysIgnored) {
    FakeCommandLine commandLine;
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &previous), 0);
    {
        LookingApp app;
        app.Run();
        EXPECT_TRUE(app.fTermCaught);
        EXPECT_TRUE(app.fHangUpIgnored) << "as nohup left it";
    }
    EXPECT_TRUE(ignored(SIGHUP));
    ASSERT_EQ(sigaction(SIGHUP, &previous, nullptr), 0);
}

// An application that refuses to quit is still ended by the second signal, by that signal.
TEST(QuitSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(
            {
                FakeCommandLine commandLine;
                SignalledApp app(signal, true);
                app.Run();
                _exit(0);  // not reached: the second signal ends the process
            },
            testing::KilledBySignal(signal), "");
    }
}

}  // namespace
