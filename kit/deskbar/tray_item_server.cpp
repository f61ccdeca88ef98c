#include "kit/deskbar/tray_item_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/app/message.h"
#include "kit/storage/errno_status.h"

namespace kit {

namespace {

// A peer gets this long to send its one request; the server answers one peer at a time.
constexpr bigtime_t kRequestTimeout = 1000000;

}  // namespace

TrayItemServer::TrayItemServer(TrayRegistry registry, int32 id, std::string name, bool persistent,
                               EndRequest onEndRequest)
    : fRegistry(std::move(registry)),
      fId(id),
      fName(std::move(name)),
      fPersistent(persistent),
      fOnEndRequest(std::move(onEndRequest)) {}

TrayItemServer::~TrayItemServer() {
    if (fThread.joinable()) {
        const char stop = 0;
        while (::write(fWakeWrite.Get(), &stop, 1) < 0 && errno == EINTR) {
        }
        fThread.join();
    }
    // Our entry goes before the socket closes, so nobody finds it dead; another's is left alone.
    struct stat info;
    if (!fPath.empty() && ::lstat(fPath.c_str(), &info) == 0 && info.st_ino == fInode)
        ::unlink(fPath.c_str());
}

status_t TrayItemServer::Start() {
    if (fThread.joinable() || fRegistry.Folder().empty()) return B_NOT_ALLOWED;
    fPath = fRegistry.SocketPath(fId);
    // Bound and listening under a private name first, then moved into place in one step: an
    // entry under its real name always has a listener, so a refused connection means a dead item.
    const std::string staging = fRegistry.Folder() + "/." + std::to_string(fId) + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (staging.size() >= sizeof(address.sun_path) || fPath.size() >= sizeof(address.sun_path))
        return B_BAD_VALUE;
    std::memcpy(address.sun_path, staging.c_str(), staging.size() + 1);

    ScopedFd existing;
    const status_t found = connect_local(fPath, &existing);
    if (found == B_OK) return B_NAME_IN_USE;

    ScopedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.IsValid()) return status_from_errno(errno);
    ::unlink(staging.c_str());
    if (::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener.Get(), 16) != 0) {
        const status_t status = status_from_errno(errno);
        ::unlink(staging.c_str());
        return status;
    }
    struct stat info;
    if (::chmod(staging.c_str(), 0600) != 0 || ::lstat(staging.c_str(), &info) != 0 ||
        ::rename(staging.c_str(), fPath.c_str()) != 0) {
        const status_t status = status_from_errno(errno);
        ::unlink(staging.c_str());
        return status;
    }
    fInode = info.st_ino;

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        const status_t status = status_from_errno(errno);
        ::unlink(fPath.c_str());
        return status;
    }
    fWakeRead.Reset(wake[0]);
    fWakeWrite.Reset(wake[1]);
    fListener = std::move(listener);
    fThread = std::thread([this] { _Serve(); });
    return B_OK;
}

void TrayItemServer::_Serve() {
    for (;;) {
        pollfd entries[2] = {{fListener.Get(), POLLIN, 0}, {fWakeRead.Get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[1].revents) return;
        if (!(entries[0].revents & POLLIN)) continue;
        ScopedFd connection(::accept4(fListener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.IsValid()) continue;
        _Answer(std::move(connection));
    }
}

void TrayItemServer::_Answer(ScopedFd connection) {
    PeerIdentity peer;
    if (peer_identity(connection.Get(), &peer) != B_OK || peer.uid != fRegistry.User()) return;
    BMessage request;
    if (receive_frame(connection.Get(), &request, kRequestTimeout, kMaxTrayRequest) != B_OK) return;
    BMessage answer(kTrayAnswer);
    (void)answer.AddInt32("id", fId);
    (void)answer.AddString("name", fName.c_str());
    (void)answer.AddBool("persistent", fPersistent);
    switch (request.what) {
        case kTrayAskInfo:
            (void)send_frame(connection.Get(), answer, kRequestTimeout);
            break;
        case kTrayAskRemove:
            // The answer says the end is under way.
            if (!fEndRequested) {
                fEndRequested = true;
                if (fOnEndRequest) fOnEndRequest();
            }
            (void)send_frame(connection.Get(), answer, kRequestTimeout);
            fHeld.push_back(std::move(connection));
            break;
        default:
            break;
    }
}

}  // namespace kit
