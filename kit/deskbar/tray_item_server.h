// TrayItemServer: a running tray item's entry in the registry (tray_registry.h), the socket
// through which other processes of the same user find the item and ask it to end.
//
// It answers on a thread of its own, so that an item stays findable and removable whatever its
// windows are doing. A request to end is answered at once and handed to the item's handler; the
// asker's connection is then kept open until the server is destroyed, after the item has ended,
// so that its closing tells the asker that the item is gone.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kit/deskbar/tray_registry.h"
#include "kit/deskbar/tray_socket.h"

namespace kit {

class TrayItemServer {
public:
    // Called on the server's thread for the first request to end; it must not block.
    using EndRequest = std::function<void()>;

    TrayItemServer(TrayRegistry registry, int32 id, std::string name, bool persistent,
                   EndRequest onEndRequest);
    // Stops answering, removes the entry and closes every connection still open.
    ~TrayItemServer();
    TrayItemServer(const TrayItemServer&) = delete;
    TrayItemServer& operator=(const TrayItemServer&) = delete;

    // Publishes the entry and starts answering. B_NAME_IN_USE when a live item already serves
    // that id; B_BAD_VALUE when the socket's path is too long; other failures as their errno.
    [[nodiscard]] status_t Start();

private:
    void _Serve();
    void _Answer(ScopedFd connection);

    const TrayRegistry fRegistry;
    const int32 fId;
    const std::string fName;
    const bool fPersistent;
    const EndRequest fOnEndRequest;

    std::string fPath;
    ino_t fInode = 0;              // of the socket we published, so that we remove only ours
    ScopedFd fListener;
    ScopedFd fWakeRead, fWakeWrite;  // a byte here stops the thread
    std::vector<ScopedFd> fHeld;   // connections of askers waiting for the end (server thread)
    bool fEndRequested = false;    // server thread
    std::thread fThread;
};

}  // namespace kit
