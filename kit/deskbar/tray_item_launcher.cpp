#include "kit/deskbar/tray_item_launcher.h"

#include <fcntl.h>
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
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

// `fd` moved, when it is one of the standard streams, to a descriptor above them (its copy is
// close-on-exec), so that the new process's standard streams cannot overwrite it.
int above_standard_streams(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// The last line that the item wrote to its standard error, without the "<program>: " that
// starts it; empty when it wrote none. Only what is there already is read.
std::string last_line(int fd, const std::string& program) {
    constexpr size_t kKept = 4096;
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, size_t(got));
        if (text.size() > 2 * kKept) text.erase(0, text.size() - kKept);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (const size_t end = text.rfind('\n'); end != std::string::npos) text.erase(0, end + 1);
    const std::string prefix = program.substr(program.rfind('/') + 1) + ": ";
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    return text;
}

}  // namespace

status_t launch_tray_item(const std::string& program, const std::string& signature,
                          const BMessage* archive, TrayItemLaunch* launch, bigtime_t timeout) {
    if (program.empty() || !launch) return B_BAD_VALUE;
    int pair[2], errors[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return status_from_errno(errno);
    ScopedFd ours(pair[0]), theirs(above_standard_streams(pair[1]));
    // Not blocking at either end: the item never waits on us to write, we never wait to read.
    if (::pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) return status_from_errno(errno);
    ScopedFd errorsIn(errors[0]), errorsOut(above_standard_streams(errors[1]));
    if (!theirs.IsValid() || !errorsOut.IsValid()) return status_from_errno(errno);

    TrayItemCommand command;
    command.persistent = archive == nullptr;
    command.signature = signature;
    command.channel = kTrayChannelFd;
    command.detach = true;
    pid_t pid = -1;
    status_t status = spawn_tray_process(tray_item_arguments(program, command), theirs.Get(),
                                         errorsOut.Get(), true, &pid);
    theirs.Reset();
    errorsOut.Reset();
    if (status != B_OK) {
        launch->error = "the program file could not be started";
        return status;
    }

    const bigtime_t deadline = system_time() + timeout;
    status = archive ? send_frame(ours.Get(), *archive, timeout) : B_OK;
    BMessage answer;
    if (status == B_OK)
        status =
            receive_frame(ours.Get(), &answer, std::max<bigtime_t>(0, deadline - system_time()),
                          BMessage::kMaxFlattenedSize);
    const bool answered = status == B_OK && answer.what == kTrayItemStarted;
    reap(pid, answered);
    if (!answered) {
        if (status == B_TIMED_OUT) {
            launch->error =
                "it did not answer within " + std::to_string(timeout / 1000000) + " seconds";
            return B_TIMED_OUT;
        }
        launch->error = last_line(errorsIn.Get(), program);
        if (launch->error.empty()) launch->error = "its process ended before it reached the tray";
        return B_ERROR;
    }
    status = answer.GetInt32("status", B_ERROR);
    if (status != B_OK) {
        launch->error = answer.GetString("error", "it failed to start");
        return status;
    }
    // Told only now that it is wanted, an item never stays behind a caller that gave up on it.
    if (status_t accepted = send_frame(ours.Get(), BMessage(kTrayItemAccepted), timeout);
        accepted != B_OK) {
        launch->error = "it could not be told that it started";
        return accepted;
    }
    launch->id = answer.GetInt32("id", -1);
    launch->name = answer.GetString("name", "");
    launch->waitingForTray = answer.GetBool("waiting", false);
    return B_OK;
}

}  // namespace kit
