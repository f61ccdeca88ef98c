// TrayItemServer: a running tray item's entry in the registry (tray_registry.h), the socket
// through which other processes of the same user find the item and ask it to end.
//
// It answers on a thread of its own, so that an item stays findable and removable whatever its
// windows are doing, and it serves every peer at once: a peer that connects and sends nothing
// delays nobody else, and is dropped when its time to ask is up (or when too many such peers
// wait, the oldest first). A request to end is answered at once and handed to the item's
// handler; the asker's connection is then kept open until the server is destroyed, after the
// item has ended, so that its closing tells the asker that the item is gone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/deskbar/tray_registry.h"
#include "kit/deskbar/tray_socket.h"

class BMessage;

namespace kit {

class TrayItemServer {
public:
    // Called on the server's thread for the first request to end; it must not block.
    using EndRequest = std::function<void()>;

    // How long a peer has, from its connection on, to send its one request.
    static constexpr bigtime_t kRequestTimeout = 1000000;
    // How many peers may be waiting to be heard at once.
    static constexpr size_t kMaxWaitingPeers = 64;

    TrayItemServer(TrayRegistry registry, int32 id, std::string name, bool persistent,
                   EndRequest onEndRequest, bigtime_t requestTimeout = kRequestTimeout);
    // Stops answering, removes the entry and closes every connection still open.
    ~TrayItemServer();
    TrayItemServer(const TrayItemServer&) = delete;
    TrayItemServer& operator=(const TrayItemServer&) = delete;

    // Publishes the entry and starts answering. B_NAME_IN_USE when a live item already serves
    // that id; B_BAD_VALUE when the socket's path is too long; other failures as their errno.
    [[nodiscard]] status_t Start();

private:
    // A peer whose request has not come in whole yet.
    struct Peer {
        ScopedFd connection;
        FrameReceiver request;
        bigtime_t deadline;
    };

    void _Serve();
    void _Accept();
    // False when the peer is done with: answered, or dropped.
    bool _Hear(Peer& peer);
    void _Answer(ScopedFd connection, const BMessage& request);

    const TrayRegistry fRegistry;
    const int32 fId;
    const std::string fName;
    const bool fPersistent;
    const EndRequest fOnEndRequest;
    const bigtime_t fRequestTimeout;

    std::string fPath;
    ino_t fInode = 0;  // of the socket we published, so that we remove only ours
    ScopedFd fListener;
    ScopedFd fWakeRead, fWakeWrite;  // a byte here stops the thread
    std::vector<Peer> fWaiting;      // peers not heard yet, oldest first (server thread)
    std::vector<ScopedFd> fHeld;     // connections of askers waiting for the end (server thread)
    bool fEndRequested = false;      // server thread
    std::thread fThread;
};

}  // namespace kit
