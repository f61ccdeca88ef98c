/*
 * Carries BMessages over local stream sockets, with deadlines on reading and writing. A frame is
 * four length bytes, lowest first, followed by the flattened message. send_frame writes one,
 * receive_frame waits for a whole one, and FrameReceiver gathers one over several calls for a
 * caller that must not wait. The blocking helpers try the transfer first and turn to wait_for when
 * the socket is not ready, so the deadline holds for the frame as a whole, however it is split up.
 */
#include "kit/deskbar/tray_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "kit/app/message.h"
#include "kit/storage/errno_status.h"

namespace kit {

namespace {

// Waits for `events` on `fd` until `deadline` (system_time). B_OK when they came (or the peer
// hung up, which the next read or write reports), B_TIMED_OUT otherwise.
status_t wait_for(int fd, short events, bigtime_t deadline) {
    for (;;) {
        const bigtime_t left = deadline - system_time();
        if (left <= 0) return B_TIMED_OUT;
        pollfd entry{fd, events, 0};
        // Rounds up to whole milliseconds: with 1 microsecond left, poll gets 1 and not 0, which
        // would spin until the deadline. The cap of 60000 keeps a very long wait within an int;
        // the loop then simply polls again.
        const int result = ::poll(&entry, 1, int(std::min<bigtime_t>((left + 999) / 1000, 60000)));
        if (result > 0) return B_OK;
        // After a signal or an expired poll the loop works out the remaining time afresh, so
        // interruptions do not lengthen the wait.
        if (result < 0 && errno != EINTR) return status_from_errno(errno);
    }
}

bigtime_t deadline_after(bigtime_t timeout) {
    const bigtime_t now = system_time();
    // Compares by subtraction, because now + timeout would overflow for B_INFINITE_TIMEOUT.
    return timeout > B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + timeout;
}

status_t send_all(int fd, const uint8* data, size_t size, bigtime_t deadline) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE, which by
        // default ends the process. MSG_DONTWAIT leaves the waiting to wait_for, since a blocking
        // send would ignore the deadline.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The deadline is checked only when the socket is full, so even a timeout of 0 sends
            // whatever fits at once.
            if (status_t status = wait_for(fd, POLLOUT, deadline); status != B_OK) return status;
            continue;
        }
        return B_IO_ERROR;  // EPIPE, ECONNRESET: the peer has gone
    }
    return B_OK;
}

status_t receive_all(int fd, uint8* data, size_t size, bigtime_t deadline) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
        if (got > 0) {
            data += got;
            size -= size_t(got);
            continue;
        }
        // The peer closed before all the bytes came; a frame cut short counts as an error.
        if (got == 0) return B_IO_ERROR;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (status_t status = wait_for(fd, POLLIN, deadline); status != B_OK) return status;
            continue;
        }
        return B_IO_ERROR;
    }
    return B_OK;
}

}  // namespace

ScopedFd& ScopedFd::operator=(ScopedFd&& other) noexcept {
    // Release empties `other` before Reset closes the descriptor held here, so one descriptor
    // never has two owners.
    if (this != &other) Reset(other.Release());
    return *this;
}

// Hands the descriptor to the caller, who must close it from then on.
int ScopedFd::Release() {
    const int fd = fFd;
    fFd = -1;
    return fd;
}

void ScopedFd::Reset(int fd) {
    if (fFd >= 0) ::close(fFd);
    fFd = fd;
}

status_t peer_identity(int fd, PeerIdentity* peer) {
    if (!peer) return B_BAD_VALUE;
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    // The kernel recorded these credentials when the connection was set up, so the peer cannot
    // choose them in what it sends.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return status_from_errno(errno);
    peer->pid = credentials.pid;
    peer->uid = credentials.uid;
    return B_OK;
}

status_t connect_local(const std::string& path, ScopedFd* socket) {
    if (!socket) return B_BAD_VALUE;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null, which the copy below includes; a longer
    // one is refused rather than cut, as a cut path would name another socket.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return B_BAD_VALUE;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.IsValid()) return status_from_errno(errno);
    int result;
    do {
        result = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // The registry relies on this mapping: B_BUSY means a socket file without a listener,
        // which it may remove, and B_ENTRY_NOT_FOUND means no file at all.
        if (errno == ECONNREFUSED) return B_BUSY;
        if (errno == ENOENT) return B_ENTRY_NOT_FOUND;
        return status_from_errno(errno);
    }
    *socket = std::move(fd);
    return B_OK;
}

