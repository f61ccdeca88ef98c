#include "kit/app/application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/app/roster.h"
#include "tests/kit/app/looper_fixtures.h"

using kit::_set_application_argv;

using namespace looper_testing;

namespace {

constexpr char kSignature[] = "application/x-vnd.test-looper-app";
constexpr uint32 kWork = 'tWRK';
constexpr uint32 kAgain = 'tAGN';

// Puts a command line in place of the real one for the test's application objects.
class FakeCommandLine {
public:
    // Declare it before the application object: the arguments are then in place when the
    // application is constructed, and are withdrawn only after it is destroyed.
    explicit FakeCommandLine(std::vector<const char*> args) {
        _set_application_argv(int(args.size()), args.data());
    }
    ~FakeCommandLine() { _set_application_argv(0, nullptr); }
};

// Writes down its hooks in order; in ReadyToRun starts a second looper that nobody quits and
// asks itself to quit.
class StartingApp : public BApplication {
public:
    explicit StartingApp(Journal& journal, Signal& secondGone)
        : BApplication(kSignature), fJournal(journal), fSecondGone(secondGone) {}

    void ArgvReceived(int32 argc, char** argv) override {
        std::string line = "argv:";
        // The bar between arguments shows where each one ends, so "two words" can be seen to
        // arrive as a single argument.
        for (int32 i = 0; i < argc; ++i) line += std::string(i ? "|" : "") + argv[i];
        fEvents.push_back(line);
        fArgvNullTerminated = argv[argc] == nullptr;
    }

    void ReadyToRun() override {
        fEvents.push_back("ready");
        auto* second = new RecordingLooper(fJournal, &fSecondGone);
        // The thread id is kept because the looper may be gone by the time the test wants to ask
        // about its thread.
        fSecondThread = second->Run();
        (void)second->PostMessage(kWork);
        (void)PostMessage(B_QUIT_REQUESTED);
    }

    std::vector<std::string> fEvents;
    bool fArgvNullTerminated = false;
    thread_id fSecondThread = -1;

private:
    Journal& fJournal;
    Signal& fSecondGone;
};

TEST(ApplicationTest, ArgvComesBeforeReadyToRunAndRunOutlivesEveryLooper) {
    FakeCommandLine commandLine({"spyglint", "--deskbar", "two words"});
    Journal journal;
    Signal secondGone;
    StartingApp app(journal, secondGone);
    ASSERT_EQ(app.InitCheck(), B_OK);
    const thread_id self = find_thread(nullptr);
    EXPECT_EQ(app.Run(), self) << "the loop runs on the calling thread";

    EXPECT_EQ(app.fEvents,
              (std::vector<std::string>{"argv:spyglint|--deskbar|two words", "ready"}));
    EXPECT_TRUE(app.fArgvNullTerminated);
    // Checked straight after Run without waiting, so the looper must have been gone before Run
    // returned.
    EXPECT_TRUE(secondGone.IsSet()) << "Run returned while another looper still existed";
    EXPECT_EQ(wait_for_thread(app.fSecondThread, nullptr), B_BAD_THREAD_ID)
        << "the other looper's thread has ended";
}

TEST(ApplicationTest, WithoutArgumentsThereIsNoArgvReceived) {
    FakeCommandLine commandLine({"spyglint"});
    Journal journal;
    Signal secondGone;
    StartingApp app(journal, secondGone);
    app.Run();
    // The program's name alone does not count as arguments.
    EXPECT_EQ(app.fEvents, std::vector<std::string>{"ready"});
}

// Refuses to quit the first time it is asked.
class Window : public RecordingLooper {
public:
    Window(Journal& journal, Signal& gone) : RecordingLooper(journal, &gone) {}
    // The first call compares 1 > 1 and refuses, the second 2 > 1 and agrees. The counter is
    // atomic because the application's thread reads it as well.
    bool QuitRequested() override { return ++fAsked > 1; }
    std::atomic<int> fAsked{0};
};

class AskingApp : public BApplication {
public:
    AskingApp(Journal& journal, Signal& windowGone)
        : BApplication(kSignature), fJournal(journal), fWindowGone(windowGone) {}

