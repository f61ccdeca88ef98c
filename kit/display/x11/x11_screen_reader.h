// ScreenReader: copies pixels of the root window (all monitors together) into kit bitmaps, through
// one MIT-SHM segment that it keeps and reuses, or through plain GetImage where shared memory is
// not to be had (a display on another machine). The server never includes the cursor in an
// image, so the picture is always without it.
#pragma once

#include <mutex>

#include "kit/display/x11/x11_shm_segment.h"
#include "kit/interface/pixel_rules.h"
#include "kit/support/rect.h"
#include "kit/support/support_defs.h"

class BBitmap;

namespace kit::x11 {

class X11Connection;

class ScreenReader {
public:
    // `allowShm` false reads with GetImage only (for comparison).
    explicit ScreenReader(X11Connection& connection, bool allowShm = true);

    // Display::ReadScreen: the pixels of `area` (chosen by the pixel rule) into `into` from its
    // top-left on, as far as it reaches; pixels off the screen black; the rest of the bitmap left
    // alone. B_BAD_VALUE for a bad bitmap or area, B_ERROR when the server failed the read.
    [[nodiscard]] status_t Read(BRect area, BBitmap* into);

    // Whether reads go through shared memory (known after the first read).
    bool UsesShm() const { return fUseShm; }

private:
    bool _ReadShm(const clipping_rect& source, uint8_t* target, int32 targetBytesPerRow);
    bool _ReadPlain(const clipping_rect& source, uint8_t* target, int32 targetBytesPerRow);

    X11Connection& fConnection;
    std::mutex fLock;  // windows of several threads read the screen
    ShmSegment fSegment;
    bool fUseShm;
};

}  // namespace kit::x11
