// The rasterizer: every shape becomes spans of target pixels, clipped by the clipping
// rectangles, and each pixel of a span goes through the drawing mode once.
#include "kit/graphics/painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/graphics/bitmap.h"
#include "kit/graphics/font_book.h"

namespace kit {

// Turns rectangles, lines, round shapes, triangles, bitmaps and text into writes on a 32-bit pixel
// buffer. Shapes are worked out in logical pixels as inclusive row spans, which are scaled to
// device pixels, cut by the device clip and handed pixel by pixel to the drawing mode. Bitmaps and
// text skip the spans and loop over the clip rectangles directly in device pixels. These paths
// rely on the clip lying inside the target, so it is rebuilt whenever target, user clipping or
// scale changes. Shapes whose parts may overlap are merged before drawing, because inverting or
// blending a pixel twice gives a different result.
struct painter_internal::Span {
    int32 y;
    int32 x0;
    int32 x1;
};

namespace {

using painter_internal::Span;

// --- Per-pixel rules. A pixel is four bytes in memory order blue, green, red, alpha.

inline bool pattern_bit(const pattern& p, int32 x, int32 y) {
    // The masks also work for negative coordinates: x = -1 gives column 7, so the pattern repeats
    // without a seam across zero. For x = 10 the column is 2, which is read from bit 5.
    return (p.data[y & 7] >> (7 - (x & 7))) & 1;
}

// Tells whether the pattern is one colour throughout, so the span loop can skip the bit lookup.
// `high` has a meaning only when the result is true: a mixed pattern also leaves it false.
inline bool is_solid(const pattern& p, bool* high) {
    uint64 bits;
    // Copying the eight bytes avoids an unaligned or aliased read. Byte order does not matter,
    // since only all ones and all zeros are tested for.
    std::memcpy(&bits, p.data, sizeof bits);
    *high = bits == ~uint64(0);
    return *high || bits == 0;
}

// Builds the word that a little-endian machine stores as blue, green, red, alpha, the same bytes
// that Ink::Put writes singly.
inline uint32 pack(rgb_color c, uint8 alpha) {
    return uint32(c.blue) | uint32(c.green) << 8 | uint32(c.red) << 16 | uint32(alpha) << 24;
}

// Weighted mean of s and d, rounded to nearest by the 127. The ends are exact: a = 255 gives s and
// a = 0 gives d. With s = 200, d = 100 and a = 128 the sum is 38427, which gives 150.
inline uint8 mix_channel(uint8 s, uint8 d, uint32 a) {
    return uint8((s * a + d * (255 - a) + 127) / 255);
}

// What one call draws with, in the form the pixel loops want.
struct Ink {
    // Selects the rule in Solid, Source and Text. Arithmetic reads it again to pick its channel
    // formula.
    drawing_mode mode;
    rgb_color high;
    rgb_color low;
    // Read only in B_OP_ALPHA. With the constant setting even a low-colour pixel takes the high
    // colour's alpha.
    source_alpha sourceAlpha;
    alpha_function alphaFunction;
    bool targetAlpha;  // B_RGBA32 target: the alpha byte is kept meaningful

    // Replaces the whole pixel. A target without alpha gets 255 in its fourth byte, so that byte
    // has a fixed value whichever mode wrote it.
    void Put(uint8* d, rgb_color c, uint8 alpha) const {
        d[0] = c.blue;
        d[1] = c.green;
        d[2] = c.red;
        d[3] = targetAlpha ? alpha : 255;
    }

    // Blends s over the pixel with weight a, which must be within 0..255. `composite` matters only
    // for a target with alpha; without it the destination's alpha byte stays as it was.
    void Mix(uint8* d, rgb_color s, uint32 a, bool composite) const {
        d[0] = mix_channel(s.blue, d[0], a);
        d[1] = mix_channel(s.green, d[1], a);
        d[2] = mix_channel(s.red, d[2], a);
        if (!targetAlpha) {
            d[3] = 255;
        } else if (composite) {
            // Adds the coverage to what shows through of the old alpha. With a = 128 and an old
            // alpha of 128 this is 128 + 64 = 192; the sum cannot pass 255.
            d[3] = uint8(a + (d[3] * (255 - a) + 127) / 255);
        }
    }

    // Inverting twice restores the colour, so a shape that visited a pixel twice would leave a
    // hole there. Alpha is not inverted.
    void Invert(uint8* d) const {
        d[0] = 255 - d[0];
        d[1] = 255 - d[1];
        d[2] = 255 - d[2];
        if (!targetAlpha) d[3] = 255;
    }

    // The per-channel modes: ADD, SUBTRACT, BLEND, MIN, MAX.
    void Arithmetic(uint8* d, rgb_color s) const {
        // Ordered like the pixel's bytes, so that index i names the same channel in both.
        const uint8 src[3] = {s.blue, s.green, s.red};
        for (int i = 0; i < 3; i++) {
            // Held in 32 bits so sums and differences can leave the byte range before they are
            // limited: 200 + 100 becomes 255 and 50 - 80 becomes 0, where a byte would wrap.
            int32 v = d[i];
            switch (mode) {
                case B_OP_ADD:
                    v = std::min(255, v + src[i]);
                    break;
                case B_OP_SUBTRACT:
                    v = std::max(0, v - src[i]);
                    break;
                case B_OP_BLEND:
                    v = (v + src[i]) / 2;
                    break;
                case B_OP_MIN:
                    v = std::min<int32>(v, src[i]);
                    break;
                case B_OP_MAX:
                    v = std::max<int32>(v, src[i]);
                    break;
                default:
                    break;
            }
            d[i] = uint8(v);
        }
        if (!targetAlpha) d[3] = 255;
    }

