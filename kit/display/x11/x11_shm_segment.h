// ShmSegment: one MIT-SHM segment shared with the X server, kept and reused across requests and
// grown only when a larger one is needed. The segment is marked for removal as soon as the
// server has attached it, so the system frees it when the process ends however it ends.
#pragma once

#include <xcb/shm.h>
#include <cstddef>
#include <cstdint>

namespace kit::x11 {

class X11Connection;

class ShmSegment {
public:
    explicit ShmSegment(X11Connection& connection) : fConnection(connection) {}
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;
    ~ShmSegment() { Release(); }

    // Makes the segment at least `bytes` long. False when shared memory cannot be had or the
    // server cannot attach it (a display on another machine); the caller then uses plain
    // requests and need not ask again.
    bool Reserve(size_t bytes);
    void Release();

    uint8_t* Data() const { return fData; }
    size_t Size() const { return fSize; }
    xcb_shm_seg_t Id() const { return fId; }

private:
    X11Connection& fConnection;
    uint8_t* fData = nullptr;
    size_t fSize = 0;
    xcb_shm_seg_t fId = 0;
};

}  // namespace kit::x11
