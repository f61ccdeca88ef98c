// Pictures that tests leave beside the build, in its "screenshots" folder, for people to look at
// (not checks: a test asserts on the pixels themselves).
#pragma once

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "kit/graphics/bitmap.h"
#include "kit/translation/png_codec.h"

namespace testing_support {

// Saves `picture` as `name` in the build folder's "screenshots" (the current folder's when run
// by hand).
inline void save_picture(const BBitmap& picture, const char* name) {
    const char* build = std::getenv("SPYGLINT_BINARY_DIR");
    const std::filesystem::path folder = std::filesystem::path(build ? build : ".") / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(kit::PngCodec::EncodeFile(picture, (folder / name).c_str()), B_OK);
}

}  // namespace testing_support
