// The desktop's scale from its settings: which setting wins, how Xft.dpi reads, and how a
// fractional scale rounds for windows while text keeps it exactly.
#include "kit/graphics/device_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceScale, FromTheDesktopsSettings) {
    struct Case {
        const char* own;
        const char* gdk;
        const char* resources;
        int32 pixels;
        float text;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 1, 1.0f},
        {nullptr, nullptr, "", 1, 1.0f},
        {nullptr, nullptr, "Xft.dpi:\t96\n", 1, 1.0f},
        {nullptr, nullptr, "Xft.dpi:\t192\n", 2, 2.0f},
        {nullptr, nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 2, 1.5f},
        {nullptr, nullptr, "Xft.dpi:\t120\n", 1, 1.25f},
        {nullptr, nullptr, "Xft.dpi: 288", 3, 3.0f},
        {nullptr, nullptr, "Xft.dpi:\t72\n", 1, 1.0f},    // below 1x: 1x
        {nullptr, nullptr, "Xft.dpi:\tlots\n", 1, 1.0f},  // no number
        {nullptr, nullptr, "Xft.dpix:\t192\n", 1, 1.0f},  // another resource
        {nullptr, nullptr, "*Xft.dpi:\t192\n", 1, 1.0f},  // not the name desktops write
        {nullptr, nullptr, "Xft.dpi:\t192\r\n", 2, 2.0f},
        {nullptr, "2", "Xft.dpi:\t96\n", 2, 2.0f},  // GDK_SCALE before Xft.dpi
        {nullptr, "1", "Xft.dpi:\t192\n", 1, 1.0f},
        {nullptr, "1.5", nullptr, 1, 1.0f},          // GDK_SCALE is whole
        {nullptr, "x", "Xft.dpi:\t192\n", 2, 2.0f},  // unreadable: the next one
        {"2", "1", "Xft.dpi:\t96\n", 2, 2.0f},       // the program's own first
        {"1.5", nullptr, nullptr, 2, 1.5f},
        {"1.25", nullptr, nullptr, 1, 1.25f},
        {"1.49", nullptr, nullptr, 1, 1.49f},
        {"2.5", nullptr, nullptr, 3, 2.5f},
        {"100", nullptr, nullptr, DeviceScale::kMaxPixels, float(DeviceScale::kMaxPixels)},
        {"-2", nullptr, "Xft.dpi:\t192\n", 2, 2.0f},
        {"nan", nullptr, nullptr, 1, 1.0f},
        {"2 ", nullptr, nullptr, 2, 2.0f},
        {"2x", nullptr, nullptr, 1, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.own ? c.own : "-") << " / " << (c.gdk ? c.gdk : "-")
                                        << " / " << (c.resources ? c.resources : "-"));
        DeviceScale scale = DeviceScale::FromSettings(c.own, c.gdk, c.resources);
        EXPECT_EQ(scale.pixels, c.pixels);
        EXPECT_FLOAT_EQ(scale.text, c.text);
    }
}

TEST(DeviceScale, MapsPixelBlocksBothWays) {
    const DeviceScale two{2, 2.0f};
    EXPECT_EQ(two.ToDevice({0, 0, 0, 0}), (clipping_rect{0, 0, 1, 1}));
    EXPECT_EQ(two.ToDevice({3, -2, 5, 4}), (clipping_rect{6, -4, 11, 9}));
    EXPECT_FALSE(two.ToDevice({0, 0, -1, -1}).IsValid());
    EXPECT_EQ(two.ToLogical(7), 3);
    EXPECT_EQ(two.ToLogical(-1), -1);
    EXPECT_EQ(two.ToLogical(-2), -1);
    EXPECT_EQ(two.ToLogical(-3), -2);
    EXPECT_EQ(two.ToLogical(clipping_rect{6, -4, 11, 9}), (clipping_rect{3, -2, 5, 4}));
    // Far-off pixels stay within the pixel limit.
    const DeviceScale eight{8, 8.0f};
    EXPECT_EQ(eight.ToDevice(clipping_rect{0, 0, kPixelLimit, kPixelLimit}).right, kPixelLimit);
    const DeviceScale one;
    EXPECT_EQ(one.ToDevice({3, 4, 5, 6}), (clipping_rect{3, 4, 5, 6}));
}

}  // namespace
