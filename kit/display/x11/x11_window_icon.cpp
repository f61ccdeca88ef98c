#include "kit/display/x11/x11_window_icon.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "kit/display/x11/x11_connection.h"
#include "kit/interface/bitmap.h"
#include "kit/translation/png_codec.h"

namespace kit::x11 {

namespace {

namespace fs = std::filesystem;

// Where the program's icons are: beside the program file, or where an installation puts them.
std::vector<fs::path> icon_candidates() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::string name = program_invocation_short_name;
    const fs::path dir = exe.parent_path();
    std::vector<fs::path> paths = {dir / "icons" / (name + ".png")};
    for (const char* size : {"48x48", "32x32", "64x64", "128x128", "16x16"})
        paths.push_back(dir.parent_path() / "share/icons/hicolor" / size / "apps" / (name + ".png"));
    return paths;
}

// CARDINALs: width, height, then one ARGB word a pixel, row by row.
std::vector<uint32_t> load_icon() {
    for (const fs::path& path : icon_candidates()) {
        std::error_code ec;
        if (!fs::exists(path, ec)) continue;
        std::unique_ptr<BBitmap> bitmap = PngCodec::DecodeFile(path.c_str());
        if (!bitmap || !bitmap->IsValid()) continue;
        std::vector<uint32_t> data = {uint32_t(bitmap->Width()), uint32_t(bitmap->Height())};
        const auto* bits = static_cast<const uint8_t*>(bitmap->Bits());
        for (int32 y = 0; y < bitmap->Height(); ++y)
            for (int32 x = 0; x < bitmap->Width(); ++x) {
                // B_RGBA32 is blue, green, red, alpha in memory: the ARGB word little-endian.
                uint32_t word;
                std::memcpy(&word, bits + size_t(y) * size_t(bitmap->BytesPerRow()) + size_t(x) * 4, 4);
                data.push_back(word);
            }
        return data;
    }
    return {};
}

}  // namespace

void write_program_icon(X11Connection& connection, xcb_window_t window) {
    static const std::vector<uint32_t> icon = load_icon();
    if (icon.empty()) return;
    xcb_change_property(connection.Raw(), XCB_PROP_MODE_REPLACE, window, connection[Atom::_NET_WM_ICON],
                        XCB_ATOM_CARDINAL, 32, uint32_t(icon.size()), icon.data());
}

}  // namespace kit::x11
