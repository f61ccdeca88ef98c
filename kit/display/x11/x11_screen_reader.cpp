#include "kit/display/x11/x11_screen_reader.h"

#include <xcb/damage.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kit/display/x11/x11_connection.h"
#include "kit/graphics/bitmap.h"

namespace kit::x11 {

namespace {

constexpr uint32_t kOpaqueBlack = 0xff000000u;

void fill_black(uint8_t* target, int32 bytesPerRow, int32 left, int32 top, int32 width,
                int32 height) {
    for (int32 y = 0; y < height; ++y) {
        uint32_t* row =
            reinterpret_cast<uint32_t*>(target + size_t(top + y) * size_t(bytesPerRow)) + left;
        std::fill(row, row + width, kOpaqueBlack);
    }
}

}  // namespace

ScreenReader::ScreenReader(X11Connection& connection, bool allowShm)
    : fConnection(connection), fSegment(connection), fUseShm(allowShm && connection.HasShm()) {}

status_t ScreenReader::Read(BRect area, BBitmap* into) {
    if (!into || !into->IsValid() || !area.IsValid()) return B_BAD_VALUE;
    if (into->ColorSpace() != B_RGB32 && into->ColorSpace() != B_RGBA32) return B_BAD_VALUE;
    clipping_rect wanted = pixel_rect(area);
    if (!wanted.IsValid()) return B_BAD_VALUE;

    // What of the area lands in the bitmap, and what of that lies on the screen.
    const int32 width = std::min(wanted.Width(), into->Width());
    const int32 height = std::min(wanted.Height(), into->Height());
    const clipping_rect landed = {wanted.left, wanted.top, wanted.left + width - 1,
                                  wanted.top + height - 1};
    const clipping_rect onScreen = {std::max(landed.left, 0), std::max(landed.top, 0),
                                    std::min(landed.right, int32(fConnection.Width()) - 1),
                                    std::min(landed.bottom, int32(fConnection.Height()) - 1)};

    uint8_t* bits = static_cast<uint8_t*>(into->Bits());
    const int32 bytesPerRow = into->BytesPerRow();
    if (onScreen != landed) fill_black(bits, bytesPerRow, 0, 0, width, height);
    if (!onScreen.IsValid()) return B_OK;

    uint8_t* target = bits + size_t(onScreen.top - landed.top) * size_t(bytesPerRow) +
                      size_t(onScreen.left - landed.left) * 4;
    std::lock_guard<std::mutex> lock(fLock);
    if (fConnection.HasFailed()) return B_ERROR;
    const size_t rowPixels = size_t(onScreen.Width());
    // Between the kept pixels (row after row) and the target's rows.
    auto copy_kept = [&](bool toTarget) {
        for (int32 y = 0; y < onScreen.Height(); ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(target + size_t(y) * size_t(bytesPerRow));
            uint32_t* kept = fKept.data() + size_t(y) * rowPixels;
            if (toTarget)
                std::copy_n(kept, rowPixels, row);
            else
                std::copy_n(row, rowPixels, kept);
        }
    };
    const bool again = fDamage && onScreen == fKeptArea;
    if (again && !fDamaged.load(std::memory_order_acquire)) {
        copy_kept(true);
        return B_OK;
    }
    // Only a read of the same place again clears the damage: reads of ever new places (a pointer
    // on the move) leave it set, and the server sends no notification for each of them.
    if (again) {
        fDamaged.store(false, std::memory_order_release);
        xcb_damage_subtract(fConnection.Raw(), fDamage, XCB_NONE, XCB_NONE);
    }
    const bool read = (fUseShm && _ReadShm(onScreen, target, bytesPerRow)) ||
                      _ReadPlain(onScreen, target, bytesPerRow);
    fConnection.ReportQueuedErrors();
    fKeptArea = {0, 0, -1, -1};
    if (read && fDamage) {
        fKept.resize(rowPixels * size_t(onScreen.Height()));
        copy_kept(false);
        fKeptArea = onScreen;
    }
    return read ? B_OK : B_ERROR;
}

void ScreenReader::TrackDamage(uint32_t damage) {
    std::lock_guard<std::mutex> lock(fLock);
    fDamage = damage;
    fDamaged.store(true, std::memory_order_release);
}

bool ScreenReader::_ReadShm(const clipping_rect& source, uint8_t* target, int32 targetBytesPerRow) {
    const PixelFormat& format = fConnection.RootVisual().format;
    const uint32_t rowBytes = format.BytesPerRow(source.Width());
    if (!fSegment.Reserve(size_t(rowBytes) * size_t(source.Height()))) {
        fUseShm = false;
        return false;
    }
    xcb_connection_t* c = fConnection.Raw();
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, fConnection.Root(), int16_t(source.left), int16_t(source.top),
                          uint16_t(source.Width()), uint16_t(source.Height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, fSegment.Id(), 0),
        &error));
    if (!reply) {
        fConnection.Report(error, "reading the screen through shared memory");
        free(error);
        return false;
    }
    for (int32 y = 0; y < source.Height(); ++y)
        to_kit_row(format, fSegment.Data() + size_t(y) * rowBytes,
                   reinterpret_cast<uint32_t*>(target + size_t(y) * size_t(targetBytesPerRow)),
                   source.Width());
    return true;
}

bool ScreenReader::_ReadPlain(const clipping_rect& source, uint8_t* target,
                              int32 targetBytesPerRow) {
    const PixelFormat& format = fConnection.RootVisual().format;
    const uint32_t rowBytes = format.BytesPerRow(source.Width());
    // Bands small enough for any server's reply buffer, and for our memory.
    const int32 rowsPerBand =
        std::max<int32>(1, int32((4u << 20) / std::max<uint32_t>(rowBytes, 1)));
    xcb_connection_t* c = fConnection.Raw();
    for (int32 top = source.top; top <= source.bottom; top += rowsPerBand) {
        const int32 rows = std::min(rowsPerBand, source.bottom - top + 1);
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, fConnection.Root(), int16_t(source.left),
                          int16_t(top), uint16_t(source.Width()), uint16_t(rows), ~0u),
            &error));
        if (!reply) {
            fConnection.Report(error, "reading the screen");
            free(error);
            return false;
        }
        const uint8_t* data = xcb_get_image_data(reply.get());
        if (size_t(xcb_get_image_data_length(reply.get())) < size_t(rowBytes) * size_t(rows))
            return false;
        for (int32 y = 0; y < rows; ++y)
            to_kit_row(format, data + size_t(y) * rowBytes,
                       reinterpret_cast<uint32_t*>(target + size_t(top - source.top + y) *
                                                                size_t(targetBytesPerRow)),
                       source.Width());
    }
    return true;
}

}  // namespace kit::x11
