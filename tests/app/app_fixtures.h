// What the launcher's tests share: a private folder with a picture in it, a window locked for
// the length of one look at it, and the colours the logo view leaves.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kit/graphics/bitmap.h"
#include "kit/interface/window.h"
#include "kit/storage/path.h"
#include "kit/support/rgb_color.h"
#include "kit/translation/png_codec.h"
#include "tests/support/locked.h"

namespace app_testing {

// A folder of its own under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "spyglint-app-XXXXXX").string();
        if (mkdtemp(pattern.data())) fPath = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return fPath; }
    BPath AsBPath() const { return BPath(fPath.c_str()); }

private:
    std::filesystem::path fPath;
};

// Writes a `width` x `height` picture of one colour as `folder`/icons/spyglint8.png.
inline void write_logo(const std::filesystem::path& folder, int32 width, int32 height, rgb_color color) {
    std::filesystem::create_directories(folder / "icons");
    BBitmap picture(BRect(0, 0, float(width - 1), float(height - 1)), B_RGBA32);
    auto* bits = static_cast<uint8*>(picture.Bits());
    for (int32 y = 0; y < height; y++)
        for (int32 x = 0; x < width; x++) {
            uint8* pixel = bits + size_t(y) * size_t(picture.BytesPerRow()) + size_t(x) * 4;
            pixel[0] = color.blue;
            pixel[1] = color.green;
            pixel[2] = color.red;
            pixel[3] = color.alpha;
        }
    ASSERT_EQ(PngCodec::EncodeFile(picture, (folder / "icons" / "spyglint8.png").c_str()), B_OK);
}

using testing_support::read_locked;

inline bool same_rgb(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline std::string describe(rgb_color c) {
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
           std::to_string(c.blue) + ")";
}

// What the logo view fills itself with: the colour of B_TRANSPARENT_COLOR, drawn in copy mode.
constexpr rgb_color kCleared = {0x77, 0x74, 0x77, 0xff};

}  // namespace app_testing
