// The FontBook: fontconfig matching, FreeType faces per file and size, and rendered glyphs.
#include "kit/graphics/font_book.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kit {

namespace {

// Glyphs of faces larger than this are measured but not rendered: one glyph of a 10000-pixel
// face would need 100 MB.
constexpr float kMaxRenderedSize = 1024.0f;

// Decodes one UTF-8 character at *p (advancing it, never past `end`); malformed bytes give
// U+FFFD and advance by one.
uint32 next_code_point(const uint8** p, const uint8* end) {
    const uint8* s = *p;
    uint8 c = *s;
    int32 extra = c < 0x80           ? 0
                  : (c >> 5) == 0x6  ? 1
                  : (c >> 4) == 0xe  ? 2
                  : (c >> 3) == 0x1e ? 3
                                     : -1;
    if (extra < 0 || end - s <= extra) {
        *p = s + 1;
        return extra == 0 ? c : 0xfffd;
    }
    uint32 cp = extra == 0 ? c : c & (0x3f >> extra);
    for (int32 i = 1; i <= extra; i++) {
        if ((s[i] & 0xc0) != 0x80) {
            *p = s + 1;
            return 0xfffd;
        }
        cp = (cp << 6) | (s[i] & 0x3f);
    }
    static const uint32 kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
        *p = s + 1;
        return 0xfffd;
    }
    *p = s + extra + 1;
    return cp;
}

