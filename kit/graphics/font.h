// BFont: a face (family and style), a size and face flags. A value type: copy it freely.
//
// Faces come from fontconfig and are rendered by FreeType. Sizes are in points at 72 dpi,
// which are pixels: size 12 means a 12-pixel em. The three system fonts are created on first
// use: a sans ("sans-serif"), a bold sans and a monospace ("monospace") face, all at 12.
//
// Loaded faces and rendered glyphs are cached per face and size behind one lock, so fonts may
// be used from any window thread. On a machine without any usable font everything still
// works: widths and heights are 0, text is not drawn, and one line says so on standard error.
#pragma once

#include "kit/support/support_defs.h"

namespace kit {
class FontBook;
}

typedef char font_family[64];
typedef char font_style[64];

// Face flags (SetFace). B_REGULAR_FACE is exclusive of the others.
enum : uint16 {
    B_ITALIC_FACE = 0x0001,
    B_UNDERSCORE_FACE = 0x0002,
    B_NEGATIVE_FACE = 0x0004,
    B_OUTLINED_FACE = 0x0008,
    B_STRIKEOUT_FACE = 0x0010,
    B_BOLD_FACE = 0x0020,
    B_REGULAR_FACE = 0x0040,
};

// Which properties BView::SetFont copies from a font (and BFont::SetTo).
enum : uint32 {
    B_FONT_FAMILY_AND_STYLE = 0x0001,
    B_FONT_SIZE = 0x0002,
    B_FONT_SHEAR = 0x0004,
    B_FONT_ROTATION = 0x0008,
    B_FONT_SPACING = 0x0010,
    B_FONT_ENCODING = 0x0020,
    B_FONT_FACE = 0x0040,
    B_FONT_FLAGS = 0x0080,
    B_FONT_ALL = 0x00ff,
};

// Vertical metrics in pixels: ascent above the baseline, descent below it, leading the
// extra space between lines (line height is ascent + descent + leading).
struct font_height {
    float ascent;
    float descent;
    float leading;
};

class BFont {
public:
    // A copy of the plain system font.
    BFont();
    // A copy of `font`; of the plain system font when it is null.
    explicit BFont(const BFont* font);
    BFont(const BFont&) = default;
    BFont& operator=(const BFont&) = default;

    // Copies the properties named by `mask` from `source`.
    void SetTo(const BFont& source, uint32 mask = B_FONT_ALL);

    // B_OK, or B_NAME_NOT_FOUND when fontconfig has no face of that family (the font keeps its
    // face). A null style picks the family's regular style. The face flags follow the style
    // (bold, italic, or regular).
    status_t SetFamilyAndStyle(const char* family, const char* style);
    void GetFamilyAndStyle(font_family* family, font_style* style) const;

    // B_BOLD_FACE, B_ITALIC_FACE (or both), or B_REGULAR_FACE: picks the family's face with
    // that weight and slant; the style name follows. Other flags are recorded only.
    void SetFace(uint16 face);
    uint16 Face() const { return fFace; }

    // Sizes below 0 become 0; above 10000 become 10000.
    void SetSize(float size);
    float Size() const { return fSize; }

    // Recorded only: text is drawn upright and unrotated.
    void SetShear(float shear) { fShear = shear; }
    float Shear() const { return fShear; }
    void SetRotation(float rotation) { fRotation = rotation; }
    float Rotation() const { return fRotation; }

    // Width of a UTF-8 string: the sum of its glyphs' advances, in pixels. Malformed bytes
    // count as U+FFFD. `length` is in bytes.
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void GetHeight(font_height* height) const;

    // True when the face behind the font could be loaded.
    bool HasFace() const;

    bool operator==(const BFont& other) const;
    bool operator!=(const BFont& other) const { return !(*this == other); }

private:
    friend class kit::FontBook;
    struct Blank {};
    // No face at all: only the FontBook starts from this, to make the system fonts.
    explicit BFont(Blank) {}

    char fFamily[64] = "";
    char fStyle[64] = "";
    float fSize = 12.0f;
    float fShear = 90.0f;
    float fRotation = 0.0f;
    uint16 fFace = B_REGULAR_FACE;
};

// The system fonts, made on first use; never delete them.
const BFont* kit_plain_font();
const BFont* kit_bold_font();
const BFont* kit_fixed_font();
#define be_plain_font (kit_plain_font())
#define be_bold_font (kit_bold_font())
#define be_fixed_font (kit_fixed_font())
