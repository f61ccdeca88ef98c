#include "kit/deskbar/tray_item_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/app/message.h"
#include "kit/storage/errno_status.h"

namespace kit {

namespace {

// An answer is a few hundred bytes into a fresh connection's empty buffer: it never has to wait
// for room, and a peer that has gone is not waited for either.
constexpr bigtime_t kAnswerTimeout = 100000;

}  // namespace

TrayItemServer::TrayItemServer(TrayRegistry registry, int32 id, std::string name, bool persistent,
                               EndRequest onEndRequest, bigtime_t requestTimeout)
    : fRegistry(std::move(registry)),
      fId(id),
      fName(std::move(name)),
      fPersistent(persistent),
      fOnEndRequest(std::move(onEndRequest)),
      fRequestTimeout(requestTimeout) {}

TrayItemServer::~TrayItemServer() {
    if (fThread.joinable()) {
        const char stop = 0;
        while (::write(fWakeWrite.Get(), &stop, 1) < 0 && errno == EINTR) {}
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
    std::vector<pollfd> entries;
    for (;;) {
        entries.assign({{fListener.Get(), POLLIN, 0}, {fWakeRead.Get(), POLLIN, 0}});
        bigtime_t next = B_INFINITE_TIMEOUT;
        for (const Peer& peer : fWaiting) {
            entries.push_back({peer.connection.Get(), POLLIN, 0});
            next = std::min(next, peer.deadline);
        }
        int wait = -1;
        if (next != B_INFINITE_TIMEOUT)
            wait = int(std::clamp<bigtime_t>((next - system_time() + 999) / 1000, 0, 60000));
        if (::poll(entries.data(), entries.size(), wait) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[1].revents) return;
        // Peers first, by their place in the poll: accepting may drop the oldest.
        const bigtime_t now = system_time();
        size_t kept = 0;
        for (size_t i = 0; i < fWaiting.size(); i++) {
            Peer& peer = fWaiting[i];
            const bool heard = entries[i + 2].revents != 0;
            if (heard ? !_Hear(peer) : peer.deadline <= now) continue;
            if (kept != i) fWaiting[kept] = std::move(peer);
            kept++;
        }
        fWaiting.erase(fWaiting.begin() + std::ptrdiff_t(kept), fWaiting.end());
        if (entries[0].revents & POLLIN) _Accept();
    }
}

void TrayItemServer::_Accept() {
    for (;;) {
        ScopedFd connection(
            ::accept4(fListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection.IsValid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;  // EAGAIN: nobody else is waiting; anything else: the next poll tells
        }
        PeerIdentity peer;
        if (peer_identity(connection.Get(), &peer) != B_OK || peer.uid != fRegistry.User())
            continue;
        if (fWaiting.size() >= kMaxWaitingPeers) fWaiting.erase(fWaiting.begin());
        fWaiting.push_back({std::move(connection), FrameReceiver(kMaxTrayRequest),
                            system_time() + fRequestTimeout});
    }
}

bool TrayItemServer::_Hear(Peer& peer) {
    BMessage request;
    const status_t status = peer.request.ReadFrom(peer.connection.Get(), &request);
    if (status == B_WOULD_BLOCK) return true;
    if (status == B_OK) _Answer(std::move(peer.connection), request);
    return false;
}

void TrayItemServer::_Answer(ScopedFd connection, const BMessage& request) {
    BMessage answer(kTrayAnswer);
    (void)answer.AddInt32("id", fId);
    (void)answer.AddString("name", fName.c_str());
    (void)answer.AddBool("persistent", fPersistent);
    switch (request.what) {
        case kTrayAskInfo:
            (void)send_frame(connection.Get(), answer, kAnswerTimeout);
            break;
        case kTrayAskRemove:
            // The answer says the end is under way.
            if (!fEndRequested) {
                fEndRequested = true;
                if (fOnEndRequest) fOnEndRequest();
            }
            (void)send_frame(connection.Get(), answer, kAnswerTimeout);
            fHeld.push_back(std::move(connection));
            break;
        default:
            break;
    }
}

}  // namespace kit
