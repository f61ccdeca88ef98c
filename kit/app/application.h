// BApplication: the program's own looper, run on the thread that calls Run() (the main thread),
// and the registry that lets Run() wait for every other looper of the program.
//
// There is one application object at a time, made by main as a local object. Its constructor
// reads the command line itself (from /proc/self/cmdline; main passes nothing). Run() queues
// B_ARGV_RECEIVED (only when there are arguments) and then B_READY_TO_RUN ahead of anything
// already queued, so ArgvReceived comes before ReadyToRun, and runs the loop until the application
// quits. It then quits every looper and window still alive and waits until each looper thread
// has ended, so that nothing of the kit runs while main tears down.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "kit/app/looper.h"
#include "kit/app/messenger.h"
#include "kit/storage/app_info.h"
#include "kit/support/support_defs.h"

class BApplication : public BLooper {
public:
    // `signature` is a MIME type starting with "application/"; anything else (or a second
    // application object) makes InitCheck() report B_BAD_VALUE (B_NOT_ALLOWED). The object is
    // locked by the constructing thread until Run().
    explicit BApplication(const char* signature);
    BApplication(const char* signature, status_t* error);
    ~BApplication() override;

    status_t InitCheck() const { return fInitStatus; }

    // Runs the loop on the calling thread; returns its id once the loop has ended and every other
    // looper has quit and its thread ended.
    thread_id Run() override;
    // Ends the loop. On the application's thread Run() returns after the current message; from
    // another thread the loop is told to end and the caller's locks on the application are
    // released. The object itself is not deleted: main owns it.
    void Quit() override;
    // Default: asks every window registered through _AddQuitCandidate, in the order they came, and
    // quits each that agrees; false as soon as one refuses.
    bool QuitRequested() override;

    // Called on the application thread when the program was started with arguments, before
    // ReadyToRun. argv[0] is the program; the strings live for the call.
    virtual void ArgvReceived(int32 argc, char** argv);
    // Called on the application thread once the loop runs.
    virtual void ReadyToRun();

    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // Thread, process, program file (from /proc/self/exe) and signature.
    status_t GetAppInfo(app_info* info) const;
    const char* Signature() const { return fSignature.c_str(); }

    // Kit-internal: loopers (windows) that the default QuitRequested asks. Kept as messengers,
    // so a window that quits on its own simply drops out.
    static void _AddQuitCandidate(const BLooper* looper);
    static void _RemoveQuitCandidate(const BLooper* looper);
    // Kit-internal: where replies to messages sent without a reply target go (the application,
    // or an invalid messenger when there is none).
    static BMessenger _DefaultReplyTarget();
    // Kit-internal: Quit, from any thread, on the application whose loop has not ended yet. False
    // when there is no application or its loop is over, so that nothing will end it that way.
    // The application object is never destroyed under it.
    static bool _QuitFromAnyThread();

private:
    void _Init(const char* signature, status_t* error);
    void _QuitOtherLoopers();
    void _ArgvReceived(BMessage* message);

    std::string fSignature;
    status_t fInitStatus = B_NO_INIT;
    thread_id fAppThread;
    std::vector<std::string> fArgs;
    bool fLoopOver = false;  // Run's loop has ended; under the application state lock
};

// The application object, or null. Set by the constructor, cleared by the destructor.
extern BApplication* be_app;
// A messenger to be_app (invalid while there is none).
extern BMessenger be_app_messenger;

namespace kit {

// An early-start handler, consulted by the BApplication constructor before anything else with the
// program's command line. Returning true means it has served this process (for instance by
// hosting a tray item) and the constructor ends the process with status 0; false lets the
// application start as usual. The program's start adds them (kit::enable_tray_item_hosting adds
// the tray item host's) before its application object is made; they run in the order added, each
// once. Adding one twice adds it once; B_NO_MEMORY when four are added already.
using app_start_hook = bool (*)(int argc, char** argv);
[[nodiscard]] status_t add_application_start_hook(app_start_hook hook);

// Kit-internal, for tests: the command line that the next application objects see instead of
// /proc/self/cmdline (argv[0] included). A null `argv` returns to the real command line.
void _set_application_argv(int argc, const char* const* argv);

}  // namespace kit