bool same_name(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

void copy_name(char (&to)[64], const char* from) {
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

struct Match {
    std::string file;
    int index = 0;
    std::string style;
    uint16 face = B_REGULAR_FACE;
    std::vector<std::string> families;  // every family name the face answers to
};

uint16 face_of(int weight, int slant) {
    uint16 face = 0;
    if (weight >= FC_WEIGHT_DEMIBOLD) face |= B_BOLD_FACE;
    if (slant != FC_SLANT_ROMAN) face |= B_ITALIC_FACE;
    return face ? face : uint16(B_REGULAR_FACE);
}

}  // namespace

// A face file, opened once and shared by every size of it. FreeType reads it through a stream
// of reads rather than a mapping of the file: it keeps a copy of the few tables it needs and
// reads the outline of each glyph as it is rendered, where a mapping would bring the pages
// around each of those into the process as well.
struct OpenFace {
    FT_Face face = nullptr;
    FT_StreamRec stream{};
    int fd = -1;

    // FreeType's read callback: `count` bytes at `offset`, or with a count of 0 a seek, which
    // answers 0 when it may go there.
    static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                              unsigned long count) {
        if (count == 0) return offset <= stream->size ? 0 : 1;
        const int fd = int(stream->descriptor.value);
        unsigned long done = 0;
        while (done < count) {
            const ssize_t got = pread(fd, buffer + done, count - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<unsigned long>(got);
        }
        return done;
    }
};

// A face at one size, with the glyphs rendered at it so far.
struct SizedFace {
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    float points = 0;
    std::unordered_map<uint32, std::unique_ptr<Glyph>> glyphs;

    // FreeType measures and renders at the face's active size.
    void Activate() const { FT_Activate_Size(size); }
};

struct FontBook::Impl {
    std::mutex lock;
    // fontconfig's configuration and font list, only while a lookup that needs them runs: they
    // hold some hundreds of kilobytes (the parsed configuration, the mapped caches), and a
    // program asks them a handful of questions, nearly all as it starts. See Hold.
    FcConfig* config = nullptr;
    FT_Library library = nullptr;
    bool warned = false;
    // "family\x1fstyle\x1fweight\x1fslant" -> fontconfig's answer, null when it had none.
    std::map<std::string, std::unique_ptr<Match>> answers;
    // "family\x1fstyle" -> the file and face, or none when fontconfig has no such face.
    std::map<std::string, std::unique_ptr<Match>> matches;
    // "file\x1findex" -> the open face, null when FreeType could not open it.
    std::map<std::string, std::unique_ptr<OpenFace>> files;
    // "file\x1findex\x1fsize" -> the face at that size, null when it could not be set.
    std::map<std::string, std::unique_ptr<SizedFace>> faces;
    // "family\x1fstyle\x1fsize" -> the sized face, a shortcut past the two maps above.
    std::unordered_map<std::string, SizedFace*> byFont;

    // The book's lock for one call of it; fontconfig's configuration, when the call loaded it,
    // is let go as the call ends, and the memory it held handed back to the system.
    class Hold {
    public:
        explicit Hold(Impl* impl) : fImpl(impl), fGuard(impl->lock) {}
        ~Hold() {
            if (!fImpl->config) return;
            FcConfigDestroy(fImpl->config);
            fImpl->config = nullptr;
            malloc_trim(0);
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Impl* fImpl;
        std::lock_guard<std::mutex> fGuard;
    };

    void Warn() {
        if (warned) return;
        warned = true;
        std::fprintf(stderr, "kit: no usable font was found; text will not be drawn\n");
    }

    // fontconfig's best face for the request, asked once; empty strings and negative numbers
    // are left out. The answer is also remembered as the face of its own family and style name,
    // which is how a font that took it is looked up again.
    const Match* Query(const char* family, const char* style, int weight, int slant) {
        std::string key = std::string(family ? family : "") + '\x1f' + (style ? style : "") +
                          '\x1f' + std::to_string(weight) + '\x1f' + std::to_string(slant);
        auto known = answers.find(key);
        if (known != answers.end()) return known->second.get();
        if (!config) config = FcInitLoadConfigAndFonts();
        std::unique_ptr<Match> match = Ask(family, style, weight, slant);
        if (match) {
            std::string name = match->families[0] + '\x1f' + match->style;
            if (!matches.count(name)) matches.emplace(name, std::make_unique<Match>(*match));
        }
        return answers.emplace(key, std::move(match)).first->second.get();
    }

    // fontconfig's match itself, with the configuration loaded.
    std::unique_ptr<Match> Ask(const char* family, const char* style, int weight, int slant) {
        if (!config) return nullptr;
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return nullptr;
        if (family && *family) FcPatternAddString(pattern, FC_FAMILY, (const FcChar8*)family);
        if (style && *style) FcPatternAddString(pattern, FC_STYLE, (const FcChar8*)style);
        if (weight >= 0) FcPatternAddInteger(pattern, FC_WEIGHT, weight);
        if (slant >= 0) FcPatternAddInteger(pattern, FC_SLANT, slant);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found) return nullptr;
        std::unique_ptr<Match> match;
        FcChar8* file = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
            match = std::make_unique<Match>();
            match->file = (const char*)file;
            FcPatternGetInteger(found, FC_INDEX, 0, &match->index);
            FcChar8* value = nullptr;
            if (FcPatternGetString(found, FC_STYLE, 0, &value) == FcResultMatch && value)
                match->style = (const char*)value;
            for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &value) == FcResultMatch; i++)
                match->families.emplace_back((const char*)value);
            int foundWeight = FC_WEIGHT_REGULAR, foundSlant = FC_SLANT_ROMAN;
            FcPatternGetInteger(found, FC_WEIGHT, 0, &foundWeight);
            FcPatternGetInteger(found, FC_SLANT, 0, &foundSlant);
            match->face = face_of(foundWeight, foundSlant);
            if (match->families.empty()) match.reset();
        }
        FcPatternDestroy(found);
        return match;
    }

    // fontconfig falls back to another family rather than fail; that is no match here.
    static bool Answers(const Match& match, const char* family) {
        for (const std::string& name : match.families) {
            if (same_name(name.c_str(), family)) return true;
        }
        return false;
    }

    // The face a font's family and style name, looked up once.
    const Match* FaceFile(const char* family, const char* style) {
        std::string key = std::string(family) + '\x1f' + style;
        auto it = matches.find(key);
        if (it != matches.end()) return it->second.get();
        const Match* found = Query(family, style, -1, -1);
        std::unique_ptr<Match> match;
        if (found && Answers(*found, family)) match = std::make_unique<Match>(*found);
        return matches.emplace(key, std::move(match)).first->second.get();
    }

    // The face in `file`, opened the first time it is asked for.
    FT_Face Open(const std::string& file, int index) {
        std::string key = file + '\x1f' + std::to_string(index);
        auto found = files.find(key);
        if (found != files.end()) return found->second ? found->second->face : nullptr;
        auto opened = std::make_unique<OpenFace>();
        opened->fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (opened->fd >= 0 && fstat(opened->fd, &info) == 0 && info.st_size > 0) {
            opened->stream.size = static_cast<unsigned long>(info.st_size);
            opened->stream.descriptor.value = opened->fd;
            opened->stream.read = &OpenFace::Read;
            FT_Open_Args args{};
            args.flags = FT_OPEN_STREAM;
            args.stream = &opened->stream;
            if (FT_Open_Face(library, &args, index, &opened->face) != 0) opened->face = nullptr;
        }
        if (!opened->face) {
            if (opened->fd >= 0) ::close(opened->fd);
            opened.reset();
        }
        const OpenFace* kept = files.emplace(key, std::move(opened)).first->second.get();
        return kept ? kept->face : nullptr;
    }

    SizedFace* Sized(const BFont& font) {
        std::string key =
            std::string(font.fFamily) + '\x1f' + font.fStyle + '\x1f' + std::to_string(font.fSize);
        auto it = byFont.find(key);
        if (it != byFont.end()) {
            if (it->second) it->second->Activate();
            return it->second;
        }
        SizedFace* sized = nullptr;
        const Match* match = font.fFamily[0] ? FaceFile(font.fFamily, font.fStyle) : nullptr;
        if (match && library && font.fSize * 64 >= 1) {
            std::string faceKey = match->file + '\x1f' + std::to_string(match->index) + '\x1f' +
                                  std::to_string(font.fSize);
            auto found = faces.find(faceKey);
            if (found == faces.end()) {
                auto face = std::make_unique<SizedFace>();
                face->points = font.fSize;
                face->face = Open(match->file, match->index);
                if (!face->face || FT_New_Size(face->face, &face->size) != 0) {
                    face.reset();
                } else if (FT_Activate_Size(face->size) != 0 ||
                           FT_Set_Char_Size(face->face, 0, FT_F26Dot6(std::lround(font.fSize * 64)),
                                            72, 72) != 0) {
                    FT_Done_Size(face->size);
                    face.reset();
                }
                found = faces.emplace(faceKey, std::move(face)).first;
            }
            sized = found->second.get();
        }
        if (!sized && font.fFamily[0] && font.fSize * 64 >= 1) Warn();
        byFont.emplace(key, sized);
        if (sized) sized->Activate();
        return sized;
    }

    const Glyph* GlyphOf(SizedFace* sized, uint32 codePoint) {
        auto it = sized->glyphs.find(codePoint);
        if (it != sized->glyphs.end()) return it->second.get();
        auto glyph = std::make_unique<Glyph>();
        FT_UInt index = FT_Get_Char_Index(sized->face, codePoint);
        bool render = sized->points <= kMaxRenderedSize;
        if (FT_Load_Glyph(sized->face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
            FT_GlyphSlot slot = sized->face->glyph;
            glyph->advance = int32(slot->advance.x);
            if (render && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
                slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const FT_Bitmap& bitmap = slot->bitmap;
                glyph->left = slot->bitmap_left;
                glyph->top = slot->bitmap_top;
                glyph->width = int32(bitmap.width);
                glyph->height = int32(bitmap.rows);
                glyph->coverage.resize(size_t(glyph->width) * size_t(glyph->height));
                int32 levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
                for (int32 y = 0; y < glyph->height; y++) {
                    const uint8* row = bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch;
                    uint8* out = glyph->coverage.data() + size_t(y) * glyph->width;
                    for (int32 x = 0; x < glyph->width; x++)
                        out[x] = levels == 255 ? row[x] : uint8(row[x] * 255 / levels);
                }
            }
        }
        return sized->glyphs.emplace(codePoint, std::move(glyph)).first->second.get();
    }
};

