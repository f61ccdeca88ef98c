#include "kit/display/wayland/wayland_shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kit::wayland {

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, int32_t width, int32_t height,
                                             int32_t stride, uint32_t format, std::string* whyNot) {
    if (width <= 0 || height <= 0 || stride < width || int64_t(stride) * height > INT32_MAX) {
        *whyNot = "the compositor asked for a buffer of " + std::to_string(width) + "x" +
                  std::to_string(height) + " pixels, stride " + std::to_string(stride);
        return nullptr;
    }
    std::unique_ptr<ShmBuffer> buffer(new ShmBuffer());
    buffer->fSize = size_t(stride) * size_t(height);
    buffer->fFile.Reset(memfd_create("kit-wayland-buffer", MFD_CLOEXEC));
    if (!buffer->fFile || ftruncate(buffer->fFile.get(), off_t(buffer->fSize)) != 0) {
        *whyNot = std::string("no shared memory for a buffer: ") + strerror(errno);
        return nullptr;
    }
    void* data =
        mmap(nullptr, buffer->fSize, PROT_READ | PROT_WRITE, MAP_SHARED, buffer->fFile.get(), 0);
    if (data == MAP_FAILED) {
        *whyNot = std::string("cannot map a buffer's shared memory: ") + strerror(errno);
        return nullptr;
    }
    buffer->fData = static_cast<uint8_t*>(data);
    buffer->fWidth = width;
    buffer->fHeight = height;
    buffer->fStride = stride;
    buffer->fFormat = format;
    // The pool is needed only to make the buffer, which keeps the memory shared on its own.
    Proxy<wl_shm_pool> pool(wl_shm_create_pool(shm, buffer->fFile.get(), int32_t(buffer->fSize)));
    buffer->fBuffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, width, height, stride, format));
    return buffer;
}

ShmBuffer::~ShmBuffer() {
    fBuffer.reset();
    if (fData) munmap(fData, fSize);
}

}  // namespace kit::wayland
