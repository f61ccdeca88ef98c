// The desktop's scale from its settings: which setting wins, how Xft.dpi reads, how a
// fractional scale rounds for windows while text keeps it exactly, and what reads as no scale.
#include "kit/graphics/device_scale.h"

#include <gtest/gtest.h>

using kit::DeviceScale;
using kit::kPixelLimit;
using kit::ScaleSetting;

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
        {nullptr, nullptr, "Xft.dpix:\t192\n", 1, 1.0f},  // another resource
        {nullptr, nullptr, "*Xft.dpi:\t192\n", 1, 1.0f},  // not the name desktops write
        {nullptr, nullptr, "Xft.dpi:\t192\r\n", 2, 2.0f},
        {nullptr, "2", "Xft.dpi:\t96\n", 2, 2.0f},  // GDK_SCALE before Xft.dpi
        {nullptr, "1", "Xft.dpi:\t192\n", 1, 1.0f},
        {nullptr, "1.5", nullptr, 1, 1.0f},     // GDK_SCALE is whole
        {"2", "1", "Xft.dpi:\t96\n", 2, 2.0f},  // the program's own first
        {"", "2", nullptr, 2, 2.0f},            // empty is unset
        {" \t", nullptr, "Xft.dpi:\t192\n", 2, 2.0f},
        {"1.5", nullptr, nullptr, 2, 1.5f},
        {"1.25", nullptr, nullptr, 1, 1.25f},
        {"1.49", nullptr, nullptr, 1, 1.49f},
        {"2.5", nullptr, nullptr, 3, 2.5f},
        {".5", nullptr, nullptr, 1, 1.0f},
        {"2 ", nullptr, nullptr, 2, 2.0f},
        {"100", nullptr, nullptr, DeviceScale::kMaxPixels, float(DeviceScale::kMaxPixels)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.own ? c.own : "-") << " / " << (c.gdk ? c.gdk : "-")
                                        << " / " << (c.resources ? c.resources : "-"));
        const ScaleSetting setting = DeviceScale::FromSettings(c.own, c.gdk, c.resources);
        EXPECT_TRUE(setting.readable);
        EXPECT_EQ(setting.scale.pixels, c.pixels);
        EXPECT_FLOAT_EQ(setting.scale.text, c.text);
    }
}

// A setting that is set decides, even when it reads as no scale: 1x, and the setting named as
// the user wrote it (the next setting is not what the user chose). A number beyond the kit's
// largest scale is a scale, capped.
TEST(DeviceScale, NamesTheSettingThatDecidesAndWhetherItReads) {
    struct Case {
        const char* own;
        const char* gdk;
        const char* resources;
        const char* setting;
        bool readable;
        bool capped;
        int32 pixels;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "", true, false, 1},
        {"2", nullptr, nullptr, "SPYGLINT_SCALE=2", true, false, 2},
        {" 2 ", nullptr, nullptr, "SPYGLINT_SCALE=2", true, false, 2},
        {"100", nullptr, nullptr, "SPYGLINT_SCALE=100", true, true, 8},
        {"1000000000", nullptr, nullptr, "SPYGLINT_SCALE=1000000000", true, true, 8},
        {"8", nullptr, nullptr, "SPYGLINT_SCALE=8", true, false, 8},
        {"8.4", nullptr, nullptr, "SPYGLINT_SCALE=8.4", true, true, 8},
        {"garbage", "2", "Xft.dpi:\t192\n", "SPYGLINT_SCALE=garbage", false, false, 1},
        {"-2", nullptr, "Xft.dpi:\t192\n", "SPYGLINT_SCALE=-2", false, false, 1},
        {"+2", nullptr, nullptr, "SPYGLINT_SCALE=+2", false, false, 1},
        {"0", nullptr, nullptr, "SPYGLINT_SCALE=0", false, false, 1},
        {"0.0", nullptr, nullptr, "SPYGLINT_SCALE=0.0", false, false, 1},
        {"nan", nullptr, nullptr, "SPYGLINT_SCALE=nan", false, false, 1},
        {"inf", nullptr, nullptr, "SPYGLINT_SCALE=inf", false, false, 1},
        {"1e9", nullptr, nullptr, "SPYGLINT_SCALE=1e9", false, false, 1},
        {"0x2", nullptr, nullptr, "SPYGLINT_SCALE=0x2", false, false, 1},
        {"2x", nullptr, nullptr, "SPYGLINT_SCALE=2x", false, false, 1},
        {"1.2.3", nullptr, nullptr, "SPYGLINT_SCALE=1.2.3", false, false, 1},
        {".", nullptr, nullptr, "SPYGLINT_SCALE=.", false, false, 1},
        {"2\x1b[31m", nullptr, nullptr, "SPYGLINT_SCALE=2?[31m", false, false, 1},
        {"1234567890123456789012345678901234567890", nullptr, nullptr,
         "SPYGLINT_SCALE=1234567890123456789012345...", true, true, 8},
        {nullptr, "99", nullptr, "GDK_SCALE=99", true, true, 8},
        {nullptr, "x", "Xft.dpi:\t192\n", "GDK_SCALE=x", false, false, 1},
        {nullptr, "0", nullptr, "GDK_SCALE=0", false, false, 1},
        {nullptr, "0.5", nullptr, "GDK_SCALE=0.5", false, false, 1},
        {nullptr, nullptr, "Xft.dpi:\t192\n", "Xft.dpi: 192", true, false, 2},
        {nullptr, nullptr, "Xft.dpi:\t100000\n", "Xft.dpi: 100000", true, true, 8},
        {nullptr, nullptr, "Xft.dpi:\tlots\n", "Xft.dpi: lots", false, false, 1},
        {nullptr, nullptr, "Xft.dpi:\t0\n", "Xft.dpi: 0", false, false, 1},
        {nullptr, nullptr, "Xft.dpi:\n", "Xft.dpi: ", false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.own ? c.own : "-") << " / " << (c.gdk ? c.gdk : "-")
                                        << " / " << (c.resources ? c.resources : "-"));
        const ScaleSetting setting = DeviceScale::FromSettings(c.own, c.gdk, c.resources);
        EXPECT_EQ(setting.setting, c.setting);
        EXPECT_EQ(setting.readable, c.readable);
        EXPECT_EQ(setting.capped, c.capped);
        EXPECT_EQ(setting.scale.pixels, c.pixels);
        if (!c.readable) {
            EXPECT_TRUE(setting.scale.IsIdentity());
        }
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