status_t send_frame(int fd, const BMessage& message, bigtime_t timeout) {
    const ssize_t size = message.FlattenedSize();
    if (size <= 0) return B_BAD_VALUE;
    std::vector<uint8> frame(4 + size_t(size));
    // Lowest byte first, whatever the machine's byte order: a size of 300 is sent as 44, 1, 0, 0.
    // The length does not count these four bytes.
    for (int i = 0; i < 4; i++) frame[size_t(i)] = uint8(uint32(size) >> (8 * i));
    if (status_t status = message.Flatten(reinterpret_cast<char*>(frame.data() + 4), size);
        status != B_OK)
        return status;
    return send_all(fd, frame.data(), frame.size(), deadline_after(timeout));
}

status_t receive_frame(int fd, BMessage* message, bigtime_t timeout, size_t maxSize) {
    if (!message) return B_BAD_VALUE;
    // One deadline covers header and body, so a peer that sends byte by byte cannot extend the
    // wait.
    const bigtime_t deadline = deadline_after(timeout);
    uint8 header[4];
    if (status_t status = receive_all(fd, header, sizeof(header), deadline); status != B_OK)
        return status;
    const uint32 size = uint32(header[0]) | uint32(header[1]) << 8 | uint32(header[2]) << 16 |
                        uint32(header[3]) << 24;
    // Checked before the body is allocated, since the header could claim nearly 4 GiB.
    if (size == 0 || size > maxSize || size > BMessage::kMaxFlattenedSize) return B_BAD_DATA;
    std::vector<char> body(size);
    if (status_t status = receive_all(fd, reinterpret_cast<uint8*>(body.data()), size, deadline);
        status != B_OK)
        return status;
    return message->Unflatten(body.data(), ssize_t(size)) == B_OK ? B_OK : B_BAD_DATA;
}

// Can be called again whenever `fd` is readable: B_WOULD_BLOCK means that the frame is incomplete
// and that fData keeps the part received so far. A finished frame stays in fData as well, so one
// receiver serves for one frame.
status_t FrameReceiver::ReadFrom(int fd, BMessage* message) {
    if (!message) return B_BAD_VALUE;
    for (;;) {
        // The goal is first the 4 header bytes, then the whole frame: for a body of 10 bytes
        // `wanted` goes from 4 to 14. Reading stops there, so bytes of a following frame stay in
        // the socket.
        size_t wanted = 4;
        if (fData.size() >= 4) {
            const uint32 size = uint32(fData[0]) | uint32(fData[1]) << 8 | uint32(fData[2]) << 16 |
                                uint32(fData[3]) << 24;
            if (size == 0 || size > fMaxSize || size > BMessage::kMaxFlattenedSize)
                return B_BAD_DATA;
            wanted = 4 + size_t(size);
            if (fData.size() == wanted) {
                return message->Unflatten(reinterpret_cast<const char*>(fData.data() + 4),
                                          ssize_t(size)) == B_OK
                           ? B_OK
                           : B_BAD_DATA;
            }
        }
        const size_t had = fData.size();
        fData.resize(wanted);
        const ssize_t got = ::recv(fd, fData.data() + had, wanted - had, MSG_DONTWAIT);
        // Trims the buffer to what really arrived, with -1 counted as nothing. Shrinking does not
        // reallocate, so errno still holds recv's error for the checks below.
        fData.resize(had + size_t(std::max<ssize_t>(got, 0)));
        if (got > 0) continue;
        if (got == 0) return B_IO_ERROR;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? B_WOULD_BLOCK : B_IO_ERROR;
    }
}

status_t wait_for_hang_up(int fd, bigtime_t timeout) {
    const bigtime_t deadline = deadline_after(timeout);
    uint8 sink[256];
    for (;;) {
        // Late answers or other data are read and dropped; left unread, they would keep poll
        // returning at once and hide the end of the stream.
        const ssize_t got = ::recv(fd, sink, sizeof(sink), MSG_DONTWAIT);
        if (got == 0) return B_OK;
        if (got > 0 || errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return B_OK;  // reset: gone as well
        if (status_t status = wait_for(fd, POLLIN, deadline); status != B_OK) return status;
    }
}

}  // namespace kit
