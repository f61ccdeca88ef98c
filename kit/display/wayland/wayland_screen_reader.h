// WaylandScreenReader: Display::ReadScreen on a wlroots compositor, through screen capture
// (zwlr_screencopy_manager_v1): for each output that the area meets, one capture of the logical
// region that holds the area's device pixels there, without the cursor the compositor overlays
// (a cursor it draws in software into the output stays: a limit of the protocol), into a wl_shm
// buffer of the compositor's format, converted row by row (wayland_pixel_format.h), upside down
// where the frame says so. Pixels that no output shows come out black.
//
// A capture is answered when the compositor draws its next frame of that output, so a read
// costs up to one refresh; the captures of several outputs are asked for together. They are made
// and answered on an event queue of the reader's own, which the reading thread dispatches itself
// (WaylandConnection::DispatchUntil), so no other thread's work waits for a read, nor a read for
// theirs. Reads are serialised; the buffers are kept for the next read of the same size.
//
// The kit's device pixels are the outputs' buffer pixels: device pixel d of the screen is buffer
// pixel d - origin * Scale().pixels of the output whose logical origin is `origin`. A capture
// whose buffer is not Scale().pixels times its logical size (an output at another scale than the
// desktop's, a fractional scale) fails the read with one line, rather than hand out pixels from
// the wrong places.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/display/wayland/wayland_proxy.h"
#include "kit/display/wayland/wayland_shm_buffer.h"
#include "kit/graphics/device_scale.h"
#include "kit/support/rect.h"
#include "kit/support/support_defs.h"

#include <wlr-screencopy-unstable-v1-client-protocol.h>

class BBitmap;

namespace kit::wayland {

class WaylandConnection;
struct CaptureListener;

class WaylandScreenReader {
public:
    WaylandScreenReader(WaylandConnection& connection, DeviceScale scale);
    WaylandScreenReader(const WaylandScreenReader&) = delete;
    WaylandScreenReader& operator=(const WaylandScreenReader&) = delete;
    ~WaylandScreenReader();

    // Display::ReadScreen. B_BAD_VALUE for a bad bitmap or area; B_UNSUPPORTED where the
    // compositor offers no screen capture; B_TIMED_OUT when it did not answer within a second;
    // B_ERROR when a capture failed or the connection did.
    [[nodiscard]] status_t Read(BRect area, BBitmap* into);

private:
    struct Capture;
    friend struct CaptureListener;
    void _Report(const std::string& line);  // once for each different line
    // The next kept buffer of this read, made anew where it does not fit; null (and why) when
    // no memory can be had.
    ShmBuffer* _BufferFor(int32_t width, int32_t height, int32_t stride, uint32_t format,
                          std::string* whyNot);

    WaylandConnection& fConnection;
    const DeviceScale fScale;
    std::mutex fLock;
    wl_event_queue* fQueue = nullptr;                  // destroyed last, after every proxy on it
    wl_proxy* fManager = nullptr;                      // the screencopy manager's wrapper on fQueue
    wl_proxy* fShm = nullptr;                          // wl_shm's wrapper on fQueue
    std::vector<std::unique_ptr<ShmBuffer>> fBuffers;  // kept for the next read, one an output
    size_t fBuffersTaken = 0;                          // by the captures of the read under way
    std::string fLastReport;
};

}  // namespace kit::wayland
