// X11Window's pixels: the back buffer's dirty area into the window's pixmap, and from there onto
// the screen, also when the server asks for them again (Expose).
#include <algorithm>
#include <cstring>

#include "kit/display/x11/x11_display.h"
#include "kit/display/x11/x11_frame_count.h"
#include "kit/display/x11/x11_window.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/pixel_rules.h"

namespace kit::x11 {

// The pixmap and the GC are made on the round-trip connection and checked there, so that both
// exist by the time the event thread's connection copies from them.
bool X11Window::_EnsurePixmap(int width, int height) {
    if (fPixmap && fPixmapWidth == width && fPixmapHeight == height) return true;
    X11Connection& x = fDisplay.RoundTrips();
    xcb_connection_t* c = x.Raw();
    if (!fGC) {
        const xcb_gcontext_t gc = xcb_generate_id(c);
        const uint32_t noExposures = 0;
        if (!x.Check(xcb_create_gc_checked(c, gc, fId, XCB_GC_GRAPHICS_EXPOSURES, &noExposures),
                     "creating a window's graphics context"))
            return false;
        fGC = gc;
    }
    if (fPixmap) {
        // Freed on the main connection, after the copies the event thread made from it there,
        // and once this connection's own work on it is done.
        _PresentsDone();
        xcb_free_pixmap(fDisplay.Connection().Raw(), fPixmap);
    }
    fPixmap = xcb_generate_id(c);
    if (!x.Check(
            xcb_create_pixmap_checked(c, fDepth, fPixmap, fId, uint16_t(width), uint16_t(height)),
            "creating a window's pixmap")) {
        fPixmap = 0;
        fPixmapWidth = fPixmapHeight = 0;
        return false;
    }
    fPixmapWidth = width;
    fPixmapHeight = height;
    return true;
}

void X11Window::Present(const BBitmap& backBuffer, BRect area) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (!fId || !backBuffer.IsValid()) return;
    if (backBuffer.ColorSpace() != B_RGB32 && backBuffer.ColorSpace() != B_RGBA32) return;
    clipping_rect r = pixel_rect(area);
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, backBuffer.Width() - 1);
    r.bottom = std::min(r.bottom, backBuffer.Height() - 1);
    if (!r.IsValid()) return;
    X11Connection& x = fDisplay.RoundTrips();
    if (x.HasFailed() || !_EnsurePixmap(backBuffer.Width(), backBuffer.Height())) return;
    xcb_connection_t* c = x.Raw();

    const int w = r.Width(), h = r.Height();
    const uint32_t rowBytes = fFormat.BytesPerRow(w);
    const auto* source = static_cast<const uint8_t*>(backBuffer.Bits());
    auto source_row = [&](int y) {
        return reinterpret_cast<const uint32_t*>(source + size_t(r.top + y) *
                                                              size_t(backBuffer.BytesPerRow())) +
               r.left;
    };

    bool sent = false;
    if (!fStagingFailed && x.HasShm()) {
        // The segment is written only once the server has finished the previous copy out of it.
        _WaitForPresent();
        if (fStaging.Reserve(size_t(rowBytes) * size_t(h))) {
            for (int y = 0; y < h; ++y)
                from_kit_row(fFormat, source_row(y), fStaging.Data() + size_t(y) * rowBytes, w);
            xcb_shm_put_image(c, fPixmap, fGC, uint16_t(w), uint16_t(h), 0, 0, uint16_t(w),
                              uint16_t(h), int16_t(r.left), int16_t(r.top), fDepth,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, 0, fStaging.Id(), 0);
            sent = true;
        } else {
            fStagingFailed = true;
        }
    }
    if (!sent) {
        // Plain PutImage, in bands that fit the server's largest request.
        const uint32_t limit = x.MaximumRequestBytes() > 64 ? x.MaximumRequestBytes() - 64 : 4096;
        const int rowsPerBand = std::max(1, int(limit / std::max<uint32_t>(rowBytes, 1)));
        for (int top = 0; top < h; top += rowsPerBand) {
            const int rows = std::min(rowsPerBand, h - top);
            fPlainBuffer.resize(size_t(rowBytes) * size_t(rows));
            for (int y = 0; y < rows; ++y)
                from_kit_row(fFormat, source_row(top + y),
                             fPlainBuffer.data() + size_t(y) * rowBytes, w);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, fPixmap, fGC, uint16_t(w), uint16_t(rows),
                          int16_t(r.left), int16_t(r.top + top), 0, fDepth,
                          uint32_t(fPlainBuffer.size()), fPlainBuffer.data());
        }
    }
    _CopyToWindow(x, r.left, r.top, w, h);
    if (fDocking.Docked() && !fColormap) {
        const uint32_t margin =
            pixel_value(fFormat, *static_cast<const uint32_t*>(backBuffer.Bits()));
        if (margin != fMarginPixel) {
            fMarginPixel = margin;
            _PaintExposed(fDisplay.Connection(), 0, 0, fSlotWidth, fSlotHeight);
        }
    }
    // Nobody reads this connection's replies but the next present, so the fence costs no wake-up.
    if (sent) fPresentFence = xcb_get_input_focus(c);
    fPresentsInFlight = true;
    count_frame_presented();
    x.Flush();
    x.ReportQueuedErrors();
}

