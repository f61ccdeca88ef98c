// BFont's value operations; faces, widths and heights come from the FontBook.
#include "kit/graphics/font.h"

#include <algorithm>
#include <cstring>

#include "kit/graphics/font_book.h"

using kit::FontBook;

// Holds the shared system fonts and the operations of BFont, which itself stores only names,
// numbers and flags. Whatever needs a real face goes to the one FontBook, which takes its lock for
// the lookup or measurement; the rest touches only the font's own fields. Default construction
// copies the plain system font, so the first BFont made can trigger the font lookup.
const BFont* kit_plain_font() {
    // A local static is initialised once, even when several threads arrive together; later calls
    // return the same pointer.
    static const BFont* font = FontBook::Default().NewSystemFont(FontBook::SystemFont::kPlain);
    return font;
}

const BFont* kit_bold_font() {
    static const BFont* font = FontBook::Default().NewSystemFont(FontBook::SystemFont::kBold);
    return font;
}

const BFont* kit_fixed_font() {
    static const BFont* font = FontBook::Default().NewSystemFont(FontBook::SystemFont::kFixed);
    return font;
}

// NewSystemFont must not use this constructor: it would re-enter the static's initialisation in
// kit_plain_font().
BFont::BFont() : BFont(*be_plain_font) {}

BFont::BFont(const BFont* font) : BFont(font ? *font : *be_plain_font) {}

void BFont::SetTo(const BFont& source, uint32 mask) {
    if (mask & B_FONT_FAMILY_AND_STYLE) {
        std::memcpy(fFamily, source.fFamily, sizeof fFamily);
        std::memcpy(fStyle, source.fStyle, sizeof fStyle);
        fFace = source.fFace;
    }
    if (mask & B_FONT_SIZE) fSize = source.fSize;
    if (mask & B_FONT_SHEAR) fShear = source.fShear;
    if (mask & B_FONT_ROTATION) fRotation = source.fRotation;
    // The branch above already copied the flags with their matching style. Alone, the flags need
    // SetFace, which looks for a fitting style within this font's own family.
    if ((mask & B_FONT_FACE) && !(mask & B_FONT_FAMILY_AND_STYLE)) SetFace(source.fFace);
}

status_t BFont::SetFamilyAndStyle(const char* family, const char* style) {
    if (!family || !*family) return B_BAD_VALUE;
    return FontBook::Default().SetFamilyAndStyle(this, family, style);
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const {
    if (family) std::memcpy(*family, fFamily, sizeof fFamily);
    if (style) std::memcpy(*style, fStyle, sizeof fStyle);
}

void BFont::SetFace(uint16 face) {
    if (face == fFace) return;
    FontBook::Default().SetFace(this, face);
}

void BFont::SetSize(float size) {
    // std::clamp would pass NaN through, so the old size is kept instead.
    if (!(size == size)) return;
    fSize = std::clamp(size, 0.0f, 10000.0f);
}

float BFont::StringWidth(const char* string) const { return StringWidth(string, -1); }

float BFont::StringWidth(const char* string, int32 length) const {
    if (!string) return 0;
    // Layout sums advances in 64ths of a pixel: 480 gives 7.5. A length of -1 measures up to the
    // terminating zero.
    return float(FontBook::Default().Layout(*this, string, length, nullptr)) / 64.0f;
}

void BFont::GetHeight(font_height* height) const {
    if (height) FontBook::Default().GetHeight(*this, height);
}

bool BFont::HasFace() const { return FontBook::Default().HasFace(*this); }

bool BFont::operator==(const BFont& other) const {
    // Compared as strings because bytes after the terminator may be left over from a longer name.
    return std::strcmp(fFamily, other.fFamily) == 0 && std::strcmp(fStyle, other.fStyle) == 0 &&
           fSize == other.fSize && fFace == other.fFace && fShear == other.fShear &&
           fRotation == other.fRotation;
}
