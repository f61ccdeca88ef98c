#include "kit/display/wayland/wayland_screen_reader.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "kit/display/wayland/wayland_connection.h"
#include "kit/display/wayland/wayland_pixel_format.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/pixel_rules.h"

namespace kit::wayland {

namespace {

constexpr uint32_t kOpaqueBlack = 0xff000000u;
constexpr auto kCaptureTimeLimit = std::chrono::seconds(1);

clipping_rect intersection(const clipping_rect& a, const clipping_rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

}  // namespace

// One output's capture: what was asked, what the compositor said, the buffer it fills.
struct WaylandScreenReader::Capture {
    WaylandScreenReader* reader = nullptr;
    Proxy<zwlr_screencopy_frame_v1> frame;
    clipping_rect part{0, 0, -1, -1};     // the device pixels of the read it serves
    clipping_rect logical{0, 0, -1, -1};  // the region asked for, the compositor's logical pixels
    std::string output;                   // its name, for messages
    // The wl_shm buffer the compositor offers, once it said so.
    std::optional<std::array<uint32_t, 4>> offered;  // format, width, height, stride
    ShmBuffer* buffer = nullptr;
    bool yInvert = false, ready = false, failed = false;
    std::string failure;
    bool Done() const { return ready || failed; }
};

struct CaptureListener {
    using Capture = WaylandScreenReader::Capture;

    // The compositor said every buffer type it takes (or, before version 3, its one wl_shm
    // buffer): the copy into a buffer of the reader's goes out.
    static void Copy(Capture& capture) {
        if (capture.buffer || capture.failed) return;
        if (!capture.offered) {
            capture.failed = true;
            capture.failure =
                "the compositor offers no shared-memory buffer for a capture of " + capture.output;
            return;
        }
        const auto [format, width, height, stride] = *capture.offered;
        if (!shm_pixel_layout(format)) {
            capture.failed = true;
            char hex[16];
            snprintf(hex, sizeof hex, "0x%08x", format);
            capture.failure = std::string("the compositor captures ") + capture.output +
                              " in pixel format " + hex + ", which the kit does not convert";
            return;
        }
        capture.buffer = capture.reader->_BufferFor(int32_t(width), int32_t(height),
                                                    int32_t(stride), format, &capture.failure);
        if (!capture.buffer) {
            capture.failed = true;
            return;
        }
        zwlr_screencopy_frame_v1_copy(capture.frame.get(), capture.buffer->Buffer());
    }

    static constexpr zwlr_screencopy_frame_v1_listener kListener = {
        .buffer =
            [](void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
               uint32_t height, uint32_t stride) {
                auto& capture = *static_cast<Capture*>(data);
                if (!capture.offered) capture.offered = {format, width, height, stride};
                if (zwlr_screencopy_frame_v1_get_version(frame) < 3) Copy(capture);
            },
        .flags =
            [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
                static_cast<Capture*>(data)->yInvert =
                    (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
            },
        .ready = [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t,
                    uint32_t) { static_cast<Capture*>(data)->ready = true; },
        .failed =
            [](void* data, zwlr_screencopy_frame_v1*) {
                auto& capture = *static_cast<Capture*>(data);
                capture.failed = true;
                capture.failure = "the compositor failed the capture of " + capture.output;
            },
        .damage = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
        .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
        .buffer_done = [](void* data,
                          zwlr_screencopy_frame_v1*) { Copy(*static_cast<Capture*>(data)); },
    };
};

WaylandScreenReader::WaylandScreenReader(WaylandConnection& connection, DeviceScale scale)
    : fConnection(connection), fScale(scale) {
    if (!connection.Screencopy()) return;
    fQueue = wl_display_create_queue(connection.Raw());
    fManager = static_cast<wl_proxy*>(wl_proxy_create_wrapper(connection.Screencopy()));
    wl_proxy_set_queue(fManager, fQueue);
    fShm = static_cast<wl_proxy*>(wl_proxy_create_wrapper(connection.Shm()));
    wl_proxy_set_queue(fShm, fQueue);
}

WaylandScreenReader::~WaylandScreenReader() {
    fBuffers.clear();
    if (fShm) wl_proxy_wrapper_destroy(fShm);
    if (fManager) wl_proxy_wrapper_destroy(fManager);
    if (fQueue) wl_event_queue_destroy(fQueue);
}

ShmBuffer* WaylandScreenReader::_BufferFor(int32_t width, int32_t height, int32_t stride,
                                           uint32_t format, std::string* whyNot) {
    // Each capture of a read takes the next kept buffer, made anew where it does not fit.
    if (fBuffersTaken >= fBuffers.size()) fBuffers.emplace_back();
    std::unique_ptr<ShmBuffer>& kept = fBuffers[fBuffersTaken];
    if (!kept || !kept->Fits(width, height, stride, format))
        kept = ShmBuffer::Create(reinterpret_cast<wl_shm*>(fShm), width, height, stride, format,
                                 whyNot);
    if (!kept) return nullptr;
    ++fBuffersTaken;
    return kept.get();
}

void WaylandScreenReader::_Report(const std::string& line) {
    if (line == fLastReport) return;
    fLastReport = line;
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
}

status_t WaylandScreenReader::Read(BRect area, BBitmap* into) {
    if (!into || !into->IsValid() || !area.IsValid()) return B_BAD_VALUE;
    if (into->ColorSpace() != B_RGB32 && into->ColorSpace() != B_RGBA32) return B_BAD_VALUE;
    const clipping_rect wanted = pixel_rect(area);
    if (!wanted.IsValid()) return B_BAD_VALUE;
    if (!fQueue) return B_UNSUPPORTED;

    // What of the area lands in the bitmap: black first, where no output shows it.
    const int32 width = std::min(wanted.Width(), into->Width());
    const int32 height = std::min(wanted.Height(), into->Height());
    const clipping_rect landed = {wanted.left, wanted.top, wanted.left + width - 1,
                                  wanted.top + height - 1};
    uint8_t* bits = static_cast<uint8_t*>(into->Bits());
    const int32 bytesPerRow = into->BytesPerRow();
    for (int32 y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * size_t(bytesPerRow));
        std::fill(row, row + width, kOpaqueBlack);
    }

