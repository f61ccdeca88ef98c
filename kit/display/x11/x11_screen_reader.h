// ScreenReader: copies pixels of the root window (all monitors together) into kit bitmaps, through
// one MIT-SHM segment that it keeps and reuses, or through plain GetImage where shared memory is
// not to be had (a display on another machine). The server never includes the cursor in an
// image, so the picture is always without it.
//
// Given a DAMAGE object on the root window whose notifications reach NoteDamage, it keeps the
// pixels of its last read: a read of that same area with nothing drawn anywhere on the screen
// since is answered from them, without asking the server (a magnifier resting over a still
// screen reads the same area ten times a second). A read of that same area that does ask the
// server first clears the damage object on the same connection, so that a drawing after it shows
// in a notification; reads of other areas leave it alone, so that a pointer on the move, whose
// every read is of a new area, costs no notifications.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "kit/display/x11/x11_shm_segment.h"
#include "kit/graphics/pixel_rules.h"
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

    // See the top. `damage` is a DAMAGE object (report level NonEmpty) on the root window.
    void TrackDamage(uint32_t damage);
    void NoteDamage() { fDamaged.store(true, std::memory_order_release); }

private:
    bool _ReadShm(const clipping_rect& source, uint8_t* target, int32 targetBytesPerRow);
    bool _ReadPlain(const clipping_rect& source, uint8_t* target, int32 targetBytesPerRow);

    X11Connection& fConnection;
    std::mutex fLock;  // windows of several threads read the screen
    ShmSegment fSegment;
    bool fUseShm;

    uint32_t fDamage = 0;
    std::atomic<bool> fDamaged{true};
    clipping_rect fKeptArea{0, 0, -1, -1};  // what fKept holds, in screen pixels
    std::vector<uint32_t> fKept;            // kit pixels, row after row
};

}  // namespace kit::x11
