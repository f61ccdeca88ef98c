// Painter: the rasterizer. It draws exact, aliased pixels into a 32-bit target (a B_RGB32 or
// B_RGBA32 bitmap, or raw memory in one of those layouts) with the state a view sets before
// each call: colours, drawing mode, pen size, font, clipping and origin.
//
// Coordinates given to the drawing calls are "drawing coordinates" (a view's own); the
// origin is added to them, then the coordinate rule of pixel_rules.h names the target pixels.
// Nothing is drawn outside the clipping region or the target, and every pixel of one call is
// touched at most once, so modes such as B_OP_INVERT and B_OP_BLEND are exact on outlines,
// lines and text.
//
// Per-pixel rules, with s the source colour (the pattern's high or low colour, or a bitmap
// pixel), d the pixel already there, both per channel red, green, blue:
//   B_OP_COPY      d = s
//   B_OP_OVER      d = s; transparent sources leave d (see below)
//   B_OP_ERASE     d = low colour where the source is drawn (high pattern bits, opaque
//                  bitmap pixels); elsewhere d is left
//   B_OP_INVERT    d = 255 - d where the source is drawn; the colours play no part
//   B_OP_ADD       d = min(255, d + s)
//   B_OP_SUBTRACT  d = max(0, d - s)
//   B_OP_BLEND     d = (s + d) / 2, rounded down
//   B_OP_MIN       d = min(s, d)
//   B_OP_MAX       d = max(s, d)
//   B_OP_SELECT    d = low colour where d equals the high colour (red, green, blue)
//   B_OP_ALPHA     d = (s * a + d * (255 - a) + 127) / 255, a the source alpha (a bitmap
//                  pixel's for B_RGBA32 sources and B_PIXEL_ALPHA, 255 for B_RGB32 sources,
//                  otherwise the high colour's)
// For solid drawing in the pattern-based modes (OVER, ERASE, INVERT, SELECT) only the set
// pattern bits draw; in the others, clear bits draw the low colour.
// Transparent bitmap pixels are those of alpha 0 in B_RGBA32 sources and those equal to
// B_TRANSPARENT_COLOR (red, green, blue) in B_RGB32 sources; they leave d in every mode but
// B_OP_COPY and B_OP_ALPHA.
// The alpha byte written: always 255 in B_RGB32 targets; in B_RGBA32 targets the source's
// alpha for COPY and OVER (text composites it), the rule of the alpha function for ALPHA,
// and d's alpha otherwise.
//
// Text is drawn in the high colour whatever the pattern. A glyph pixel of coverage c (0..255)
// is drawn as with B_OP_ALPHA at alpha c in B_OP_COPY and B_OP_OVER, at alpha
// c * high alpha / 255 (rounded) in B_OP_ALPHA; in B_OP_BLEND that mix is then averaged with d.
// In the other modes a glyph pixel is drawn, as a solid pixel would be, when its coverage is at
// least 128, so inverted text is crisp and exact.
//
// Scale: a painter whose target holds more device pixels than logical ones (SetScale) keeps
// taking logical coordinates, origin and clipping alike, and draws each logical pixel of a
// shape as a block of scale.pixels by scale.pixels device pixels, so lines and edges are as
// crisp as at 1x and lie where they would. Bitmaps are scaled by the rule below onto the
// destination's device pixels (nearest neighbour, no blur), and text is rendered by the font at
// its size times scale.text in device pixels, standing on the last device row of its baseline's
// logical row; the advance DrawString answers stays the logical one. At scale 1 nothing differs.
//
// A Painter is used by one thread at a time.
#pragma once

#include <vector>

#include "kit/graphics/device_scale.h"
#include "kit/graphics/font.h"
#include "kit/graphics/graphics_defs.h"
#include "kit/graphics/region.h"
#include "kit/support/point.h"
#include "kit/support/rect.h"
#include "kit/support/rgb_color.h"
#include "kit/support/support_defs.h"

class BBitmap;

namespace kit {

namespace painter_internal {
struct Span;  // one row's run of pixels
}

class Painter {
public:
    // No target: every drawing call does nothing until SetTarget.
    Painter();
    explicit Painter(BBitmap* target);
    Painter(void* bits, int32 bytesPerRow, int32 width, int32 height, color_space space = B_RGB32);
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // The target's memory must outlive its use here. A target in another colour space than
    // B_RGB32 or B_RGBA32, or a null one, leaves the painter without a target (false).
    bool SetTarget(BBitmap* target);
    bool SetTarget(void* bits, int32 bytesPerRow, int32 width, int32 height,
                   color_space space = B_RGB32);
    bool HasTarget() const { return fBits != nullptr; }
    // In device pixels.
    int32 TargetWidth() const { return fWidth; }
    int32 TargetHeight() const { return fHeight; }
    // The target's device pixels a logical pixel (see above); 1x when never set.
    void SetScale(DeviceScale scale);
    DeviceScale Scale() const { return fScale; }

    // --- State. A new painter draws black on white, B_OP_COPY, pen 1, the plain font,
    //     clipped to the whole target, origin (0, 0).