    // Compares colour without alpha, so B_OP_SELECT also matches pixels whose alpha differs from
    // the high colour's.
    bool EqualsHigh(const uint8* d) const {
        return d[0] == high.blue && d[1] == high.green && d[2] == high.red;
    }

    // A pixel of solid drawing; `bit` is the pattern's bit there.
    void Solid(uint8* d, bool bit) const {
        // A clear pattern bit draws the low colour in copy, alpha and the arithmetic modes. In
        // over, erase, invert and select it leaves the pixel untouched.
        switch (mode) {
            case B_OP_COPY: {
                rgb_color c = bit ? high : low;
                Put(d, c, c.alpha);
                return;
            }
            case B_OP_OVER:
                if (bit) Put(d, high, high.alpha);
                return;
            case B_OP_ERASE:
                if (bit) Put(d, low, low.alpha);
                return;
            case B_OP_INVERT:
                if (bit) Invert(d);
                return;
            case B_OP_SELECT:
                if (bit && EqualsHigh(d)) Put(d, low, low.alpha);
                return;
            case B_OP_ALPHA: {
                rgb_color c = bit ? high : low;
                uint32 a = sourceAlpha == B_CONSTANT_ALPHA ? high.alpha : c.alpha;
                Mix(d, c, a, alphaFunction == B_ALPHA_COMPOSITE);
                return;
            }
            default:
                Arithmetic(d, bit ? high : low);
                return;
        }
    }

    // A bitmap pixel s (alpha 255 for sources without alpha).
    void Source(uint8* d, rgb_color s, bool transparent) const {
        // Copy and alpha are settled before the transparency test: copy transfers transparent
        // pixels too, and alpha lets the weight decide. The modes below the test skip such pixels.
        switch (mode) {
            case B_OP_COPY:
                Put(d, s, s.alpha);
                return;
            case B_OP_ALPHA: {
                uint32 a = sourceAlpha == B_CONSTANT_ALPHA ? high.alpha : s.alpha;
                Mix(d, s, a, alphaFunction == B_ALPHA_COMPOSITE);
                return;
            }
            default:
                break;
        }
        if (transparent) return;
        switch (mode) {
            case B_OP_OVER:
                Put(d, s, s.alpha);
                return;
            case B_OP_ERASE:
                // The source pixel serves only as a stencil here; the colour written is the low
                // one.
                Put(d, low, low.alpha);
                return;
            case B_OP_INVERT:
                Invert(d);
                return;
            case B_OP_SELECT:
                if (EqualsHigh(d)) Put(d, low, low.alpha);
                return;
            default:
                Arithmetic(d, s);
                return;
        }
    }

