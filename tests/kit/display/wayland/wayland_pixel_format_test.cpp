#include "kit/display/wayland/wayland_pixel_format.h"

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <vector>

namespace kit::wayland {
namespace {

// One pixel of each format holding red 0x1a, green 0x2b, blue 0x3c (as near as its bits come),
// with a non-opaque or garbage alpha or padding byte that the read must not keep.
TEST(WaylandPixelFormat, EveryConvertedFormatGivesTheKitsOpaquePixel) {
    const struct {
        const char* name;
        uint32_t format;
        std::vector<uint8_t> bytes;  // memory order
        uint32_t kit;
    } cases[] = {
        {"ARGB8888", WL_SHM_FORMAT_ARGB8888, {0x3c, 0x2b, 0x1a, 0x80}, 0xff1a2b3c},
        {"XRGB8888", WL_SHM_FORMAT_XRGB8888, {0x3c, 0x2b, 0x1a, 0x00}, 0xff1a2b3c},
        {"ABGR8888", WL_SHM_FORMAT_ABGR8888, {0x1a, 0x2b, 0x3c, 0x80}, 0xff1a2b3c},
        {"XBGR8888", WL_SHM_FORMAT_XBGR8888, {0x1a, 0x2b, 0x3c, 0x55}, 0xff1a2b3c},
        {"RGBA8888", WL_SHM_FORMAT_RGBA8888, {0x80, 0x3c, 0x2b, 0x1a}, 0xff1a2b3c},
        {"BGRX8888", WL_SHM_FORMAT_BGRX8888, {0x00, 0x1a, 0x2b, 0x3c}, 0xff1a2b3c},
        {"RGB888", WL_SHM_FORMAT_RGB888, {0x3c, 0x2b, 0x1a}, 0xff1a2b3c},
        {"BGR888", WL_SHM_FORMAT_BGR888, {0x1a, 0x2b, 0x3c}, 0xff1a2b3c},
        // 10 bits: 0x1a << 2 | 0x1a >> 6 is 0x1a exactly after the round trip.
        {"XRGB2101010", WL_SHM_FORMAT_XRGB2101010,
         [] {
             const uint32_t w = (0x68u << 20) | (0xacu << 10) | 0xf0u;
             return std::vector<uint8_t>{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16),
                                         uint8_t(w >> 24)};
         }(),
         0xff1a2b3c},
        // 5-6-5: 3/31, 10/63 and 7/31 widen to 0x19, 0x28 and 0x3a, rounded.
        {"RGB565", WL_SHM_FORMAT_RGB565,
         [] {
             const uint16_t w = uint16_t(3 << 11 | 10 << 5 | 7);
             return std::vector<uint8_t>{uint8_t(w), uint8_t(w >> 8)};
         }(),
         0xff19283a},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ShmPixelLayout> layout = shm_pixel_layout(c.format);
        ASSERT_TRUE(layout);
        ASSERT_EQ(size_t(layout->bytesPerPixel), c.bytes.size());
        // Two pixels, so that the second one's offset counts too.
        std::vector<uint8_t> row = c.bytes;
        row.insert(row.end(), c.bytes.begin(), c.bytes.end());
        uint32_t kit[3] = {0, 0, 0x12345678};
        shm_row_to_kit(*layout, row.data(), kit, 2);
        EXPECT_EQ(kit[0], c.kit) << std::hex << kit[0];
        EXPECT_EQ(kit[1], c.kit) << std::hex << kit[1];
        EXPECT_EQ(kit[2], 0x12345678u) << "beyond the count";
    }
}

TEST(WaylandPixelFormat, FormatsWithoutRgbChannelsAreNotConverted) {
    EXPECT_FALSE(shm_pixel_layout(WL_SHM_FORMAT_NV12));
    EXPECT_FALSE(shm_pixel_layout(WL_SHM_FORMAT_YUYV));
    EXPECT_FALSE(shm_pixel_layout(0xdeadbeef));
}

TEST(WaylandPixelFormat, ACapturedRowIsFoundUpsideDownWhereTheFrameSaysSo) {
    const struct {
        int32_t deviceY, originY, height;
        bool yInvert;
        int32_t row;
    } cases[] = {
        {200, 200, 150, false, 0}, {349, 200, 150, false, 149}, {200, 200, 150, true, 149},
        {349, 200, 150, true, 0},  {250, 200, 150, true, 99},   {199, 200, 150, false, -1},
        {350, 200, 150, true, -1}, {-3, -4, 2, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.deviceY << " from " << c.originY << (c.yInvert ? " inverted" : ""));
        EXPECT_EQ(captured_row(c.deviceY, c.originY, c.height, c.yInvert), c.row);
    }
}

}  // namespace
}  // namespace kit::wayland