    void SetHighColor(rgb_color color) { fHigh = color; }
    rgb_color HighColor() const { return fHigh; }
    void SetLowColor(rgb_color color) { fLow = color; }
    rgb_color LowColor() const { return fLow; }
    void SetDrawingMode(drawing_mode mode) { fMode = mode; }
    drawing_mode DrawingMode() const { return fMode; }
    void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc) {
        fSourceAlpha = srcAlpha;
        fAlphaFunction = alphaFunc;
    }
    source_alpha SourceAlpha() const { return fSourceAlpha; }
    alpha_function AlphaFunction() const { return fAlphaFunction; }
    // Lines and outlines are round(size) pixels wide with a square pen; sizes below 1
    // (pen size 0 included) draw one pixel wide.
    void SetPenSize(float size) { fPenSize = size; }
    float PenSize() const { return fPenSize; }
    void SetFont(const BFont& font) { fFont = font; }
    const BFont& Font() const { return fFont; }

    // In target pixels, logical ones (not moved by the origin). Null: the whole target. The region
    // is copied; it is always further limited to the target.
    void SetClipping(const BRegion* region);
    // Drawing coordinates + origin = target coordinates.
    void SetOrigin(BPoint origin) { fOrigin = origin; }
    BPoint Origin() const { return fOrigin; }

    // --- Drawing, in drawing coordinates.

    void FillRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    // The outline: pixels of the rectangle's edges, pen-size wide, centred on the edges.
    void StrokeRect(BRect rect, const pattern& p = B_SOLID_HIGH);
    void InvertRect(BRect rect);
    // Bresenham, end points included; a line from a point to itself is that pixel.
    void StrokeLine(BPoint from, BPoint to, const pattern& p = B_SOLID_HIGH);
    // Corners are quarter ellipses with the radii (clamped to half the width and height);
    // a pixel belongs to a corner when its centre lies within the radii + 0.5. The outline is
    // one pixel wide at any pen size: the shape's pixels that have a 4-neighbour outside it.
    void FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
    void StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& p = B_SOLID_HIGH);
    // The ellipse inscribed in the rectangle, by the same rule as a round rectangle.
    void FillEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, const pattern& p = B_SOLID_HIGH);
    // Pixels whose centre lies inside the triangle or on its edges.
    void FillTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
    void StrokeTriangle(BPoint a, BPoint b, BPoint c, const pattern& p = B_SOLID_HIGH);
    // The region is in drawing coordinates; the origin is rounded by the coordinate rule.
    void FillRegion(const BRegion& region, const pattern& p = B_SOLID_HIGH);

    // Draws the `source` rectangle of the bitmap (in its own pixel coordinates, Bounds()
    // based) into `destination`, scaled by nearest neighbour. With srcW = source.Width() + 1
    // (fractions allowed) and dstW the number of destination columns, destination column i
    // (0 the leftmost) shows the source column
    //     floor(source.left + (i + 0.5) * srcW / dstW)
    // which for whole-number sources is source.left + floor((i + 0.5) * srcW / dstW); rows
    // likewise. Source pixels outside the bitmap are clamped to its edge. The bitmap must be
    // B_RGB32 or B_RGBA32 (others draw nothing).
    void DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination);
    // The whole bitmap scaled into `destination`.
    void DrawBitmap(const BBitmap* bitmap, BRect destination);
    // The whole bitmap unscaled with its top-left pixel at `where`.
    void DrawBitmap(const BBitmap* bitmap, BPoint where);

    // Draws UTF-8 text with its baseline's left end at `baseline` (the baseline pixel row is
    // the row letters stand on; descenders go below it) and returns the pen advance in
    // pixels, the same as font.StringWidth(text). `length` is in bytes (-1: up to the NUL).
    float DrawString(const char* text, BPoint baseline, const BFont& font, int32 length = -1);
    // With the painter's font.
    float DrawString(const char* text, BPoint baseline) {
        return DrawString(text, baseline, fFont);
    }

private:
    using Span = painter_internal::Span;
    // Logical pixels, drawn as device blocks.
    void _FillSpan(int32 y, int32 x0, int32 x1, const pattern& p);
    // Device pixels.
    void _FillDeviceSpan(int32 y, int32 x0, int32 x1, const pattern& p);
    void _FillSpans(const Span* spans, size_t count, const pattern& p);
    void _FillPixelRect(clipping_rect rect, const pattern& p);
    // The pixels of a line between two target points, with the pen, limited to the clipping
    // frame (unsorted; neighbouring pen squares overlap).
    void _LineSpans(BPoint a, BPoint b, std::vector<Span>* spans) const;
    void _FillRoundShape(BRect rect, float xRadius, float yRadius, bool outline, const pattern& p);
    void _UpdateClip();
    // The clipping frame in logical pixels (the device frame's logical pixels, any part counts).
    clipping_rect _LogicalClipFrame() const;
    clipping_rect _ToDevice(clipping_rect logical) const;
    BPoint _ToTarget(BPoint p) const { return p + fOrigin; }

    uint8* fBits = nullptr;
    int32 fBytesPerRow = 0;
    int32 fWidth = 0;
    int32 fHeight = 0;
    bool fTargetHasAlpha = false;
    DeviceScale fScale;

    rgb_color fHigh = {0, 0, 0, 255};
    rgb_color fLow = {255, 255, 255, 255};
    drawing_mode fMode = B_OP_COPY;
    source_alpha fSourceAlpha = B_PIXEL_ALPHA;
    alpha_function fAlphaFunction = B_ALPHA_OVERLAY;
    float fPenSize = 1.0f;
    BFont fFont;
    BPoint fOrigin;

    bool fHasUserClip = false;
    BRegion fUserClip;
    BRegion fClip;  // fUserClip (or the whole target) in device pixels, limited to the target
};

}  // namespace kit
