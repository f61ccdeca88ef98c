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
//
// Read-ahead: a window that follows the pointer reads the same shape around it at every pointer
// frame. The reader learns that shape (where the reads made since the last pointer event stood
// against that event's place) and the display, when it next asks the server where the pointer
// is, sends a read of that shape around the pointer's likely next place, widened by a margin,
// in the same flush: one round trip for both. A read that lies inside it is then answered from
// those pixels, until one of the program's windows presents or moves (its own pixels on the
// screen change) or the next pointer event goes out. A read that falls outside asks the server
// as before.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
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

    // --- Read-ahead (see the top), all on the connection the reader was made with.
    // Sends the read of the learnt shape around (`nextX`, `nextY`), widened by `margin`, without
    // flushing; false where there is nothing to read ahead. TakeReadAhead waits for its answer,
    // which the server sends with the reply to the request sent just before it.
    bool SendReadAhead(int nextX, int nextY, int margin);
    void TakeReadAhead();
    // A pointer event at device pixel (`x`, `y`) goes out: the reads since the last one are the
    // shape to read ahead next time; a read-ahead taken before it is spent.
    void NotePointerSent(int x, int y);
    // One of the program's windows changed its pixels on the screen (a present, a move).
    void NoteOwnDrawing();
    // No window follows the pointer any more: the shape is forgotten and the read-ahead's
    // segment given back (at the end of a read under way, if one is).
    void DropReadAhead();
    // How many reads have asked the server so far.
    uint64_t ServerReads() const { return fServerReads.load(std::memory_order_relaxed); }

private:
    bool _ReadShm(const clipping_rect& source, uint8_t* target, int32 targetBytesPerRow);
    bool _ReadPlain(const clipping_rect& source, uint8_t* target, int32 targetBytesPerRow);

    X11Connection& fConnection;
    std::mutex fLock;  // windows of several threads read the screen
    ShmSegment fSegment;
    std::atomic<bool> fUseShm;

    uint32_t fDamage = 0;
    std::atomic<bool> fDamaged{true};
    clipping_rect fKeptArea{0, 0, -1, -1};  // what fKept holds, in screen pixels
    std::vector<uint32_t> fKept;            // kit pixels, row after row

    // Read-ahead. The shape is relative to the pointer's place, in screen pixels.
    std::mutex fAheadLock;  // after fLock where both are held
    ShmSegment fAheadSegment;
    clipping_rect fShape{0, 0, -1, -1};           // learnt from the reads before the last event
    clipping_rect fShapeSinceSent{0, 0, -1, -1};  // the reads since the last event
    int fPointerX = 0, fPointerY = 0;             // the last event's place
    bool fPointerKnown = false;
    clipping_rect fAheadArea{0, 0, -1, -1};  // what fAheadSegment holds; invalid when spent
    std::optional<xcb_shm_get_image_cookie_t> fAheadCookie;  // sent, until its answer is taken
    clipping_rect fAheadAsked{0, 0, -1, -1};
    bool fDropWanted = false;  // DropReadAhead came while one was in flight
    void _DropReadAheadLocked();
    bool fAheadFresh = false;  // taken for the pointer event about to go out
    std::chrono::steady_clock::time_point fAheadTaken{};
    uint64_t fOwnDrawings = 0, fAheadDrawings = 0;
    int fEventsWithoutReads = 0;
    std::atomic<uint64_t> fServerReads{0};
    bool _ReadFromAhead(const clipping_rect& area, uint8_t* target, int32 targetBytesPerRow);
    void _LearnShape(const clipping_rect& area);
};

}  // namespace kit::x11
