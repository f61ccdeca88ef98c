/*
 * Reduces pictures to their saturated colours and searches screenshots for them. ReadPng decodes a
 * file to ARGB words, FromPngs keeps the opaque coloured ones as a sorted set, and FindIcon takes
 * the bounding box of the screen pixels that Matches accepts; FindIconInPanel feeds it the panel's
 * area and a fresh screenshot. FindShownMenu stands apart from this and works on the window tree,
 * not on pixels.
 */
#include "tests/e2e/harness/panel_icon.h"

#include <png.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/e2e/harness/x_session.h"

namespace e2e {

namespace {

// How far apart a pixel's channels must be to count as a colour rather than a grey.
constexpr int kMinimumSaturation = 40;

int Channel(uint32_t rgb, int shift) { return int((rgb >> shift) & 0xff); }

// Measures the spread between the largest and smallest channel: 0x808080 has 0 and is grey,
// 0xff8040 has 255 - 64 = 191 and is a colour.
bool IsGrey(uint32_t rgb) {
    const int r = Channel(rgb, 16), g = Channel(rgb, 8), b = Channel(rgb, 0);
    return std::max({r, g, b}) - std::min({r, g, b}) < kMinimumSaturation;
}

}  // namespace

std::optional<Picture> ReadPng(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    std::optional<Picture> picture;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back here with a nonzero value. The block is then left
    // for the cleanup below, and since picture is assigned only after the last row, a damaged file
    // gives nothing rather than half an image.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Everything as 8-bit RGBA.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
        // The row size reflects the conversions only after this call. Each pixel then takes four
        // bytes, as the opaque alpha is added just where the picture has none, and the indexing
        // below depends on that.
        png_read_update_info(png, info);
        Picture read;
        read.width = int(png_get_image_width(png, info));
        read.height = int(png_get_image_height(png, info));
        std::vector<unsigned char> row(png_get_rowbytes(png, info));
        for (int y = 0; y < read.height; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < read.width; ++x) {
                const unsigned char* p = &row[size_t(x) * 4];
                // The bytes come as R, G, B, A: ff 80 40 ff is stored as 0xffff8040.
                read.pixels.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 |
                                      uint32_t(p[1]) << 8 | p[2]);
            }
        }
        png_read_end(png, nullptr);
        picture = std::move(read);
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    fclose(file);
    return picture;
}

// Unreadable files are skipped. Partly transparent pixels are left out because on screen they
// blend with whatever the panel has behind them.
IconPalette IconPalette::FromPngs(const std::vector<std::string>& paths) {
    IconPalette palette;
    for (const std::string& path : paths)
        if (auto picture = ReadPng(path))
            for (uint32_t argb : picture->pixels)
                if (argb >> 24 == 0xff && !IsGrey(argb & 0xffffff))
                    palette.colours_.push_back(argb & 0xffffff);
    // unique drops only neighbouring duplicates, so the colours have to be sorted first.
    std::sort(palette.colours_.begin(), palette.colours_.end());
    palette.colours_.erase(std::unique(palette.colours_.begin(), palette.colours_.end()),
                           palette.colours_.end());
    return palette;
}

// Greys are refused even when they lie within the tolerance of a palette colour. With 0xff8040 in
// the palette and a tolerance of 24, 0xf09050 matches (differences 15, 16 and 16), but 0xff8060
// does not, its blue being 32 away.
bool IconPalette::Matches(uint32_t rgb, int tolerance) const {
    if (IsGrey(rgb)) return false;
    return std::any_of(colours_.begin(), colours_.end(), [&](uint32_t colour) {
        for (int shift : {16, 8, 0})
            if (std::abs(Channel(rgb, shift) - Channel(colour, shift)) > tolerance) return false;
        return true;
    });
}

std::optional<WindowGeometry> FindIcon(const RootImage& image, const WindowGeometry& area,
                                       const IconPalette& palette, int tolerance, int min_pixels) {
    // Clipped to the image, since a window can reach past the screen edge; right and bottom are
    // exclusive. An area wholly outside leaves the loops empty and the count 0.
    const int left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int right = std::min(area.x + area.width, image.width);
    const int bottom = std::min(area.y + area.height, image.height);
    // The minimums start at the far edge and the maximums at -1, so the first match sets all four.
    int count = 0, min_x = right, min_y = bottom, max_x = -1, max_y = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            if (!palette.Matches(image.At(x, y), tolerance)) continue;
            ++count;
            min_x = std::min(min_x, x);
            min_y = std::min(min_y, y);
            max_x = std::max(max_x, x);
            max_y = std::max(max_y, y);
        }
    // Keeps a few stray pixels of a similar colour from passing as an icon. min_pixels must be at
    // least 1, or an area without matches would yield a rectangle made of the starting values.
    if (count < min_pixels) return std::nullopt;
    WindowGeometry place;
    place.x = min_x;
    place.y = min_y;
    // Both ends are inclusive: matches from column 10 to column 31 are 22 wide.
    place.width = max_x - min_x + 1;
    place.height = max_y - min_y + 1;
    place.viewable = true;
    return place;
}

std::optional<WindowGeometry> FindIconInPanel(XSession& session, const IconPalette& palette) {
    // Each step runs only if the one before gave a result, so a missing panel costs no screenshot.
    const uint32_t panel = session.PanelWindow();
    auto area = panel ? session.probe().Geometry(panel) : std::nullopt;
    auto screen = area ? session.probe().GrabRoot() : std::nullopt;
    return screen ? FindIcon(*screen, *area, palette) : std::nullopt;
}

std::optional<ShownMenu> FindShownMenu(XProbe& probe) {
    std::optional<ShownMenu> found;
    // Children of the root come bottom first: the last one that fits is the topmost.
    for (uint32_t window : probe.Descendants()) {
        // Descendants walks the whole tree, so the parent test keeps just the root's own children.
        if (probe.Parent(window) != probe.Root() || !probe.IsOverrideRedirect(window)) continue;
        auto place = probe.Geometry(window);
        if (!place || !place->viewable || place->width < 40 || place->height < 40) continue;
        // WM_CLASS holds two NUL-terminated strings, instance and class. For
        // "spyglint\0Spyglint\0" the split is at 8, the rest is "Spyglint\0", and its trailing NUL
        // is removed below. Without a NUL the class stays empty.
        const std::string names = probe.PropertyBytes(window, "WM_CLASS");
        const size_t split = names.find('\0');
        std::string program_class =
            split == std::string::npos ? std::string() : names.substr(split + 1);
        if (!program_class.empty() && program_class.back() == '\0') program_class.pop_back();
        found = ShownMenu{window, program_class, *place};
    }
    return found;
}

}  // namespace e2e
