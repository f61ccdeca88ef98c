// Draws the launcher's logo (spyglint8.png) and the program's icons (spyglint-16/32/48.png) from
// shapes and the DejaVu fonts, so that the pictures can be made again after a change. Shapes are
// supersampled for smooth edges; text comes from FreeType.
//
//   icons/src/make-logo [output folder]      (default: icons/)
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Color {
    float r, g, b, a;
};

Color rgb(unsigned hex, float alpha = 1.0f) {
    return {float((hex >> 16) & 0xff) / 255.0f, float((hex >> 8) & 0xff) / 255.0f,
            float(hex & 0xff) / 255.0f, alpha};
}

Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

// Premultiplied RGBA, composited with "over".
class Canvas {
public:
    Canvas(int width, int height)
        : fWidth(width), fHeight(height), fPixels(size_t(width * height)) {}

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

    void Over(int x, int y, Color c, float coverage) {
        if (x < 0 || y < 0 || x >= fWidth || y >= fHeight || coverage <= 0) return;
        const float a = std::clamp(c.a * coverage, 0.0f, 1.0f);
        Color& d = fPixels[size_t(y * fWidth + x)];
        d = {c.r * a + d.r * (1 - a), c.g * a + d.g * (1 - a), c.b * a + d.b * (1 - a),
             a + d.a * (1 - a)};
    }

    // Paints colour(x, y) wherever inside(x, y) holds, measured at samples x samples points a
    // pixel (pixel (i, j) spans [i, i + 1) x [j, j + 1)).
    void Fill(const std::function<bool(float, float)>& inside,
              const std::function<Color(float, float)>& colour, int samples = 6) {
        for (int y = 0; y < fHeight; ++y)
            for (int x = 0; x < fWidth; ++x) {
                int hits = 0;
                for (int sy = 0; sy < samples; ++sy)
                    for (int sx = 0; sx < samples; ++sx)
                        if (inside(x + (sx + 0.5f) / samples, y + (sy + 0.5f) / samples)) ++hits;
                if (hits)
                    Over(x, y, colour(x + 0.5f, y + 0.5f), float(hits) / float(samples * samples));
            }
    }

    void Fill(const std::function<bool(float, float)>& inside, Color colour, int samples = 6) {
        Fill(
            inside, [colour](float, float) { return colour; }, samples);
    }

    bool WritePng(const std::string& path) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            return false;
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(fWidth), png_uint_32(fHeight), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(size_t(fWidth) * 4);
        for (int y = 0; y < fHeight; ++y) {
            for (int x = 0; x < fWidth; ++x) {
                const Color& p = fPixels[size_t(y * fWidth + x)];
                const float a = p.a;
                auto byte = [](float v) {
                    return png_byte(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
                };
                row[size_t(x) * 4 + 0] = byte(a > 0 ? p.r / a : 0);
                row[size_t(x) * 4 + 1] = byte(a > 0 ? p.g / a : 0);
                row[size_t(x) * 4 + 2] = byte(a > 0 ? p.b / a : 0);
                row[size_t(x) * 4 + 3] = byte(a);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return std::fclose(file) == 0;
    }

private:
    int fWidth;
    int fHeight;
    std::vector<Color> fPixels;
};

// --- Shapes, as tests of a point.

bool in_circle(float x, float y, float cx, float cy, float r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
}

bool in_ring(float x, float y, float cx, float cy, float inner, float outer) {
    const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    return d2 < outer * outer && d2 >= inner * inner;
}

// A segment from (ax, ay) to (bx, by) with round ends, `r` thick on each side.
bool in_capsule(float x, float y, float ax, float ay, float bx, float by, float r) {
    const float vx = bx - ax, vy = by - ay;
    const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    const float dx = x - (ax + t * vx), dy = y - (ay + t * vy);
    return dx * dx + dy * dy < r * r;
}

bool in_round_rect(float x, float y, float l, float t, float r, float b, float radius) {
    if (x < l || x >= r || y < t || y >= b) return false;
    const float cx = std::clamp(x, l + radius, r - radius);
    const float cy = std::clamp(y, t + radius, b - radius);
    return in_circle(x, y, cx, cy, radius + 0.001f);
}

// A four-pointed sparkle: arms of length `size` on the axes, waist `size` * 0.22.
bool in_sparkle(float x, float y, float cx, float cy, float size) {
    const float dx = std::fabs(x - cx) / size, dy = std::fabs(y - cy) / size;
    // Concave arms: inside when the point lies under the curve sqrt(dx) + sqrt(dy) < 1, the
    // shape of a star made of four hyperbolic arcs.
    return std::sqrt(dx) + std::sqrt(dy) < 1.0f;
}

// --- Text.

class Font {
public:
    Font(FT_Library library, const char* pattern) {
        FcPattern* want = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
        FcConfigSubstitute(nullptr, want, FcMatchPattern);
        FcDefaultSubstitute(want);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, want, &result);
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            fOk = FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &fFace) == 0;
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(want);
    }
    ~Font() {
        if (fOk) FT_Done_Face(fFace);
    }
    bool Ok() const { return fOk; }

