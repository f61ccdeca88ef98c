#include "kit/deskbar/tray_item_launcher.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "kit/app/message.h"
#include "kit/deskbar/tray_item_command.h"
#include "kit/deskbar/tray_item_spawn.h"
#include "kit/deskbar/tray_socket.h"
#include "kit/storage/errno_status.h"

namespace kit {

namespace {

// The process we started starts the item and ends at once; one that does not (a program that
// does not host items) is ended here, so no child of ours is left behind either way.
void reap(pid_t pid, bool answered) {
    int status;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, answered ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result != 0) return;
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

status_t launch_tray_item(const std::string& program, const std::string& signature,
                          const BMessage* archive, TrayItemLaunch* launch, bigtime_t timeout) {
    if (program.empty() || !launch) return B_BAD_VALUE;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return status_from_errno(errno);
    ScopedFd ours(pair[0]), theirs(pair[1]);

    TrayItemCommand command;
    command.persistent = archive == nullptr;
    command.signature = signature;
    command.channel = kTrayChannelFd;
    command.detach = true;
    pid_t pid = -1;
    status_t status = spawn_tray_process(tray_item_arguments(program, command), theirs.Get(), true, &pid);
    theirs.Reset();
    if (status != B_OK) {
        launch->error = "the program file could not be started";
        return status;
    }

    const bigtime_t deadline = system_time() + timeout;
    status = archive ? send_frame(ours.Get(), *archive, timeout) : B_OK;
    BMessage answer;
    if (status == B_OK)
        status = receive_frame(ours.Get(), &answer, std::max<bigtime_t>(0, deadline - system_time()),
                               BMessage::kMaxFlattenedSize);
    const bool answered = status == B_OK && answer.what == kTrayItemStarted;
    reap(pid, answered);
    if (!answered) {
        launch->error = status == B_TIMED_OUT ? "it did not answer in time"
                                              : "its process ended before it reached the tray";
        return status == B_TIMED_OUT ? B_TIMED_OUT : B_ERROR;
    }
    status = answer.GetInt32("status", B_ERROR);
    if (status != B_OK) {
        launch->error = answer.GetString("error", "it failed to start");
        return status;
    }
    launch->id = answer.GetInt32("id", -1);
    launch->name = answer.GetString("name", "");
    launch->waitingForTray = answer.GetBool("waiting", false);
    return B_OK;
}

}  // namespace kit