void X11Window::_WaitForPresent() {
    if (!fPresentFence) return;
    free(xcb_get_input_focus_reply(fDisplay.RoundTrips().Raw(), *fPresentFence, nullptr));
    fPresentFence.reset();
}

void X11Window::_PresentsDone() {
    if (!fPresentsInFlight) return;
    fPresentsInFlight = false;
    X11Connection& presents = fDisplay.RoundTrips();
    if (fPresentFence)
        _WaitForPresent();  // a shared-memory present, the last request of its kind
    else if (&presents != &fDisplay.Connection() && !presents.HasFailed())
        presents.Sync();  // plain presents leave no fence
}

void X11Window::_ReleaseStaging() {
    if (!fStaging.Data() && fPlainBuffer.capacity() == 0) return;
    _PresentsDone();  // the server may still be reading the segment
    fStaging.Release();
    std::vector<uint8_t>().swap(fPlainBuffer);
}

void X11Window::_CopyToWindow(X11Connection& x, int left, int top, int width, int height) {
    if (!fPixmap) return;
    xcb_copy_area(x.Raw(), fPixmap, fId, fGC, int16_t(left), int16_t(top),
                  int16_t(left + fContentOffset.x), int16_t(top + fContentOffset.y),
                  uint16_t(width), uint16_t(height));
    // After the request: a read-ahead sent before this note is dropped, one after it sees it.
    fDisplay.Reader().NoteOwnDrawing();
}

void X11Window::_PaintExposed(X11Connection& x, int left, int top, int width, int height) {
    // The server keeps the order of one connection's requests only: a copy on the main
    // connection must not overtake the presents into the pixmap on the other (the first present
    // of a window that is not mapped yet shows only through the Expose that follows the map).
    if (&x != &fDisplay.RoundTrips()) _PresentsDone();
    // Window coordinates to content coordinates, cut to what the pixmap holds.
    int contentLeft = std::max(left - fContentOffset.x, 0),
        contentTop = std::max(top - fContentOffset.y, 0);
    int right = std::min(left - fContentOffset.x + width, fPixmapWidth);
    int bottom = std::min(top - fContentOffset.y + height, fPixmapHeight);
    if (fDocking.Docked()) _PaintMargins(x, left, top, width, height);
    if (right > contentLeft && bottom > contentTop)
        _CopyToWindow(x, contentLeft, contentTop, right - contentLeft, bottom - contentTop);
    x.Flush();
}

void X11Window::_PaintMargins(X11Connection& x, int left, int top, int width, int height) {
    // The server keeps the order of one connection's requests only. The slot is painted on the
    // main connection and the presents go on the other, each at the content offset of its
    // time: they are done first, so that none lands later at an older offset and the copy that
    // follows reads the pixmap as last presented. The colour goes with the fill for the same
    // reason.
    if (fGC && &x != &fDisplay.RoundTrips()) _PresentsDone();
    if (!fMarginPixel || !fGC) {
        // The window's background: transparent with the tray's visual, the tray's own otherwise.
        xcb_clear_area(x.Raw(), 0, fId, int16_t(left), int16_t(top), uint16_t(width),
                       uint16_t(height));
        return;
    }
    const xcb_rectangle_t area{int16_t(left), int16_t(top), uint16_t(width), uint16_t(height)};
    xcb_change_gc(x.Raw(), fGC, XCB_GC_FOREGROUND, &*fMarginPixel);
    xcb_poly_fill_rectangle(x.Raw(), fId, fGC, 1, &area);
    fDisplay.Reader().NoteOwnDrawing();
}

}  // namespace kit::x11
