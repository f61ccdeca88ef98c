// Local (Unix domain) sockets as the tray item registry uses them: a descriptor owned by one
// object, messages carried as frames with bounded waits, and the identity of the process at the
// other end, which the kernel vouches for.
//
// A frame is a flattened BMessage preceded by its size as four little-endian bytes. Every wait
// below ends at its time-out: a peer that stalls or sends garbage can delay a caller, never hang
// it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "kit/support/support_defs.h"

class BMessage;

namespace kit {

// A file descriptor, closed with its owner.
class ScopedFd {
public:
    ScopedFd() = default;
    explicit ScopedFd(int fd) : fFd(fd) {}
    ScopedFd(ScopedFd&& other) noexcept : fFd(other.Release()) {}
    ScopedFd& operator=(ScopedFd&& other) noexcept;
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    ~ScopedFd() { Reset(); }

    int Get() const { return fFd; }
    bool IsValid() const { return fFd >= 0; }
    // Gives the descriptor up without closing it.
    int Release();
    // Closes the descriptor held and takes `fd`.
    void Reset(int fd = -1);

private:
    int fFd = -1;
};

// The process and user that made the other end of a connected local socket (SO_PEERCRED).
struct PeerIdentity {
    pid_t pid = -1;
    uid_t uid = uid_t(-1);
};
[[nodiscard]] status_t peer_identity(int fd, PeerIdentity* peer);

// Connects to the listening socket at `path`. B_BAD_VALUE for a path too long for a socket
// address; B_ENTRY_NOT_FOUND when nothing is there; B_BUSY when a socket file is there but
// nobody listens on it any more (a stale entry); other failures as their errno.
[[nodiscard]] status_t connect_local(const std::string& path, ScopedFd* socket);

// Sends `message` as one frame within `timeout`. B_TIMED_OUT, B_IO_ERROR when the peer has gone.
[[nodiscard]] status_t send_frame(int fd, const BMessage& message, bigtime_t timeout);
// Receives one frame of at most `maxSize` message bytes into `message`. B_TIMED_OUT;
// B_IO_ERROR when the peer closed before a whole frame came; B_BAD_DATA for an oversized or
// malformed frame.
[[nodiscard]] status_t receive_frame(int fd, BMessage* message, bigtime_t timeout, size_t maxSize);
// One frame received piece by piece, for a server that watches many peers at once and waits on
// none of them: each ReadFrom takes what the peer has sent so far, without waiting.
class FrameReceiver {
public:
    explicit FrameReceiver(size_t maxSize) : fMaxSize(maxSize) {}
    // B_OK once `message` holds the whole frame; B_WOULD_BLOCK while more is to come; B_IO_ERROR
    // when the peer closed before a whole frame came; B_BAD_DATA for an oversized or malformed one.
    [[nodiscard]] status_t ReadFrom(int fd, BMessage* message);

private:
    size_t fMaxSize;
    std::vector<uint8> fData;
};

// Waits until the peer closes its end, dropping anything it still sends. B_OK or B_TIMED_OUT.
[[nodiscard]] status_t wait_for_hang_up(int fd, bigtime_t timeout);

}  // namespace kit
