// A small B_RGB32 canvas for exact pixel tests: fill it, draw on it, and read the result
// back as colours or as a picture of the pixels that differ from the background.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kit/graphics/bitmap.h"
#include "kit/graphics/painter.h"

inline std::ostream& operator<<(std::ostream& out, const rgb_color& c) {
    return out << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", "
               << int(c.alpha) << ")";
}

class Canvas {
public:
    Canvas(int32 width, int32 height, rgb_color background = {255, 255, 255, 255},
           color_space space = B_RGB32)
        : fBitmap(BRect(0, 0, float(width - 1), float(height - 1)), space),
          fBackground(background),
          fPainter(&fBitmap) {
        Fill(background);
    }

    void Fill(rgb_color color) {
        for (int32 y = 0; y < fBitmap.Height(); y++)
            for (int32 x = 0; x < fBitmap.Width(); x++) Set(x, y, color);
    }
    void Set(int32 x, int32 y, rgb_color c) {
        uint8* p = static_cast<uint8*>(fBitmap.Bits()) + y * fBitmap.BytesPerRow() + x * 4;
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
        p[3] = c.alpha;
    }
    rgb_color At(int32 x, int32 y) const { return fBitmap.PixelAt(x, y); }

    // One text row per pixel row: '.' where the pixel still has the background colour,
    // '#' where it has `ink`, '?' elsewhere.
    std::string Picture(rgb_color ink = {0, 0, 0, 255}) const {
        std::string out;
        for (int32 y = 0; y < fBitmap.Height(); y++) {
            for (int32 x = 0; x < fBitmap.Width(); x++) {
                rgb_color c = At(x, y);
                auto same = [&](rgb_color o) {
                    return c.red == o.red && c.green == o.green && c.blue == o.blue;
                };
                out += same(fBackground) ? '.' : same(ink) ? '#' : '?';
            }
            out += '\n';
        }
        return out;
    }

    kit::Painter& P() { return fPainter; }
    BBitmap& Bitmap() { return fBitmap; }

private:
    BBitmap fBitmap;
    rgb_color fBackground;
    kit::Painter fPainter;
};

// Joins picture rows written one a line in a test.
inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* row : rows) (out += row) += '\n';
    return out;
}