    std::lock_guard<std::mutex> lock(fLock);
    if (fConnection.HasFailed()) return B_ERROR;
    fBuffersTaken = 0;
    const int32 pixels = fScale.pixels;
    std::vector<std::unique_ptr<Capture>> captures;
    fConnection.Outputs().ForEach([&](wl_output* output, const OutputState& state) {
        const BRect frame = output_logical_frame(state);
        if (!frame.IsValid()) return;
        const clipping_rect logicalFrame = pixel_rect(frame);
        const clipping_rect part = intersection(landed, fScale.ToDevice(logicalFrame));
        if (!part.IsValid()) return;
        // The logical pixels holding the part, in the output's own coordinates.
        const clipping_rect logical = fScale.ToLogical(part);
        auto capture = std::make_unique<Capture>();
        capture->reader = this;
        capture->part = part;
        capture->logical = {logical.left - logicalFrame.left, logical.top - logicalFrame.top,
                            logical.right - logicalFrame.left, logical.bottom - logicalFrame.top};
        capture->output = state.name.empty() ? "an output" : state.name;
        capture->frame.reset(zwlr_screencopy_manager_v1_capture_output_region(
            reinterpret_cast<zwlr_screencopy_manager_v1*>(fManager), 0, output,
            capture->logical.left, capture->logical.top, capture->logical.Width(),
            capture->logical.Height()));
        zwlr_screencopy_frame_v1_add_listener(capture->frame.get(), &CaptureListener::kListener,
                                              capture.get());
        captures.push_back(std::move(capture));
    });
    if (captures.empty()) return B_OK;

    const bool answered = fConnection.DispatchUntil(
        fQueue,
        [&] {
            return std::all_of(captures.begin(), captures.end(),
                               [](const auto& c) { return c->Done(); });
        },
        std::chrono::steady_clock::now() + kCaptureTimeLimit);
    if (!answered) {
        if (fConnection.HasFailed()) return B_ERROR;
        _Report("the compositor did not answer a screen capture within a second");
        return B_TIMED_OUT;
    }

    status_t status = B_OK;
    for (const auto& capture : captures) {
        if (capture->failed) {
            _Report(capture->failure);
            status = B_ERROR;
            continue;
        }
        const ShmBuffer& buffer = *capture->buffer;
        // The buffer must be the region's device pixels exactly (see the top).
        if (buffer.Width() != capture->logical.Width() * pixels ||
            buffer.Height() != capture->logical.Height() * pixels) {
            _Report("the compositor captured " + std::to_string(capture->logical.Width()) + "x" +
                    std::to_string(capture->logical.Height()) + " logical pixels of " +
                    capture->output + " as " + std::to_string(buffer.Width()) + "x" +
                    std::to_string(buffer.Height()) + ", not at the desktop's scale of " +
                    std::to_string(pixels));
            status = B_ERROR;
            continue;
        }
        const ShmPixelLayout layout = *shm_pixel_layout(buffer.Format());
        // The buffer starts at the first logical pixel holding the part: its top row is device
        // row originY, and the part's first column lies firstX pixels into it.
        const int32 originY = fScale.ToLogical(capture->part.top) * pixels;
        const int32 firstX = capture->part.left - fScale.ToLogical(capture->part.left) * pixels;
        for (int32 y = capture->part.top; y <= capture->part.bottom; ++y) {
            const int32 row = captured_row(y, originY, buffer.Height(), capture->yInvert);
            if (row < 0) continue;  // not held: the check above keeps this from happening
            const uint8_t* source = buffer.Data() + size_t(row) * size_t(buffer.Stride()) +
                                    size_t(firstX) * size_t(layout.bytesPerPixel);
            uint32_t* target =
                reinterpret_cast<uint32_t*>(bits + size_t(y - landed.top) * size_t(bytesPerRow)) +
                (capture->part.left - landed.left);
            shm_row_to_kit(layout, source, target, capture->part.Width());
        }
    }
    return status;
}

}  // namespace kit::wayland
