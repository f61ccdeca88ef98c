#include "kit/deskbar/tray_item_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kit/app/app_defs.h"
#include "kit/app/application.h"
#include "kit/app/archivable.h"
#include "kit/app/message.h"
#include "kit/app/roster.h"
#include "kit/deskbar/local_tray_items.h"
#include "kit/deskbar/tray_item_command.h"
#include "kit/deskbar/tray_item_launcher.h"
#include "kit/deskbar/tray_item_server.h"
#include "kit/deskbar/tray_item_spawn.h"
#include "kit/deskbar/tray_item_window.h"
#include "kit/deskbar/tray_registry.h"
#include "kit/deskbar/tray_socket.h"
#include "kit/interface/view.h"

namespace kit {

namespace {

constexpr const char* kDefaultSignature = "application/x-vnd.kit-tray-item";
constexpr bigtime_t kArchiveTimeout = 10000000;
constexpr bigtime_t kAnswerTimeout = 5000000;

using deskbar_item_func = BView* (*)();

void answer(ScopedFd& channel, const BMessage& message) {
    if (channel.IsValid()) (void)send_frame(channel.Get(), message, kAnswerTimeout);
    channel.Reset();
}

// Standard error went back to the starter so far, for a failure that no answer could carry.
// An item that has answered keeps nothing of its starter's.
void leave_starters_errors() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    ::dup2(null, 2);
    ::close(null);
}

// Sends the news that the item started, and hears whether the starter still wants it: one that
// gave up waiting has closed the channel. False when the item is to end.
bool answer_started(ScopedFd& channel, const BMessage& started) {
    if (!channel.IsValid()) return true;  // started by an autostart entry: nobody to answer
    leave_starters_errors();
    BMessage accepted;
    const bool wanted = send_frame(channel.Get(), started, kAnswerTimeout) == B_OK &&
                        receive_frame(channel.Get(), &accepted, kAnswerTimeout, 1024) == B_OK &&
                        accepted.what == kTrayItemAccepted;
    channel.Reset();
    return wanted;
}

[[noreturn]] void fail(ScopedFd& channel, status_t status, const char* why) {
    BMessage failure(kTrayItemStarted);
    (void)failure.AddInt32("status", status);
    (void)failure.AddString("error", why);
    answer(channel, failure);
    // Whatever was made so far may have threads running; none of it is worth tearing down.
    ::_exit(1);
}

BView* build_view(const TrayItemCommand& command, BMessage* archive, ScopedFd& channel) {
    if (command.persistent) {
        auto make =
            reinterpret_cast<deskbar_item_func>(::dlsym(RTLD_DEFAULT, "instantiate_deskbar_item"));
        if (!make)
            fail(channel, B_NAME_NOT_FOUND, "the program exports no instantiate_deskbar_item");
        BView* view = make();
        if (!view) fail(channel, B_ERROR, "instantiate_deskbar_item made no view");
        return view;
    }
    BArchivable* object = instantiate_object(archive);
    BView* view = dynamic_cast<BView*>(object);
    if (!view) {
        delete object;
        fail(channel, B_BAD_VALUE, "the program could not rebuild the view from its archive");
    }
    return view;
}

// The item's application: it hosts the view once the loop runs, answers the starter, and ends
// the item's window before anything else when the process is to end.
class TrayItemApplication : public BApplication {
public:
    TrayItemApplication(const char* signature, ScopedFd& channel)
        : BApplication(signature), fChannel(channel) {}

    void SetItem(BView* view, bool persistent) {
        fView = view;
        fPersistent = persistent;
    }

    void ReadyToRun() override {
        BView* view = fView;
        fView = nullptr;
        const std::string name = view->Name() ? view->Name() : "";
        int32 id = -1;
        bool waiting = false;
        // When the item's window ends, so does the process.
        const BMessenger self(this);
        const status_t status = LocalTrayItems::Default().Host(
            view, fPersistent, int32(::getpid()),
            [self] { (void)self.SendMessage(B_QUIT_REQUESTED); }, &id, &waiting,
            TrayItemWindow::KindsFromEnvironment(program_invocation_short_name));
        LocalTrayItems::Item item;
        if (status == B_OK && LocalTrayItems::Default().Find(id, &item)) fWindow = item.window;
        BMessage started(kTrayItemStarted);
        (void)started.AddInt32("status", status);
        (void)started.AddInt32("id", id);
        (void)started.AddString("name", name.c_str());
        (void)started.AddBool("waiting", waiting);
        if (status != B_OK) {
            (void)started.AddString("error", "its tray window could not be made");
            answer(fChannel, started);
            PostMessage(B_QUIT_REQUESTED);
        } else if (!answer_started(fChannel, started)) {
            PostMessage(B_QUIT_REQUESTED);
        }
    }

    // Not the default (asking every window): the item's view owns windows that refuse to quit
    // (a settings window hides instead), and those must end with the view, after it.
    bool QuitRequested() override {
        if (fWindow.LockTarget()) {
            BLooper* window = nullptr;
            fWindow.Target(&window);
            window->Quit();
        }
        return true;
    }

private:
    ScopedFd& fChannel;
    BView* fView = nullptr;
    bool fPersistent = false;
    BMessenger fWindow;
};

}  // namespace

bool host_tray_item_process(int argc, char** argv) {
    TrayItemCommand command;
    if (!parse_tray_item_command(argc, argv, &command)) return false;
    ScopedFd channel(command.channel);
    if (command.detach) {
        // The starter waits for this process, which ends here; the item goes on in a process of
        // its own, which is nobody's child but init's (or a subreaper's), as a service should be.
        entry_ref program;
        pid_t item = -1;
        command.detach = false;
        // Standard error is passed on: until it answers, the item's goes back to the starter.
        if (BRoster::_OwnProgramFile(&program) != B_OK ||
            spawn_tray_process(tray_item_arguments(program.path(), command), channel.Get(), 2,
                               false, &item) != B_OK)
            fail(channel, B_ERROR, "it could not start a process of its own");
        ::_exit(0);
    }

    BMessage archive;
    if (!command.persistent && receive_frame(channel.Get(), &archive, kArchiveTimeout,
                                             BMessage::kMaxFlattenedSize) != B_OK)
        fail(channel, B_BAD_DATA, "no archive reached it");

    TrayRegistry registry;
    if (TrayRegistry::ForThisDisplay(true, &registry) != B_OK)
        fail(channel, B_NOT_ALLOWED, "the tray registry's folder is missing or not private");

    std::string signature = command.signature;
    if (signature.empty()) signature = archive.GetString("add_on", kDefaultSignature);
    TrayItemApplication application(signature.c_str(), channel);
    BView* view = build_view(command, &archive, channel);
    const std::string name = view->Name() ? view->Name() : "";
    // Items are found and removed by name.
    if (name.empty()) fail(channel, B_BAD_VALUE, "its view has no name");

    const BMessenger app(&application);
    TrayItemServer server(registry, int32(::getpid()), name, command.persistent,
                          [app] { (void)app.SendMessage(B_QUIT_REQUESTED); });
    if (status_t status = server.Start(); status != B_OK) {
        const std::string why = std::string("it could not register in the tray registry (") +
                                strerror_status(status) + ")";
        fail(channel, status, why.c_str());
    }

    application.SetItem(view, command.persistent);
    application.Run();
    // The server goes first, after everything of the item has ended: its closing connections
    // tell those who asked the item to end that it has.
    return true;
}

}  // namespace kit