    float Width(const std::string& text, int pixels) {
        FT_Set_Pixel_Sizes(fFace, 0, FT_UInt(pixels));
        float width = 0;
        for (unsigned char ch : text) {
            if (FT_Load_Char(fFace, ch, FT_LOAD_DEFAULT) == 0)
                width += float(fFace->glyph->advance.x) / 64.0f;
        }
        return width;
    }

    // Draws `text` with its baseline's left end at (x, y), colour(x, y) for each pixel.
    void Draw(Canvas& canvas, const std::string& text, int pixels, float x, float y,
              const std::function<Color(float, float)>& colour) {
        FT_Set_Pixel_Sizes(fFace, 0, FT_UInt(pixels));
        float pen = x;
        for (unsigned char ch : text) {
            if (FT_Load_Char(fFace, ch, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot glyph = fFace->glyph;
            const int left = int(std::lround(pen)) + glyph->bitmap_left;
            const int top = int(std::lround(y)) - glyph->bitmap_top;
            for (unsigned row = 0; row < glyph->bitmap.rows; ++row)
                for (unsigned col = 0; col < glyph->bitmap.width; ++col) {
                    const float coverage =
                        glyph->bitmap.buffer[row * unsigned(glyph->bitmap.pitch) + col] / 255.0f;
                    const int px = left + int(col), py = top + int(row);
                    canvas.Over(px, py, colour(float(px), float(py)), coverage);
                }
            pen += float(glyph->advance.x) / 64.0f;
        }
    }

private:
    FT_Face fFace = nullptr;
    bool fOk = false;
};

// --- The magnifying glass, shared by the logo and the icons.

struct Glass {
    float cx, cy;     // centre of the lens
    float radius;     // outside of the rim
    float rim;        // rim thickness
    float handleEnd;  // distance of the handle's end from the centre, along the diagonal
    float handleWidth;
};

void draw_handle(Canvas& canvas, const Glass& g) {
    const float d = 0.7071f;
    const float ax = g.cx + g.radius * d, ay = g.cy + g.radius * d;
    const float bx = g.cx + g.handleEnd * d, by = g.cy + g.handleEnd * d;
    const float w = g.handleWidth;
    // A metal collar next to the rim, then the grip.
    const float collar = g.radius + (g.handleEnd - g.radius) * 0.28f;
    const float mx = g.cx + collar * d, my = g.cy + collar * d;
    canvas.Fill([&](float x, float y) { return in_capsule(x, y, mx, my, bx, by, w); },
                [&](float x, float y) {
                    // Lit from the upper left: lighter on the side facing it.
                    const float across = ((x - mx) * -d + (y - my) * d) / w;
                    return mix(rgb(0x8a4b1f), rgb(0x4a2408),
                               std::clamp(0.5f + across * 0.5f, 0.0f, 1.0f));
                });
    canvas.Fill([&](float x, float y) { return in_capsule(x, y, ax, ay, mx, my, w * 0.8f); },
                [&](float x, float y) {
                    const float across = ((x - ax) * -d + (y - ay) * d) / w;
                    return mix(rgb(0xc9d2da), rgb(0x56636f),
                               std::clamp(0.5f + across * 0.6f, 0.0f, 1.0f));
                });
}

void draw_rim(Canvas& canvas, const Glass& g) {
    const float inner = g.radius - g.rim;
    canvas.Fill([&](float x, float y) { return in_ring(x, y, g.cx, g.cy, inner, g.radius); },
                [&](float x, float y) {
                    // Brushed metal: bright where it faces the upper left, dark below right.
                    const float len = std::max(0.001f, std::hypot(x - g.cx, y - g.cy));
                    const float facing = (-(x - g.cx) - (y - g.cy)) / (len * 1.4142f);
                    return mix(rgb(0x1f2d3a), rgb(0x8fa3b5), 0.5f + 0.5f * facing);
                });
}

void draw_highlight(Canvas& canvas, const Glass& g, float strength) {
    // A crescent of reflected light in the upper left of the glass.
    const float inner = g.radius - g.rim;
    canvas.Fill(
        [&](float x, float y) {
            return in_circle(x, y, g.cx, g.cy, inner * 0.82f) &&
                   !in_circle(x, y, g.cx + inner * 0.16f, g.cy + inner * 0.16f, inner * 0.78f);
        },
        rgb(0xffffff, strength));
}

// --- The logo.

// The paper the logo is drawn on: a warm sheet with a blue grid, which the lens and the
// launcher's animation both enlarge.
Color paper(float x, float y, float height) {
    Color c = mix(rgb(0xf7f3e8), rgb(0xe6dfcf), y / height);
    const float fx = x - std::floor(x / 8.0f) * 8.0f, fy = y - std::floor(y / 8.0f) * 8.0f;
    const bool major = std::fabs(x - std::round(x / 40.0f) * 40.0f) < 0.6f ||
                       std::fabs(y - std::round(y / 40.0f) * 40.0f) < 0.6f;
    if (major) return mix(c, rgb(0x7fa7c9), 0.55f);
    if (fx < 1.0f || fy < 1.0f) return mix(c, rgb(0xa9c4dc), 0.35f);
    return c;
}

bool make_logo(FT_Library library, const std::string& folder) {
    const int width = 320, height = 120;
    Canvas canvas(width, height);
    const float h = float(height);
    canvas.Fill([](float, float) { return true; }, [&](float x, float y) { return paper(x, y, h); },
                3);

    const Glass g = {60.0f, 54.0f, 40.0f, 7.5f, 92.0f, 8.0f};
    draw_handle(canvas, g);
    // Inside the glass the paper shows twice as large, tinted like glass.
    const float inner = g.radius - g.rim;
    canvas.Fill([&](float x, float y) { return in_circle(x, y, g.cx, g.cy, inner + 0.5f); },
                [&](float x, float y) {
                    const Color seen = paper(g.cx + (x - g.cx) / 2, g.cy + (y - g.cy) / 2, h);
                    return mix(seen, rgb(0xbfe3f5), 0.30f);
                });
    draw_highlight(canvas, g, 0.55f);
    draw_rim(canvas, g);

    Font bold(library, "DejaVu Sans:bold");
    Font plain(library, "DejaVu Sans");
    if (!bold.Ok() || !plain.Ok()) {
        std::fprintf(stderr, "make_logo: DejaVu Sans not found (fonts-dejavu-core)\n");
        return false;
    }
    const std::string word = "Spyglint";
    const float left = 124.0f, right = 312.0f;
    int size = 52;
    while (size > 10 && bold.Width(word, size) > right - left) --size;
    const float baseline = 66.0f;
    // A soft shadow, then the word in ink blue.
    bold.Draw(canvas, word, size, left + 1.5f, baseline + 1.5f,
              [](float, float) { return rgb(0x000000, 0.22f); });
    bold.Draw(canvas, word, size, left, baseline, [&](float, float y) {
        return mix(rgb(0x2b4a6b), rgb(0x15263a),
                   std::clamp((baseline - y) / float(size), 0.0f, 1.0f));
    });
    plain.Draw(canvas, "magnifier and eyedropper", 13, left + 2, 88.0f,
               [](float, float) { return rgb(0x4d5e6e); });

    // The eyedropper's side: a row of picked colours.
    const unsigned swatches[] = {0xd6453d, 0xf0a030, 0x5cb85c, 0x3a87c8, 0x8e5cc0, 0x1a2b3c};
    for (int i = 0; i < 6; ++i) {
        const float l = left + 2 + float(i) * 22.0f;
        canvas.Fill([&](float x, float y) { return in_round_rect(x, y, l, 98, l + 17, 110, 3); },
                    rgb(0x2f3b46, 0.55f));
        canvas.Fill(
            [&](float x, float y) { return in_round_rect(x, y, l + 1, 99, l + 16, 109, 2.5f); },
            rgb(swatches[i]));
    }

    // The glint on the rim that gives the program its name.
    canvas.Fill([&](float x, float y) { return in_circle(x, y, 88, 25, 7); }, rgb(0xfff7c0, 0.35f));
    canvas.Fill([&](float x, float y) { return in_sparkle(x, y, 88, 25, 13); }, rgb(0xffffff));
    canvas.Fill([&](float x, float y) { return in_sparkle(x, y, 88, 25, 6); }, rgb(0xfff3a0));

    return canvas.WritePng(folder + "/spyglint8.png");
}

// --- The program's icon: the glass alone with its glint, on a clear background.

bool make_icon(int size, const std::string& path) {
    Canvas canvas(size, size);
    const float n = float(size);
    Glass g = {n * 0.40f, n * 0.40f,
               n * 0.34f, std::max(1.6f, n * 0.085f),
               n * 0.93f, std::max(1.4f, n * 0.085f)};
    draw_handle(canvas, g);
    const float inner = g.radius - g.rim;
    canvas.Fill([&](float x, float y) { return in_circle(x, y, g.cx, g.cy, inner + 0.5f); },
                [&](float, float y) {
                    return mix(rgb(0xe4f4fc, 0.92f), rgb(0x9fd0ec, 0.92f),
                               (y - (g.cy - inner)) / (2 * inner));
                });
    draw_highlight(canvas, g, 0.8f);
    draw_rim(canvas, g);
    if (size >= 24) {
        const float sx = n * 0.74f, sy = n * 0.17f;
        canvas.Fill([&](float x, float y) { return in_sparkle(x, y, sx, sy, n * 0.17f); },
                    rgb(0xffffff));
        canvas.Fill([&](float x, float y) { return in_sparkle(x, y, sx, sy, n * 0.09f); },
                    rgb(0xffd84a));
    } else {
        canvas.Fill([&](float x, float y) { return in_sparkle(x, y, n * 0.77f, n * 0.2f, 3.2f); },
                    rgb(0xffd84a));
    }
    return canvas.WritePng(path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "icons";
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return 1;
    bool ok = make_logo(library, folder);
    for (int size : {16, 32, 48})
        ok = make_icon(size, folder + "/spyglint-" + std::to_string(size) + ".png") && ok;
    FT_Done_FreeType(library);
    if (!ok)
        std::fprintf(stderr, "make_logo: could not write the pictures into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