    void ReadyToRun() override {
        fWindow = new Window(fJournal, fWindowGone);
        fWindow->Run();
        // Registration puts the looper among those the default QuitRequested asks. Both messages
        // below then wait in the application's own queue and are handled in order, so the refusal
        // is over before kAgain arrives.
        _AddQuitCandidate(fWindow);
        (void)PostMessage(B_QUIT_REQUESTED);  // refused by the window
        (void)PostMessage(kAgain);
    }
    void MessageReceived(BMessage* message) override {
        if (message->what == kAgain) {
            // Copied while the window still exists, which the refusal guarantees. After the second
            // request it is gone, so the test looks at this copy and the signal, never at fWindow.
            fAskedBeforeAgain = fWindow->fAsked;
            (void)PostMessage(B_QUIT_REQUESTED);  // agreed to this time
            return;
        }
        BApplication::MessageReceived(message);
    }

    Window* fWindow = nullptr;
    int fAskedBeforeAgain = 0;

private:
    Journal& fJournal;
    Signal& fWindowGone;
};

TEST(ApplicationTest, DefaultQuitRequestedAsksTheWindows) {
    FakeCommandLine commandLine({"spyglint"});
    Journal journal;
    Signal windowGone;
    AskingApp app(journal, windowGone);
    app.Run();
    EXPECT_EQ(app.fAskedBeforeAgain, 1) << "the first request was refused and the loop went on";
    EXPECT_TRUE(windowGone.IsSet());
}

class QuitFromElsewhereApp : public BApplication {
public:
    QuitFromElsewhereApp() : BApplication(kSignature) {}
    void ReadyToRun() override {
        fQuitter = std::thread([this] {
            // Quit needs the looper's lock. The application is locked while it runs ReadyToRun, so
            // this thread gets the lock only after the hook has returned.
            ASSERT_TRUE(Lock());
            Quit();
        });
    }
    std::thread fQuitter;
};

TEST(ApplicationTest, QuitFromAnotherThreadEndsRun) {
    FakeCommandLine commandLine({"spyglint"});
    QuitFromElsewhereApp app;
    app.Run();
    // The thread has to be joined before app goes, as destroying a joinable std::thread ends the
    // program.
    app.fQuitter.join();
    EXPECT_FALSE(app.IsLocked());
}

// What the display does when its server goes away: quit the application from its own thread,
// at any moment, also while the application's object is being destroyed.
TEST(ApplicationTest, QuitFromAnyThreadActsOnlyWhileTheLoopCanEnd) {
    EXPECT_FALSE(BApplication::_QuitFromAnyThread()) << "no application";
    FakeCommandLine commandLine({"spyglint"});
    class App : public BApplication {
    public:
        explicit App(std::function<void()> ready) : BApplication(kSignature), fReady(ready) {}
        void ReadyToRun() override { fReady(); }
        std::function<void()> fReady;
    };
    // These live outside the block because the threads use them, and the pesterer goes on after
    // the application is gone.
    std::atomic<bool> quit{false};
    std::atomic<bool> stop{false};
    std::thread quitter, pesterer;
    {
        // Starting the thread from ReadyToRun makes sure that the loop is running when the call
        // comes. The join below comes before quit is read.
        App app([&] { quitter = std::thread([&] { quit = BApplication::_QuitFromAnyThread(); }); });
        app.Run();
        quitter.join();
        EXPECT_TRUE(quit.load()) << "the running loop was asked to end";
        // The object still exists here, so it is the end of the loop that turns the answer to
        // false.
        EXPECT_FALSE(BApplication::_QuitFromAnyThread()) << "the loop is over";
        // The object goes while another thread keeps trying: never a call into a dying object
        // (the sanitizer builds see one).
        pesterer = std::thread([&] {
            while (!stop.load()) (void)BApplication::_QuitFromAnyThread();
        });
    }
    EXPECT_FALSE(BApplication::_QuitFromAnyThread()) << "no application";
    stop = true;
    pesterer.join();
}

TEST(ApplicationTest, KnowsItselfAndIsFoundByTheRoster) {
    char exe[4096];
    // readlink writes no closing NUL, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(length, 0);
    exe[length] = '\0';
    {
        // The inner block ends the application's life early, so that the checks after it can see
        // the globals and the roster entry cleared.
        BApplication app(kSignature);
        EXPECT_EQ(be_app, &app);
        EXPECT_EQ(be_app_messenger, BMessenger(&app));
        EXPECT_TRUE(be_app_messenger.IsValid());

        app_info info;
        ASSERT_EQ(app.GetAppInfo(&info), B_OK);
        EXPECT_STREQ(info.signature, kSignature);
        EXPECT_EQ(info.team, getpid());
        EXPECT_EQ(info.thread, find_thread(nullptr));
        EXPECT_STREQ(info.ref.path(), exe);

        BRoster roster;
        entry_ref ref;
        // Capitals on purpose: signatures are matched without regard to case.
        ASSERT_EQ(roster.FindApp("APPLICATION/X-VND.TEST-LOOPER-APP", &ref), B_OK);
        EXPECT_STREQ(ref.path(), exe);
        EXPECT_EQ(roster.FindApp("application/x-vnd.someone-else", &ref), B_NAME_NOT_FOUND);
        ASSERT_EQ(roster.GetAppInfo(kSignature, &info), B_OK);
        EXPECT_EQ(info.team, getpid());
    }
    EXPECT_EQ(be_app, nullptr);
    EXPECT_FALSE(be_app_messenger.IsValid());
    entry_ref ref;
    EXPECT_EQ(BRoster().FindApp(kSignature, &ref), B_NAME_NOT_FOUND);
}

TEST(ApplicationTest, InitCheckReportsBadSignaturesAndASecondApplication) {
    struct Case {
        const char* signature;
        status_t expected;
    };
    // "text/plain" is a well-formed type but not an application's, and "application/" has nothing
    // after the slash.
    const Case cases[] = {
        {"application/x-vnd.fine", B_OK},
        {"text/plain", B_BAD_VALUE},
        {"application/", B_BAD_VALUE},
        {nullptr, B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        // Starts as an error that no case expects, so a constructor that failed to write its
        // result would be noticed.
        status_t error = B_ERROR;
        // Each application is destroyed at the end of its round; if one lived on, the next would
        // get B_NOT_ALLOWED whatever its signature.
        BApplication app(c.signature, &error);
        EXPECT_EQ(error, c.expected) << (c.signature ? c.signature : "(null)");
        EXPECT_EQ(app.InitCheck(), c.expected);
    }
    BApplication first(kSignature);
    BApplication second(kSignature);
    EXPECT_EQ(second.InitCheck(), B_NOT_ALLOWED);
    EXPECT_EQ(be_app, &first);
}

TEST(ApplicationTest, RepliesWithoutAReplyTargetGoToTheApplication) {
    FakeCommandLine commandLine({"spyglint"});
    class ReplyCatcher : public BApplication {
    public:
        ReplyCatcher() : BApplication(kSignature) {}
        void ReadyToRun() override { (void)PostMessage(kWork); }
        void MessageReceived(BMessage* message) override {
            fWhats.push_back(message->what);
            // The answer arrives in this same hook and is what asks the loop to quit. If it went
            // elsewhere, Run would not return and the test would hang.
            if (message->what == kWork && !message->IsReply()) {
                // Posted without a reply target: the answer comes back to the application.
                (void)message->SendReply('tANS');
                return;
            }
            (void)PostMessage(B_QUIT_REQUESTED);
        }
        std::vector<uint32> fWhats;
    };
    ReplyCatcher app;
    app.Run();
    EXPECT_EQ(app.fWhats, (std::vector<uint32>{kWork, 'tANS'}));
}

}  // namespace
