// The scale a display draws at: the desktop's, lowered to the largest whole one at which the
// room kept for a titled window fits every monitor, with the line that tells the user so.
#include "kit/display/scale_fit.h"

#include <gtest/gtest.h>

using kit::DeviceScale;

namespace {

using kit::choose_scale;
using kit::fitting_scale;
using kit::kTitledWindowRoom;
using kit::WindowRoom;

BRect monitor(int32 left, int32 top, int32 width, int32 height) {
    return BRect(float(left), float(top), float(left + width - 1), float(top + height - 1));
}

DeviceScale whole(int32 pixels) { return DeviceScale{pixels, float(pixels)}; }

TEST(ScaleFit, TheLargestScaleAtWhichTheRoomFitsEveryMonitor) {
    struct Case {
        const char* what;
        DeviceScale asked;
        WindowRoom room;
        std::vector<BRect> monitors;
        DeviceScale want;
    };
    const WindowRoom room = kTitledWindowRoom;
    const Case cases[] = {
        {"a laptop at the largest scale", whole(8), room, {monitor(0, 0, 1280, 800)}, whole(2)},
        {"a scale that fits stays", whole(2), room, {monitor(0, 0, 1280, 800)}, whole(2)},
        {"so does a fractional one",
         DeviceScale{2, 1.5f},
         room,
         {monitor(0, 0, 1280, 800)},
         DeviceScale{2, 1.5f}},
        {"1080p", whole(8), room, {monitor(0, 0, 1920, 1080)}, whole(3)},
        {"1440p", whole(8), room, {monitor(0, 0, 2560, 1440)}, whole(4)},
        {"4K", whole(8), room, {monitor(0, 0, 3840, 2160)}, whole(6)},
        {"8K takes the largest", whole(8), room, {monitor(0, 0, 7680, 4320)}, whole(8)},
        {"VGA-like at 2x", whole(2), room, {monitor(0, 0, 800, 600)}, whole(1)},
        {"nothing fits: 1x", whole(3), room, {monitor(0, 0, 300, 200)}, whole(1)},
        {"1x on a tiny monitor stays",
         DeviceScale(),
         room,
         {monitor(0, 0, 300, 200)},
         DeviceScale()},
        {"text beyond the pixels counts",
         DeviceScale{1, 1.25f},
         room,
         {monitor(0, 0, 400, 400)},
         whole(1)},
        {"a fraction lowered is whole",
         DeviceScale{3, 2.5f},
         room,
         {monitor(0, 0, 1280, 800)},
         whole(2)},
        {"its text first", DeviceScale{2, 2.4f}, room, {monitor(0, 0, 1280, 700)}, whole(2)},
        {"exactly fits", whole(2), WindowRoom{640, 400}, {monitor(0, 0, 1280, 800)}, whole(2)},
        {"one pixel short", whole(2), WindowRoom{641, 400}, {monitor(0, 0, 1280, 800)}, whole(1)},
        {"one pixel short of height",
         whole(2),
         WindowRoom{640, 401},
         {monitor(0, 0, 1280, 800)},
         whole(1)},
        {"the smaller monitor decides",
         whole(4),
         room,
         {monitor(0, 0, 2560, 1440), monitor(2560, 0, 1280, 800)},
         whole(2)},
        {"an invalid frame is no monitor",
         whole(4),
         room,
         {monitor(0, 0, 2560, 1440), BRect()},
         whole(4)},
        {"no monitor: as asked", whole(8), room, {}, whole(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceScale got = fitting_scale(c.asked, c.room, c.monitors);
        EXPECT_EQ(got.pixels, c.want.pixels);
        EXPECT_FLOAT_EQ(got.text, c.want.text);
    }
}

TEST(ScaleFit, OneLineWhereTheScaleIsNotTheOneAsked) {
    struct Case {
        const char* own;
        const char* gdk;
        const char* resources;
        std::vector<BRect> monitors;
        int32 pixels;
        const char* notice;
    };
    const std::vector<BRect> laptop = {monitor(0, 0, 1280, 800)};
    const Case cases[] = {
        {nullptr, nullptr, nullptr, laptop, 1, ""},
        {"2", nullptr, nullptr, laptop, 2, ""},
        {"1", nullptr, nullptr, {monitor(0, 0, 300, 200)}, 1, ""},
        {"garbage", nullptr, nullptr, laptop, 1,
         "SPYGLINT_SCALE=garbage is not a scale; drawing at 1x"},
        {"1e9", nullptr, nullptr, laptop, 1, "SPYGLINT_SCALE=1e9 is not a scale; drawing at 1x"},
        {"100", nullptr, nullptr, laptop, 2,
         "SPYGLINT_SCALE=100 is too large for the 1280x800 monitor; drawing at 2x"},
        {"3", nullptr, nullptr, laptop, 2,
         "SPYGLINT_SCALE=3 is too large for the 1280x800 monitor; drawing at 2x"},
        {"100",
         nullptr,
         nullptr,
         {monitor(0, 0, 7680, 4320)},
         8,
         "SPYGLINT_SCALE=100 is beyond 8x; drawing at 8x"},
        {nullptr,
         "99",
         nullptr,
         {monitor(0, 0, 1920, 1080)},
         3,
         "GDK_SCALE=99 is too large for the 1920x1080 monitor; drawing at 3x"},
        {nullptr,
         nullptr,
         "Xft.dpi:\t100000\n",
         {monitor(0, 0, 2560, 1440)},
         4,
         "Xft.dpi: 100000 is too large for the 2560x1440 monitor; drawing at 4x"},
        {nullptr, nullptr, "Xft.dpi:\t-5\n", laptop, 1,
         "Xft.dpi: -5 is not a scale; drawing at 1x"},
        {"4",
         nullptr,
         nullptr,
         {monitor(0, 0, 2560, 1440), monitor(2560, 0, 1280, 800)},
         2,
         "SPYGLINT_SCALE=4 is too large for the 1280x800 monitor; drawing at 2x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.own ? c.own : "-") << " / " << (c.gdk ? c.gdk : "-")
                                        << " / " << (c.resources ? c.resources : "-"));
        const kit::ScaleChoice choice = choose_scale(
            DeviceScale::FromSettings(c.own, c.gdk, c.resources), kTitledWindowRoom, c.monitors);
        EXPECT_EQ(choice.scale.pixels, c.pixels);
        EXPECT_EQ(choice.notice, c.notice);
    }
}

}  // namespace