    // A glyph pixel of coverage c, in the high colour.
    void Text(uint8* d, uint8 c) const {
        switch (mode) {
            case B_OP_COPY:
            case B_OP_OVER:
                // Coverage serves as the weight, so glyph edges blend into the background even in
                // copy mode. The high colour's own alpha is not used, and a target with alpha
                // gains opacity where text lands.
                Mix(d, high, c, true);
                return;
            case B_OP_ALPHA:
                // Coverage and the colour's alpha multiply: 128 of each gives 64. The alpha source
                // setting makes no difference, as text has just the high colour.
                Mix(d, high, (uint32(c) * high.alpha + 127) / 255,
                    alphaFunction == B_ALPHA_COMPOSITE);
                return;
            case B_OP_BLEND: {
                // A scratch pixel takes the antialiased text first, then is averaged with the
                // untouched destination. Uncovered parts thus average with themselves and stay the
                // same.
                uint8 mixed[4] = {d[0], d[1], d[2], d[3]};
                Mix(mixed, high, c, true);
                Arithmetic(d, {mixed[2], mixed[1], mixed[0], mixed[3]});
                return;
            }
            default:
                // The other modes have no partial form, so coverage is cut at half: 127 leaves the
                // pixel alone and 128 draws it fully.
                if (c >= 128) Solid(d, true);
                return;
        }
    }
};

// Per-row spans of a shape: sorted and merged so that each pixel appears once.
void normalize_spans(std::vector<Span>* spans) {
    // The merge below looks only at the last span kept, so spans must come by row and then by left
    // edge.
    std::sort(spans->begin(), spans->end(),
              [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
    std::vector<Span> merged;
    merged.reserve(spans->size());
    for (const Span& s : *spans) {
        // The + 1 also joins spans that merely touch: 2..5 and 6..9 on one row become 2..9. Taking
        // the larger right edge covers a span that lies wholly inside the previous one.
        if (!merged.empty() && merged.back().y == s.y && s.x0 <= merged.back().x1 + 1) {
            merged.back().x1 = std::max(merged.back().x1, s.x1);
        } else {
            merged.push_back(s);
        }
    }
    spans->swap(merged);
}

// The square pen: offsets of its first and last pixel from the pen's centre pixel.
void pen_extent(float penSize, int32* lo, int32* hi) {
    // Rounds to whole pixels, at least 1 and at most 1024; a NaN fails the comparison and gives 1.
    // Even widths put the extra pixel right and below: 3 gives -1..1, 4 gives -1..2.
    int32 width = penSize > 1 ? int32(std::min(std::floor(penSize + 0.5f), 1024.0f)) : 1;
    *lo = -((width - 1) / 2);
    *hi = *lo + width - 1;
}

// Bresenham from (x0, y0) to (x1, y1), end points included.
template <typename Plot>
void bresenham(int32 x0, int32 y0, int32 x1, int32 y1, Plot plot) {
    // 64-bit arithmetic keeps the difference of two distant 32-bit coordinates, and its double
    // below, from overflowing.
    int64 dx = std::abs(int64(x1) - x0);
    int64 dy = -std::abs(int64(y1) - y0);
    int32 sx = x0 < x1 ? 1 : -1;
    int32 sy = y0 < y1 ? 1 : -1;
    int64 err = dx + dy;
    while (true) {
        plot(x0, y0);
        // Tested after plotting, so a line whose ends coincide still draws one pixel.
        if (x0 == x1 && y0 == y1) return;
        // Both tests use the error from before either step, so one pass may move in x and y
        // together. That makes a diagonal step without an extra corner pixel.
        int64 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Nearest-neighbour table for destination pixels first .. first + count - 1 of a span of
// `span` pixels showing `sourceSize` source pixels from `sourceStart`: the rule documented with
// DrawBitmap, clamped to the bitmap's [0, limit).
void scale_table(int32 first, int32 count, int32 span, double sourceStart, double sourceSize,
                 int32 limit, std::vector<int32>* table) {
    table->resize(size_t(count));
    for (int32 i = 0; i < count; i++) {
        // Samples at the destination pixel's centre, hence the 0.5. Two source pixels over a span
        // of 4 give 0.25, 0.75, 1.25 and 1.75, so the table reads 0, 0, 1, 1. Working in double
        // keeps the product from overflowing.
        double s = std::floor(sourceStart + (first + i + 0.5) * sourceSize / span);
        (*table)[size_t(i)] = int32(std::clamp(s, 0.0, double(limit - 1)));
    }
}

}  // namespace

// --- Target and state

Painter::Painter() { _UpdateClip(); }

// The outcome of SetTarget is not reported here; with an unusable bitmap the painter has no pixels
// and its drawing calls do nothing.
Painter::Painter(BBitmap* target) { SetTarget(target); }

Painter::Painter(void* bits, int32 bytesPerRow, int32 width, int32 height, color_space space) {
    SetTarget(bits, bytesPerRow, width, height, space);
}

// Points the painter at the bitmap's own memory without keeping the bitmap, so those bits must
// outlive the drawing. A null or invalid bitmap detaches the painter and returns false.
bool Painter::SetTarget(BBitmap* target) {
    if (!target || !target->IsValid()) {
        fBits = nullptr;
        _UpdateClip();
        return false;
    }
    return SetTarget(target->Bits(), target->BytesPerRow(), target->Width(), target->Height(),
                     target->ColorSpace());
}

bool Painter::SetTarget(void* bits, int32 bytesPerRow, int32 width, int32 height,
                        color_space space) {
    // A row must hold four bytes for each pixel, and only the two little-endian 32-bit spaces
    // match the byte order that Ink writes. Failing any test drops the target and zeroes its
    // dimensions.
    bool usable = bits && width > 0 && height > 0 && bytesPerRow >= width * 4 &&
                  (space == B_RGB32 || space == B_RGBA32);
    fBits = usable ? static_cast<uint8*>(bits) : nullptr;
    fBytesPerRow = usable ? bytesPerRow : 0;
    fWidth = usable ? width : 0;
    fHeight = usable ? height : 0;
    fTargetHasAlpha = space == B_RGBA32;
    _UpdateClip();
    return usable;
}

// Null means no user clipping, while an empty region clips everything away; the separate flag
// keeps the two apart. The region is copied and is in logical pixels.
void Painter::SetClipping(const BRegion* region) {
    fHasUserClip = region != nullptr;
    if (region) {
        fUserClip = *region;
    } else {
        fUserClip.MakeEmpty();
    }
    _UpdateClip();
}

void Painter::SetScale(DeviceScale scale) {
    scale.pixels = std::clamp(scale.pixels, int32(1), DeviceScale::kMaxPixels);
    // Written as a negated comparison so that NaN also falls back to 1.
    if (!(scale.text > 0) || !std::isfinite(scale.text)) scale.text = 1.0f;
    fScale = scale;
    _UpdateClip();
}

// Builds the device clip from target, user clip and scale. With no target it is empty, which stops
// the loops over its rectangles; otherwise it stays within the buffer, so writers that cut to it
// need no further bounds check.
void Painter::_UpdateClip() {
    clipping_rect target = {0, 0, fWidth - 1, fHeight - 1};
    if (!fBits) {
        fClip.MakeEmpty();
    } else if (fHasUserClip && fScale.pixels != 1) {
        fClip.MakeEmpty();
        // The user's rectangles are scaled one at a time and trimmed to the target afterwards,
        // because scaling can carry them past its edge.
        for (const clipping_rect& r : fUserClip.Rects()) fClip.Include(fScale.ToDevice(r));
        fClip.IntersectWith(BRegion(target));
    } else if (fHasUserClip) {
        fClip = fUserClip;
        fClip.IntersectWith(BRegion(target));
    } else {
        fClip.Set(target);
    }
}

// --- The span engine

clipping_rect Painter::_ToDevice(clipping_rect logical) const { return fScale.ToDevice(logical); }

// The clip's bounding box in logical pixels. Shapes use it to limit how many rows they compute;
// the exact cut against the clip rectangles comes later, in _FillDeviceSpan.
clipping_rect Painter::_LogicalClipFrame() const { return fScale.ToLogical(fClip.FrameInt()); }

// At scale 1 a logical row is a device row and goes straight through, so y must already be inside
// the target. At other scales it becomes a block of device rows.
void Painter::_FillSpan(int32 y, int32 x0, int32 x1, const pattern& p) {
    if (fScale.pixels == 1) {
        _FillDeviceSpan(y, x0, x1, p);
        return;
    }
    _FillPixelRect({x0, y, x1, y}, p);
}

// Draws one inclusive run of device pixels, cut by the clip. x0 and x1 may lie outside the target,
// but y may not, since the row address is formed before the clip is looked at.
void Painter::_FillDeviceSpan(int32 y, int32 x0, int32 x1, const pattern& p) {
    Ink ink = {fMode, fHigh, fLow, fSourceAlpha, fAlphaFunction, fTargetHasAlpha};
    bool high = false;
    bool solid = is_solid(p, &high);
    uint8* row = fBits + size_t(y) * size_t(fBytesPerRow);
    for (const clipping_rect& c : fClip.Rects()) {
        // Stopping here relies on the region listing its rectangles by ascending top edge.
        if (c.top > y) break;
        if (c.bottom < y) continue;
        int32 from = std::max(x0, c.left);
        int32 to = std::min(x1, c.right);
        if (from > to) continue;
        // A solid copy does not depend on the old pixels, so whole words are filled without going
        // through Ink.
        if (solid && fMode == B_OP_COPY) {
            rgb_color color = high ? fHigh : fLow;
            uint32 value = pack(color, fTargetHasAlpha ? color.alpha : 255);
            uint32* px = reinterpret_cast<uint32*>(row) + from;
            std::fill(px, px + (to - from + 1), value);
            continue;
        }
        uint8* d = row + size_t(from) * 4;
        // The pattern is looked up by target position rather than by distance from the shape's
        // edge, so neighbouring shapes share one continuous pattern.
        for (int32 x = from; x <= to; x++, d += 4)
            ink.Solid(d, solid ? high : pattern_bit(p, x, y));
    }
}

void Painter::_FillSpans(const Span* spans, size_t count, const pattern& p) {
    for (size_t i = 0; i < count; i++) {
        // Drops rows outside the target before a row address is formed from them. The product is
        // 64-bit because a far-off row times the scale could overflow.
        if (spans[i].y < 0 || int64(spans[i].y) * fScale.pixels >= fHeight) continue;
        _FillSpan(spans[i].y, spans[i].x0, spans[i].x1, p);
    }
}

// `rect` in logical pixels.
void Painter::_FillPixelRect(clipping_rect rect, const pattern& p) {
    if (!fBits) return;
    rect = _ToDevice(rect);
    // Trimming to the target first bounds the row loop for huge rectangles and meets the row
    // requirement of _FillDeviceSpan.
    rect.top = std::max(rect.top, 0);
    rect.bottom = std::min(rect.bottom, fHeight - 1);
    rect.left = std::max(rect.left, 0);
    rect.right = std::min(rect.right, fWidth - 1);
    if (!rect.IsValid()) return;
    for (int32 y = rect.top; y <= rect.bottom; y++) _FillDeviceSpan(y, rect.left, rect.right, p);
}

// --- Rectangles, lines, shapes

void Painter::FillRect(BRect rect, const pattern& p) {
    rect.OffsetBy(fOrigin);
    _FillPixelRect(pixel_rect(rect), p);
}

void Painter::InvertRect(BRect rect) {
    // The mode is swapped for this one call and put back, so the caller's mode survives. A solid
    // pattern sets every bit, so the whole rectangle inverts.
    drawing_mode mode = fMode;
    fMode = B_OP_INVERT;
    FillRect(rect, B_SOLID_HIGH);
    fMode = mode;
}

void Painter::StrokeRect(BRect rect, const pattern& p) {
    rect.OffsetBy(fOrigin);
    clipping_rect r = pixel_rect(rect);
    if (!r.IsValid()) return;
    int32 lo, hi;
    pen_extent(fPenSize, &lo, &hi);
    // The pen straddles the edge. For pixels 0..9 and a pen of 3 (offsets -1..1) the outer box is
    // -1..10 and the inner 2..7, leaving bands three pixels wide.
    clipping_rect outer = {r.left + lo, r.top + lo, r.right + hi, r.bottom + hi};
    clipping_rect inner = {r.left + hi + 1, r.top + hi + 1, r.right + lo - 1, r.bottom + lo - 1};
    // The pen is thick enough for opposite bands to meet, so the outline has no hole and is one
    // filled box.
    if (!inner.IsValid()) {
        _FillPixelRect(outer, p);
        return;
    }
    // Four bands that do not overlap, so no pixel is drawn twice.
    _FillPixelRect({outer.left, outer.top, outer.right, inner.top - 1}, p);
    // The side bands cover just the inner rows; the corners belong to the top and bottom bands.
    _FillPixelRect({outer.left, inner.top, inner.left - 1, inner.bottom}, p);
    _FillPixelRect({inner.right + 1, inner.top, outer.right, inner.bottom}, p);
    _FillPixelRect({outer.left, inner.bottom + 1, outer.right, outer.bottom}, p);
}

void Painter::StrokeLine(BPoint from, BPoint to, const pattern& p) {
    if (!fBits) return;
    BPoint a = _ToTarget(from);
    BPoint b = _ToTarget(to);
    // Converting NaN or infinity to an integer is undefined, so such a line is dropped before
    // pixel_of.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    int32 x0 = pixel_of(a.x), y0 = pixel_of(a.y), x1 = pixel_of(b.x), y1 = pixel_of(b.y);
    int32 lo, hi;
    pen_extent(fPenSize, &lo, &hi);
    // Horizontal and vertical lines, single points included, are one rectangle grown by the pen,
    // which needs no walking or merging.
    if (x0 == x1 || y0 == y1) {
        _FillPixelRect({std::min(x0, x1) + lo, std::min(y0, y1) + lo, std::max(x0, x1) + hi,
                        std::max(y0, y1) + hi},
                       p);
        return;
    }
    std::vector<Span> spans;
    _LineSpans(a, b, &spans);
    // Successive pen squares overlap, so a thick line must be merged. A one-pixel line visits
    // distinct pixels and can skip the sort.
    if (hi > lo) normalize_spans(&spans);
    _FillSpans(spans.data(), spans.size(), p);
}

// Appends the line's spans without merging, so several lines can share a list. The end points must
// already include the origin; callers merge where overlaps matter.
void Painter::_LineSpans(BPoint a, BPoint b, std::vector<Span>* spans) const {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    clipping_rect frame = _LogicalClipFrame();
    if (!frame.IsValid()) return;
    int32 x0 = pixel_of(a.x), y0 = pixel_of(a.y), x1 = pixel_of(b.x), y1 = pixel_of(b.y);
    int32 lo, hi;
    pen_extent(fPenSize, &lo, &hi);
    if (std::max(std::abs(int64(x1) - x0), std::abs(int64(y1) - y0)) > 4 * (fWidth + fHeight)) {
        // Only the part of an absurdly long line that crosses the target (with the pen's
        // margin) is walked, so far-away end points cost nothing.
        double margin = hi - lo + 2;
        double t0 = 0, t1 = 1;
        // Narrows t0..t1, the part of the line inside one axis's limits, and answers false once
        // nothing is left. From x = -1000 to 1000 with limits -2 and 101, t runs from 0.499 to
        // 0.5505. A zero d has no crossing and is just tested for being inside.
        auto clip = [&](double p0, double d, double lower, double upper) {
            if (d == 0) return p0 >= lower && p0 <= upper;
            double ta = (lower - p0) / d, tb = (upper - p0) / d;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            return t0 <= t1;
        };
        double dx = double(x1) - x0, dy = double(y1) - y0;
        if (!clip(x0, dx, frame.left - margin, frame.right + margin) ||
            !clip(y0, dy, frame.top - margin, frame.bottom + margin)) {
            return;
        }
        // Both new ends are computed before either is stored, since each formula starts from the
        // old x0 and y0.
        int32 nx0 = int32(std::lround(x0 + t0 * dx)), ny0 = int32(std::lround(y0 + t0 * dy));
        int32 nx1 = int32(std::lround(x0 + t1 * dx)), ny1 = int32(std::lround(y0 + t1 * dy));
        x0 = nx0;
        y0 = ny0;
        x1 = nx1;
        y1 = ny1;
    }
    bresenham(x0, y0, x1, y1, [&](int32 x, int32 y) {
        // Pen squares wholly outside the clip's bounding box add no spans, which keeps the list
        // short for lines that mostly miss it.
        if (y + hi < frame.top || y + lo > frame.bottom || x + hi < frame.left ||
            x + lo > frame.right) {
            return;
        }
        for (int32 row = y + lo; row <= y + hi; row++) spans->push_back({row, x + lo, x + hi});
    });
}

// Shared by rounded rectangles and ellipses: each row's span comes from the ellipse equation in
// the corner zones and is full width between them. The pen size plays no part in the outline.
void Painter::_FillRoundShape(BRect rect, float xRadius, float yRadius, bool outline,
                              const pattern& p) {
    if (!fBits) return;
    rect.OffsetBy(fOrigin);
    clipping_rect r = pixel_rect(rect);
    if (!r.IsValid()) return;
    clipping_rect frame = _LogicalClipFrame();
    if (!frame.IsValid() || r.top > frame.bottom || r.bottom < frame.top) return;

    double xr = std::clamp(double(xRadius), 0.0, (r.right - r.left) / 2.0);
    double yr = std::clamp(double(yRadius), 0.0, (r.bottom - r.top) / 2.0);
    // Clamping lets NaN through, so it is caught here and becomes 0, which gives square corners.
    if (!(xr == xr)) xr = 0;
    if (!(yr == yr)) yr = 0;
    // Pixel centres sit on whole numbers, so the half pixel carries the curve to the outer edge of
    // the border pixels. For pixels 0..9 with radius 4.5, row 0 has dy = 4.5 and dx about 2.18,
    // which covers columns 3..6.
    double ex = xr + 0.5, ey = yr + 0.5;
    double leftCentre = r.left + xr, rightCentre = r.right - xr;
    double topCentre = r.top + yr, bottomCentre = r.bottom - yr;

    // Row y's span [L, R]; empty (L > R) outside the shape.
    auto row_span = [&](int32 y, int32* L, int32* R) {
        // Rows beyond the shape report an empty span, which is how the outline pass recognises the
        // first and last row as border.
        if (y < r.top || y > r.bottom) {
            *L = 1;
            *R = 0;
            return;
        }
        double dy = y < topCentre ? topCentre - y : (y > bottomCentre ? y - bottomCentre : 0);
        if (dy <= 0 || xr <= 0 || yr <= 0) {
            *L = r.left;
            *R = r.right;
            return;
        }
        double q = 1.0 - (dy / ey) * (dy / ey);
        double dx = q > 0 ? ex * std::sqrt(q) : 0;
        *L = std::max(r.left, int32(std::ceil(leftCentre - dx - 1e-9)));
        *R = std::min(r.right, int32(std::floor(rightCentre + dx + 1e-9)));
    };

    int32 firstRow = std::max(r.top, frame.top), lastRow = std::min(r.bottom, frame.bottom);
    std::vector<Span> spans;
    spans.reserve(size_t(lastRow - firstRow + 1) * (outline ? 2 : 1));
    for (int32 y = firstRow; y <= lastRow; y++) {
        int32 L, R;
        row_span(y, &L, &R);
        if (L > R) continue;
        if (!outline) {
            spans.push_back({y, L, R});
            continue;
        }
        // Interior pixels have all four neighbours inside the shape.
        int32 Lu, Ru, Ld, Rd;
        // The interior starts where this row's neighbours and both adjacent rows are inside. In a
        // ten-pixel circle, row 1 is 1..8, row 0 is 3..6 and row 2 is 1..8, so the interior is
        // 3..6 and the outline gets 1..2 and 7..8.
        row_span(y - 1, &Lu, &Ru);
        row_span(y + 1, &Ld, &Rd);
        int32 in0 = std::max({L + 1, Lu, Ld});
        int32 in1 = std::min({R - 1, Ru, Rd});
        // With no interior the whole row is border, so one span is stored rather than two that
        // might overlap.
        if (Lu > Ru || Ld > Rd || in0 > in1) {
            spans.push_back({y, L, R});
            continue;
        }
        spans.push_back({y, L, in0 - 1});
        if (in1 < R) spans.push_back({y, in1 + 1, R});
    }
    std::vector<Span> kept;
    kept.reserve(spans.size());
    for (const Span& s : spans) {
        if (s.x0 <= s.x1) kept.push_back(s);
    }
    _FillSpans(kept.data(), kept.size(), p);
}

void Painter::FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p) {
    _FillRoundShape(rect, xRadius, yRadius, false, p);
}

void Painter::StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p) {
    _FillRoundShape(rect, xRadius, yRadius, true, p);
}

void Painter::FillEllipse(BRect rect, const pattern& p) {
    // Half the width and height as radii leave no straight part between the corners;
    // _FillRoundShape limits them to what the pixel rectangle allows.
    _FillRoundShape(rect, rect.Width() / 2, rect.Height() / 2, false, p);
}

void Painter::StrokeEllipse(BRect rect, const pattern& p) {
    _FillRoundShape(rect, rect.Width() / 2, rect.Height() / 2, true, p);
}

// Finds, for each row, the leftmost and rightmost crossing of the three edges. A triangle is
// convex, so one span a row is enough and no merging is needed, whatever the order of the corners.
void Painter::FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p) {
    if (!fBits) return;
    BPoint v[3] = {_ToTarget(a), _ToTarget(b), _ToTarget(c)};
    for (const BPoint& corner : v) {
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) return;
    }
    float minY = std::min({v[0].y, v[1].y, v[2].y});
    float maxY = std::max({v[0].y, v[1].y, v[2].y});
    clipping_rect frame = _LogicalClipFrame();
    if (!frame.IsValid()) return;
    // Limited while still floating point, as converting a huge value to an integer is undefined.
    // The small tolerance keeps a row that a corner touches exactly from being lost to rounding.
    int32 firstRow = std::max(frame.top, int32(std::max(std::ceil(minY - 1e-4f), -1e9f)));
    int32 lastRow = std::min(frame.bottom, int32(std::min(std::floor(maxY + 1e-4f), 1e9f)));
    std::vector<Span> spans;
    for (int32 y = firstRow; y <= lastRow; y++) {
        // Starts reversed, so a row that no edge reaches is recognised by lo > hi.
        double lo = 1e300, hi = -1e300;
        for (int e = 0; e < 3; e++) {
            BPoint p0 = v[e], p1 = v[(e + 1) % 3];
            double y0 = p0.y, y1 = p1.y;
            if (y < std::min(y0, y1) - 1e-4 || y > std::max(y0, y1) + 1e-4) continue;
            // A level edge would divide by almost zero below, so both its ends count as crossings.
            if (std::abs(y1 - y0) < 1e-9) {
                lo = std::min({lo, double(p0.x), double(p1.x)});
                hi = std::max({hi, double(p0.x), double(p1.x)});
                continue;
            }
            // The tolerance above admits rows slightly past an edge's end; the clamp keeps their
            // crossing on the edge.
            double t = std::clamp((y - y0) / (y1 - y0), 0.0, 1.0);
            double x = p0.x + t * (double(p1.x) - p0.x);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
        if (lo > hi) continue;
        // Keeps pixels whose centres lie between the crossings. For corners (0,0), (8,0) and
        // (0,8), row 2 crosses at 0 and 6 and fills 0..6. Limiting to the frame first keeps the
        // conversion in range.
        double x0 = std::max(std::ceil(lo - 1e-4), double(frame.left));
        double x1 = std::min(std::floor(hi + 1e-4), double(frame.right));
        if (x0 <= x1) spans.push_back({y, int32(x0), int32(x1)});
    }
    _FillSpans(spans.data(), spans.size(), p);
}

void Painter::StrokeTriangle(BPoint a, BPoint b, BPoint c, const pattern& p) {
    if (!fBits) return;
    // One bad corner drops the whole triangle; left to _LineSpans, the edge between the two good
    // corners would still appear.
    for (const BPoint& corner : {a, b, c}) {
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y)) return;
    }
    // The three lines share their corners: gather their pixels first so each is drawn once.
    std::vector<Span> spans;
    // The origin is added here because _LineSpans expects target coordinates.
    _LineSpans(a + fOrigin, b + fOrigin, &spans);
    _LineSpans(b + fOrigin, c + fOrigin, &spans);
    _LineSpans(c + fOrigin, a + fOrigin, &spans);
    normalize_spans(&spans);
    _FillSpans(spans.data(), spans.size(), p);
}

