// What the launcher's tests share: a picture written into a private folder, a window locked for
// the length of one look at it, and the colours the logo view leaves.
#pragma once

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
#include "tests/support/file_system.h"
#include "tests/support/locked.h"
#include "tests/support/views.h"

namespace app_testing {

using testing_support::ScratchFolder;

// Writes a `width` x `height` picture of one colour as `folder`/icons/spyglint8.png.
inline void write_logo(const std::filesystem::path& folder, int32 width, int32 height,
                       rgb_color color) {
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
    ASSERT_EQ(kit::PngCodec::EncodeFile(picture, (folder / "icons" / "spyglint8.png").c_str()),
              B_OK);
}

using testing_support::read_locked;

using testing_support::same_rgb;

inline std::string describe(rgb_color c) {
    return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
           std::to_string(c.blue) + ")";
}

// What the logo view fills itself with: the colour of B_TRANSPARENT_COLOR, drawn in copy mode.
constexpr rgb_color kCleared = {0x77, 0x74, 0x77, 0xff};

}  // namespace app_testing
