#include "kit/display/x11/x11_shm_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <cstdlib>

#include "kit/display/x11/x11_connection.h"

namespace kit::x11 {

bool ShmSegment::Reserve(size_t bytes) {
    if (bytes <= fSize && fData) return true;
    if (!fConnection.HasShm()) return false;
    Release();
    // Round up so that a window growing a little does not make a new segment each time.
    size_t size = (bytes + 65535) & ~size_t(65535);
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* data = shmat(id, nullptr, 0);
    if (data == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_shm_seg_t seg = xcb_generate_id(fConnection.Raw());
    // A refusal is the expected answer of a server on another machine, not worth a line.
    xcb_generic_error_t* error = xcb_request_check(
        fConnection.Raw(), xcb_shm_attach_checked(fConnection.Raw(), seg, uint32_t(id), 0));
    bool attached = !error && !fConnection.HasFailed();
    free(error);
    // Attached or not, the segment goes when the last user detaches.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
        shmdt(data);
        return false;
    }
    fData = static_cast<uint8_t*>(data);
    fSize = size;
    fId = seg;
    return true;
}

void ShmSegment::Release() {
    if (!fData) return;
    if (!fConnection.HasFailed()) xcb_shm_detach(fConnection.Raw(), fId);
    shmdt(fData);
    fData = nullptr;
    fSize = 0;
    fId = 0;
}

}  // namespace kit::x11
