#include "kit/display/x11/x11_window_icon.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "kit/display/x11/x11_connection.h"
#include "kit/graphics/bitmap.h"
#include "kit/translation/png_codec.h"

namespace kit::x11 {

namespace {

namespace fs = std::filesystem;

// The program's icons in every size found, beside the program file (icons/<name>-16.png and
// the like, as the build puts them) or where an installation puts them.
std::vector<fs::path> icon_files() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::string name = program_invocation_short_name;
    const fs::path beside = exe.parent_path() / "icons";
    std::vector<fs::path> found;
    for (const char* size : {"16", "32", "48"}) {
        fs::path path = beside / (name + "-" + size + ".png");
        if (fs::exists(path, ec)) found.push_back(path);
    }
    if (found.empty()) {
        for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128"}) {
            fs::path path = exe.parent_path().parent_path() / "share/icons/hicolor" / size /
                            "apps" / (name + ".png");
            if (fs::exists(path, ec)) found.push_back(path);
        }
    }
    if (found.empty() && fs::exists(beside / (name + ".png"), ec))
        found.push_back(beside / (name + ".png"));
    return found;
}

// CARDINALs: for each picture its width, its height, then one ARGB word a pixel, row by row.
std::vector<uint32_t> load_icons() {
    std::vector<uint32_t> data;
    for (const fs::path& path : icon_files()) {
        std::unique_ptr<BBitmap> bitmap = PngCodec::DecodeFile(path.c_str());
        if (!bitmap || !bitmap->IsValid()) continue;
        data.push_back(uint32_t(bitmap->Width()));
        data.push_back(uint32_t(bitmap->Height()));
        const auto* bits = static_cast<const uint8_t*>(bitmap->Bits());
        for (int32 y = 0; y < bitmap->Height(); ++y)
            for (int32 x = 0; x < bitmap->Width(); ++x) {
                // B_RGBA32 is blue, green, red, alpha in memory: the ARGB word little-endian.
                uint32_t word;
                std::memcpy(&word, bits + size_t(y) * size_t(bitmap->BytesPerRow()) + size_t(x) * 4,
                            4);
                data.push_back(word);
            }
    }
    return data;
}

}  // namespace

void write_program_icon(X11Connection& connection, xcb_window_t window) {
    static const std::vector<uint32_t> icon = load_icons();
    if (icon.empty()) return;
    xcb_change_property(connection.Raw(), XCB_PROP_MODE_REPLACE, window,
                        connection[Atom::_NET_WM_ICON], XCB_ATOM_CARDINAL, 32,
                        uint32_t(icon.size()), icon.data());
}

}  // namespace kit::x11
