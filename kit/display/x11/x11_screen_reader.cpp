#include "kit/display/x11/x11_screen_reader.h"

#include <xcb/damage.h>
#include <algorithm>
#include <chrono>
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
    : fConnection(connection),
      fSegment(connection),
      fUseShm(allowShm && connection.HasShm()),
      fAheadSegment(connection) {}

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
    _LearnShape(onScreen);
    const bool again = fDamage && onScreen == fKeptArea;
    if (again && !fDamaged.load(std::memory_order_acquire)) {
        copy_kept(true);
        return B_OK;
    }
    // Only a read of the same place again clears the damage: reads of ever new places (a pointer
    // on the move) leave it set, and the server sends no notification for each of them. Pixels
    // read ahead before the clearing could miss a drawing that it drops.
    if (again) {
        fDamaged.store(false, std::memory_order_release);
        xcb_damage_subtract(fConnection.Raw(), fDamage, XCB_NONE, XCB_NONE);
        NoteOwnDrawing();
    }
    bool read = !again && _ReadFromAhead(onScreen, target, bytesPerRow);
    if (!read) {
        fServerReads.fetch_add(1, std::memory_order_relaxed);
        read = (fUseShm && _ReadShm(onScreen, target, bytesPerRow)) ||
               _ReadPlain(onScreen, target, bytesPerRow);
    }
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

// --- Read-ahead

namespace {

// A read-ahead answers reads for this long at most, should the window that asked for it be slow
// to take its pointer event: the pixels are as old as the pointer's place.
constexpr auto kAheadLife = std::chrono::milliseconds(50);
// Shapes larger than this are not read ahead: reads that far apart are no window's one shape.
constexpr int32 kLargestShape = 1024;

clipping_rect united(const clipping_rect& a, const clipping_rect& b) {
    if (!a.IsValid()) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool contains(const clipping_rect& outer, const clipping_rect& inner) {
    return outer.IsValid() && inner.left >= outer.left && inner.top >= outer.top &&
           inner.right <= outer.right && inner.bottom <= outer.bottom;
}

}  // namespace

void ScreenReader::_LearnShape(const clipping_rect& area) {
    std::lock_guard<std::mutex> lock(fAheadLock);
    if (!fPointerKnown) return;
    const clipping_rect relative = {area.left - fPointerX, area.top - fPointerY,
                                    area.right - fPointerX, area.bottom - fPointerY};
    fShapeSinceSent = united(fShapeSinceSent, relative);
}

void ScreenReader::NotePointerSent(int x, int y) {
    std::lock_guard<std::mutex> lock(fAheadLock);
    // A frame without reads keeps the shape (its window may just be late); a second one ends it.
    if (fShapeSinceSent.IsValid()) {
        fShape = fShapeSinceSent;
        fEventsWithoutReads = 0;
    } else if (++fEventsWithoutReads >= 2) {
        fShape = {0, 0, -1, -1};
    }
    fShapeSinceSent = {0, 0, -1, -1};
    fPointerX = x;
    fPointerY = y;
    fPointerKnown = true;
    // What was read ahead for an earlier event is spent; what was read for this one stays.
    if (!fAheadFresh) fAheadArea = {0, 0, -1, -1};
    fAheadFresh = false;
}

void ScreenReader::NoteOwnDrawing() {
    std::lock_guard<std::mutex> lock(fAheadLock);
    fAheadArea = {0, 0, -1, -1};
    ++fOwnDrawings;
}

bool ScreenReader::SendReadAhead(int nextX, int nextY, int margin) {
    std::lock_guard<std::mutex> lock(fAheadLock);
    fAheadArea = {0, 0, -1, -1};
    fAheadFresh = false;
    // The reads since the last event know the shape best.
    const clipping_rect shape = fShapeSinceSent.IsValid() ? fShapeSinceSent : fShape;
    if (!fUseShm || !shape.IsValid() || fAheadCookie) return false;
    if (shape.Width() > kLargestShape || shape.Height() > kLargestShape) return false;
    const clipping_rect asked = {
        std::max(shape.left + nextX - margin, 0), std::max(shape.top + nextY - margin, 0),
        std::min(shape.right + nextX + margin, int32(fConnection.Width()) - 1),
        std::min(shape.bottom + nextY + margin, int32(fConnection.Height()) - 1)};
    if (!asked.IsValid()) return false;
    const PixelFormat& format = fConnection.RootVisual().format;
    if (!fAheadSegment.Reserve(size_t(format.BytesPerRow(asked.Width())) * size_t(asked.Height())))
        return false;
    fAheadCookie =
        xcb_shm_get_image(fConnection.Raw(), fConnection.Root(), int16_t(asked.left),
                          int16_t(asked.top), uint16_t(asked.Width()), uint16_t(asked.Height()),
                          ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, fAheadSegment.Id(), 0);
    fAheadAsked = asked;
    fAheadDrawings = fOwnDrawings;
    return true;
}

void ScreenReader::DropReadAhead() {
    std::lock_guard<std::mutex> lock(fAheadLock);
    fShape = fShapeSinceSent = {0, 0, -1, -1};
    fPointerKnown = false;
    if (fAheadCookie)  // a read under way: its segment goes once it is answered
        fDropWanted = true;
    else
        _DropReadAheadLocked();
}

void ScreenReader::_DropReadAheadLocked() {
    fDropWanted = false;
    fAheadArea = {0, 0, -1, -1};
    fAheadSegment.Release();
}

void ScreenReader::TakeReadAhead() {
    std::optional<xcb_shm_get_image_cookie_t> cookie;
    {
        std::lock_guard<std::mutex> lock(fAheadLock);
        cookie = fAheadCookie;
    }
    if (!cookie) return;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(
        xcb_shm_get_image_reply(fConnection.Raw(), *cookie, &error));
    std::lock_guard<std::mutex> lock(fAheadLock);
    fAheadCookie.reset();
    if (!reply) {
        fConnection.Report(error, "reading the screen ahead through shared memory");
        free(error);
    }
    // A window presented or moved after the read was sent: the pixels miss it.
    if (!reply || fDropWanted || fAheadDrawings != fOwnDrawings) {
        if (fDropWanted) _DropReadAheadLocked();
        return;
    }
    // The pixels stay in the segment, in the server's layout, until the next read-ahead is sent
    // (under this lock): a read converts only its own.
    fAheadArea = fAheadAsked;
    fAheadTaken = std::chrono::steady_clock::now();
    fAheadFresh = true;
}

bool ScreenReader::_ReadFromAhead(const clipping_rect& area, uint8_t* target,
                                  int32 targetBytesPerRow) {
    std::lock_guard<std::mutex> lock(fAheadLock);
    if (!contains(fAheadArea, area) || std::chrono::steady_clock::now() - fAheadTaken > kAheadLife)
        return false;
    const PixelFormat& format = fConnection.RootVisual().format;
    const size_t rowBytes = format.BytesPerRow(fAheadArea.Width());
    const uint8_t* first = fAheadSegment.Data() + size_t(area.top - fAheadArea.top) * rowBytes +
                           size_t(area.left - fAheadArea.left) * size_t(format.BytesPerPixel());
    for (int32 y = 0; y < area.Height(); ++y)
        to_kit_row(format, first + size_t(y) * rowBytes,
                   reinterpret_cast<uint32_t*>(target + size_t(y) * size_t(targetBytesPerRow)),
                   area.Width());
    return true;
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