FontBook& FontBook::Default() {
    static FontBook* book = new FontBook;
    return *book;
}

FontBook::FontBook() : fImpl(new Impl) {
    if (FT_Init_FreeType(&fImpl->library) != 0) fImpl->library = nullptr;
}

BFont* FontBook::NewSystemFont(SystemFont which) {
    BFont* font = new BFont(BFont::Blank{});
    Impl::Hold hold(fImpl);
    // All three are looked up together: a program that asks for one soon asks for the others,
    // and fontconfig is loaded for them once.
    const Match* matches[3];
    for (SystemFont each : {SystemFont::kPlain, SystemFont::kBold, SystemFont::kFixed}) {
        const char* family = each == SystemFont::kFixed ? "monospace" : "sans-serif";
        int weight = each == SystemFont::kBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
        matches[int(each)] = fImpl->Query(family, nullptr, weight, FC_SLANT_ROMAN);
    }
    const Match* match = matches[int(which)];
    if (!match) {
        fImpl->Warn();
        return font;
    }
    copy_name(font->fFamily, match->families[0].c_str());
    copy_name(font->fStyle, match->style.c_str());
    font->fFace = match->face;
    return font;
}

status_t FontBook::SetFamilyAndStyle(BFont* font, const char* family, const char* style) {
    Impl::Hold hold(fImpl);
    const Match* match = fImpl->Query(family, style, -1, style ? -1 : FC_SLANT_ROMAN);
    if (!match || !Impl::Answers(*match, family)) return B_NAME_NOT_FOUND;
    copy_name(font->fFamily, match->families[0].c_str());
    copy_name(font->fStyle, match->style.c_str());
    font->fFace = match->face;
    return B_OK;
}

