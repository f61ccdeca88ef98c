// FontBook: the kit's one store of faces and glyphs, shared by every BFont and Painter.
// fontconfig names the files, FreeType loads and renders them. A file is opened the first time
// text is measured or drawn in it, once for all its sizes. fontconfig is loaded only for the
// lookups the book cannot answer from what it found before, and let go after each; nearly all
// come as a program starts. Everything it hands out stays valid for the life of the process:
// faces and glyphs are never evicted, so a glyph pointer may be used after the lock is
// released. All FreeType and fontconfig calls run under its lock, so it may be used from any
// thread.
#pragma once

#include <vector>

#include "kit/graphics/font.h"
#include "kit/support/support_defs.h"

namespace kit {

// A rendered glyph: coverage rows (0 none, 255 full) of width x height bytes. Column i lands
// on the pen's column + left + i, row j on the baseline row + 1 - top + j: a glyph whose top
// equals its height ends on the baseline row.
struct Glyph {
    int32 left = 0;
    int32 top = 0;
    int32 width = 0;
    int32 height = 0;
    int32 advance = 0;  // 26.6 fixed point pixels
    std::vector<uint8> coverage;
};

// A glyph and its pen position (26.6 fixed point pixels from the string's start).
struct PlacedGlyph {
    const Glyph* glyph;
    int32 x;
};

class FontBook {
public:
    enum class SystemFont { kPlain, kBold, kFixed };

    static FontBook& Default();

    // A new system font at size 12 (without a face when fontconfig finds none).
    BFont* NewSystemFont(SystemFont which);
    // B_OK and the font's family, style and face set; B_NAME_NOT_FOUND when no face of the
    // family exists.
    status_t SetFamilyAndStyle(BFont* font, const char* family, const char* style);
    // The family's face nearest to the weight and slant of `face`; the font's face flags
    // become `face` whether or not one exists.
    void SetFace(BFont* font, uint16 face);

    // The advance of the UTF-8 text in 26.6 fixed point pixels; with `out`, also the glyphs
    // to draw. `length` < 0 means up to the NUL.
    int64 Layout(const BFont& font, const char* text, int32 length, std::vector<PlacedGlyph>* out);
    void GetHeight(const BFont& font, font_height* height);
    bool HasFace(const BFont& font);

    FontBook(const FontBook&) = delete;
    FontBook& operator=(const FontBook&) = delete;

private:
    FontBook();
    ~FontBook() = delete;  // lives for the whole process

    struct Impl;
    Impl* fImpl;
};

}  // namespace kit