void Painter::FillRegion(const BRegion& region, const pattern& p) {
    // The origin is turned into whole pixels once for the entire region, so its rectangles keep
    // their places relative to each other and no gaps open between them.
    int32 dx = pixel_of(fOrigin.x), dy = pixel_of(fOrigin.y);
    for (const clipping_rect& r : region.Rects())
        _FillPixelRect({r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, p);
}

// --- Bitmaps

void Painter::DrawBitmap(const BBitmap* bitmap, BPoint where) {
    if (!bitmap || !bitmap->IsValid()) return;
    // Source and destination have the same size, so the bitmap is drawn at one logical pixel for
    // each of its own.
    DrawBitmap(bitmap, bitmap->Bounds(), bitmap->Bounds().OffsetToCopy(where));
}

void Painter::DrawBitmap(const BBitmap* bitmap, BRect destination) {
    if (!bitmap || !bitmap->IsValid()) return;
    DrawBitmap(bitmap, bitmap->Bounds(), destination);
}

// Scales `source` onto `destination` by nearest neighbour, cut to the clip. Bitmaps in other
// colour spaces draw nothing.
void Painter::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination) {
    if (!fBits || !bitmap || !bitmap->IsValid()) return;
    color_space space = bitmap->ColorSpace();
    if (space != B_RGB32 && space != B_RGBA32) return;
    // Rectangle edges are inclusive, so 0..9 is ten pixels. Working in double avoids overflow and
    // float rounding at large coordinates.
    double srcW = double(source.right) - source.left + 1;
    double srcH = double(source.bottom) - source.top + 1;
    if (!std::isfinite(srcW) || !std::isfinite(srcH) || !(srcW > 0) || !(srcH > 0)) return;
    destination.OffsetBy(fOrigin);
    clipping_rect dst = _ToDevice(pixel_rect(destination));
    clipping_rect frame = fClip.FrameInt();
    if (!dst.IsValid() || !frame.IsValid()) return;
    clipping_rect visible = {std::max(dst.left, frame.left), std::max(dst.top, frame.top),
                             std::min(dst.right, frame.right), std::min(dst.bottom, frame.bottom)};
    if (!visible.IsValid()) return;

    // Tables cover only the visible part, so a huge destination costs no more than the target.
    std::vector<int32> columns, rows;
    // The first index counts from the full destination's edge, not the visible one, so clipping
    // does not shift which source pixel a target pixel shows.
    scale_table(visible.left - dst.left, visible.Width(), dst.Width(), source.left, srcW,
                bitmap->Width(), &columns);
    scale_table(visible.top - dst.top, visible.Height(), dst.Height(), source.top, srcH,
                bitmap->Height(), &rows);

    const uint8* srcBits = static_cast<const uint8*>(bitmap->Bits());
    int32 srcStride = bitmap->BytesPerRow();
    bool sourceAlpha = space == B_RGBA32;
    Ink ink = {fMode, fHigh, fLow, fSourceAlpha, fAlphaFunction, fTargetHasAlpha};
    // B_OP_COPY depends on the source only, so a destination row showing the same source row
    // as the one above it is a copy of that row.
    bool copyMode = fMode == B_OP_COPY;
    // The alpha byte is forced to 255 when the target ignores it or the source has none to give;
    // an unused source byte may hold anything.
    uint32 forceOpaque = (!fTargetHasAlpha || !sourceAlpha) ? 0xff000000u : 0;

    for (const clipping_rect& c : fClip.Rects()) {
        clipping_rect part = {std::max(c.left, visible.left), std::max(c.top, visible.top),
                              std::min(c.right, visible.right), std::min(c.bottom, visible.bottom)};
        if (!part.IsValid()) continue;
        const int32* col = columns.data() + (part.left - visible.left);
        int32 count = part.Width();
        // Reset for each clip rectangle: the row above its first row lies outside it and may not
        // show this bitmap, so it must not be copied.
        int32 previousSourceRow = -1;
        for (int32 y = part.top; y <= part.bottom; y++) {
            int32 sy = rows[size_t(y - visible.top)];
            uint8* d = fBits + size_t(y) * fBytesPerRow + size_t(part.left) * 4;
            if (copyMode) {
                if (sy == previousSourceRow) {
                    std::memcpy(d, d - fBytesPerRow, size_t(count) * 4);
                    continue;
                }
                const uint32* s = reinterpret_cast<const uint32*>(srcBits + size_t(sy) * srcStride);
                uint32* out = reinterpret_cast<uint32*>(d);
                for (int32 i = 0; i < count; i++) out[i] = s[col[i]] | forceOpaque;
                previousSourceRow = sy;
                continue;
            }
            const uint8* s = srcBits + size_t(sy) * srcStride;
            for (int32 i = 0; i < count; i++, d += 4) {
                const uint8* px = s + size_t(col[i]) * 4;
                rgb_color color = {px[2], px[1], px[0], sourceAlpha ? px[3] : uint8(255)};
                // A bitmap with alpha is transparent where alpha is 0; one without marks
                // transparency by the reserved colour, compared on all three channels.
                bool transparent = sourceAlpha ? px[3] == 0
                                               : (px[2] == B_TRANSPARENT_COLOR.red &&
                                                  px[1] == B_TRANSPARENT_COLOR.green &&
                                                  px[0] == B_TRANSPARENT_COLOR.blue);
                ink.Source(d, color, transparent);
            }
        }
    }
}