void FontBook::SetFace(BFont* font, uint16 face) {
    font->fFace = face;
    if (!font->fFamily[0] || !(face & (B_BOLD_FACE | B_ITALIC_FACE | B_REGULAR_FACE))) return;
    Impl::Hold hold(fImpl);
    int weight = (face & B_BOLD_FACE) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    int slant = (face & B_ITALIC_FACE) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN;
    const Match* match = fImpl->Query(font->fFamily, nullptr, weight, slant);
    if (match && Impl::Answers(*match, font->fFamily))
        copy_name(font->fStyle, match->style.c_str());
}

int64 FontBook::Layout(const BFont& font, const char* text, int32 length,
                       std::vector<PlacedGlyph>* out) {
    if (out) out->clear();
    if (!text) return 0;
    size_t bytes = length < 0 ? std::strlen(text) : strnlen(text, size_t(length));
    Impl::Hold hold(fImpl);
    SizedFace* sized = fImpl->Sized(font);
    if (!sized) return 0;
    const uint8* p = reinterpret_cast<const uint8*>(text);
    const uint8* end = p + bytes;
    int64 pen = 0;
    while (p < end) {
        uint32 cp = next_code_point(&p, end);
        if (cp < 0x20 || cp == 0x7f) continue;  // control characters neither draw nor advance
        const Glyph* glyph = fImpl->GlyphOf(sized, cp);
        if (out) out->push_back({glyph, int32(pen)});
        pen += glyph->advance;
    }
    return pen;
}

void FontBook::GetHeight(const BFont& font, font_height* height) {
    *height = {0, 0, 0};
    Impl::Hold hold(fImpl);
    SizedFace* sized = fImpl->Sized(font);
    if (!sized) return;
    const FT_Size_Metrics& m = sized->size->metrics;
    height->ascent = float(m.ascender) / 64.0f;
    height->descent = float(-m.descender) / 64.0f;
    height->leading = std::max(0.0f, float(m.height - m.ascender + m.descender) / 64.0f);
}

bool FontBook::HasFace(const BFont& font) {
    Impl::Hold hold(fImpl);
    return fImpl->Sized(font) != nullptr;
}

}  // namespace kit
