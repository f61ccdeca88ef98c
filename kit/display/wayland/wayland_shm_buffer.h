// ShmBuffer: one wl_buffer over a shared-memory file of the client's own (memfd), mapped into
// the process, for the compositor to draw into (a screen capture) or to show (a window's frame).
// The file and the mapping go with the object; the wl_buffer is destroyed first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kit/display/wayland/wayland_proxy.h"
#include "kit/display/wayland/wayland_unique_fd.h"

#include <wayland-client.h>

namespace kit::wayland {

class ShmBuffer {
public:
    // A buffer of `height` rows of `stride` bytes in wl_shm format `format`, made through `shm`
    // (its events, the buffer's release, go to the queue `shm` is on). Null with one line in
    // `whyNot` when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> Create(wl_shm* shm, int32_t width, int32_t height,
                                             int32_t stride, uint32_t format, std::string* whyNot);
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer();

    wl_buffer* Buffer() const { return fBuffer.get(); }
    uint8_t* Data() const { return fData; }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t Stride() const { return fStride; }
    uint32_t Format() const { return fFormat; }
    bool Fits(int32_t width, int32_t height, int32_t stride, uint32_t format) const {
        return width == fWidth && height == fHeight && stride == fStride && format == fFormat;
    }

private:
    ShmBuffer() = default;

    UniqueFd fFile;
    uint8_t* fData = nullptr;
    size_t fSize = 0;
    int32_t fWidth = 0, fHeight = 0, fStride = 0;
    uint32_t fFormat = 0;
    Proxy<wl_buffer> fBuffer;
};

}  // namespace kit::wayland