// --- Text

float Painter::DrawString(const char* text, BPoint baseline, const BFont& font, int32 length) {
    // Draws the text and returns its advance in logical pixels. The advance is returned even when
    // there is no target or all is clipped away, so callers can still use it to place what
    // follows.
    if (!text) return 0;
    std::vector<PlacedGlyph> glyphs;
    // Scaled, the glyphs come from the font at its device size, and the advance answered is
    // the logical font's.
    const bool scaled = !fScale.IsIdentity();
    BFont deviceFont(font);
    if (scaled) deviceFont.SetSize(font.Size() * fScale.text);
    // Without a target the text is only measured and no glyph list is built.
    int64 advance = FontBook::Default().Layout(deviceFont, text, length, fBits ? &glyphs : nullptr);
    // Measured again in the unscaled font, so a caller's layout does not depend on the device
    // scale.
    if (scaled) advance = FontBook::Default().Layout(font, text, length, nullptr);
    if (!fBits) return float(advance) / 64.0f;

    BPoint start = _ToTarget(baseline);
    clipping_rect startPixel =
        _ToDevice({pixel_of(start.x), pixel_of(start.y), pixel_of(start.x), pixel_of(start.y)});
    // The pen starts at the left column and bottom row of the device pixels that the baseline's
    // logical pixel covers.
    int32 penX = startPixel.left;
    int32 baseRow = startPixel.bottom;
    clipping_rect frame = fClip.FrameInt();
    if (!frame.IsValid()) return float(advance) / 64.0f;

    // Neighbouring glyphs may overlap, so their coverage is gathered into one mask first
    // (saturating sums) and every pixel goes through the drawing mode once.
    clipping_rect box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    auto glyph_box = [&](const PlacedGlyph& placed) {
        const Glyph& g = *placed.glyph;
        // Adding 32, half of 64, before the shift rounds the pen position to the nearest pixel: x
        // = 100 is about 1.56 pixels and becomes 2.
        int32 left = penX + int32((placed.x + 32) >> 6) + g.left;
        int32 top = baseRow + 1 - g.top;
        return clipping_rect{left, top, left + g.width - 1, top + g.height - 1};
    };
    for (const PlacedGlyph& placed : glyphs) {
        // Blank glyphs such as a space have no pixels to add to the box; their advance is already
        // in the positions of the glyphs after them.
        if (placed.glyph->width == 0 || placed.glyph->height == 0) continue;
        clipping_rect g = glyph_box(placed);
        box = {std::min(box.left, g.left), std::min(box.top, g.top), std::max(box.right, g.right),
               std::max(box.bottom, g.bottom)};
    }
    box = {std::max(box.left, frame.left), std::max(box.top, frame.top),
           std::min(box.right, frame.right), std::min(box.bottom, frame.bottom)};
    // Also catches text made of blank glyphs alone, since the box then keeps its reversed starting
    // values.
    if (!box.IsValid()) return float(advance) / 64.0f;

    // Covers only the visible part of the text, so a long string costs no more memory than the
    // clipped area.
    std::vector<uint8> mask(size_t(box.Width()) * size_t(box.Height()), 0);
    for (const PlacedGlyph& placed : glyphs) {
        const Glyph& g = *placed.glyph;
        if (g.width == 0 || g.height == 0) continue;
        clipping_rect at = glyph_box(placed);
        for (int32 y = std::max(at.top, box.top); y <= std::min(at.bottom, box.bottom); y++) {
            const uint8* cov = g.coverage.data() + size_t(y - at.top) * g.width;
            uint8* m = mask.data() + size_t(y - box.top) * box.Width();
            for (int32 x = std::max(at.left, box.left); x <= std::min(at.right, box.right); x++) {
                // The sum is formed as an int and capped: 200 and 100 from two overlapping glyphs
                // give 255 rather than wrapping to 44.
                m[x - box.left] = uint8(std::min(255, m[x - box.left] + cov[x - at.left]));
            }
        }
    }

    Ink ink = {fMode, fHigh, fLow, fSourceAlpha, fAlphaFunction, fTargetHasAlpha};
    for (const clipping_rect& c : fClip.Rects()) {
        // As in _FillDeviceSpan, this relies on the clip rectangles being ordered by top edge.
        if (c.top > box.bottom) break;
        clipping_rect part = {std::max(c.left, box.left), std::max(c.top, box.top),
                              std::min(c.right, box.right), std::min(c.bottom, box.bottom)};
        if (!part.IsValid()) continue;
        for (int32 y = part.top; y <= part.bottom; y++) {
            const uint8* m =
                mask.data() + size_t(y - box.top) * box.Width() + (part.left - box.left);
            uint8* d = fBits + size_t(y) * fBytesPerRow + size_t(part.left) * 4;
            for (int32 x = part.left; x <= part.right; x++, d += 4, m++) {
                // Pixels without coverage are skipped in every mode, so text draws no background
                // box, not even in copy mode.
                if (*m) ink.Text(d, *m);
            }
        }
    }
    return float(advance) / 64.0f;
}

}  // namespace kit
