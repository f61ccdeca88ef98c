// The screen as the Wayland display reads it through screen capture on a headless sway: a
// client's patch of one colour exact to the pixel and in its place, at 1x and at 2x (device
// pixels), with the kit's rules for areas past the screen's edge, and across two outputs.
#include <cstring>

#include "kit/graphics/bitmap.h"
#include "tests/e2e/wayland/wayland_e2e.h"

namespace e2e {
namespace {

constexpr uint32_t kPatch = 0x1a2b3c;

uint32_t Pixel(const BBitmap& bitmap, int x, int y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(bitmap.Bits()) + size_t(y) * bitmap.BytesPerRow());
    return row[x];
}

// Reads `area` (device pixels) into a bitmap one pixel larger each way, whose extra row and
// column must stay as they were.
struct Read {
    status_t status;
    std::unique_ptr<BBitmap> bitmap;
};

Read ReadArea(kit::Display& display, BRect area) {
    auto bitmap =
        std::make_unique<BBitmap>(BRect(0, 0, area.Width() + 1, area.Height() + 1), B_RGB32);
    std::memset(bitmap->Bits(), 0x5a, size_t(bitmap->BitsLength()));
    const status_t status = display.ReadScreen(area, bitmap.get());
    return {status, std::move(bitmap)};
}

// Checks the patch at device pixels `patch` within a read of `area` around it, and that the
// bitmap beyond the area is untouched. The pixels around the patch are the desktop's: anything
// but the patch's colour.
void ExpectPatch(const Read& read, BRect area, BRect patch) {
    ASSERT_EQ(read.status, B_OK);
    const BBitmap& bitmap = *read.bitmap;
    int wrong = 0;
    for (int y = 0; y <= int(area.Height()) + 1; ++y)
        for (int x = 0; x <= int(area.Width()) + 1; ++x) {
            const uint32_t pixel = Pixel(bitmap, x, y);
            const BPoint screen(area.left + x, area.top + y);
            if (x > int(area.Width()) || y > int(area.Height())) {
                if (pixel != 0x5a5a5a5a && ++wrong < 5)
                    ADD_FAILURE() << "beyond the area at " << x << "," << y;
            } else if (patch.Contains(screen)) {
                if (pixel != (0xff000000u | kPatch) && ++wrong < 5)
                    ADD_FAILURE() << std::hex << "patch pixel " << std::dec << screen.x << ","
                                  << screen.y << " is " << std::hex << pixel;
            } else if ((pixel & 0xffffff) == kPatch || (pixel >> 24) != 0xff) {
                if (++wrong < 5)
                    ADD_FAILURE() << "desktop pixel " << screen.x << "," << screen.y << " is "
                                  << std::hex << pixel;
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST(WaylandScreen, APatchReadsExactlyInItsPlaceAt1x) {
    E2E_START_WAYLAND(session);
    auto patch = ShowPatch(*session, "1a2b3c", 300, 200, 200, 150);
    ASSERT_TRUE(patch);
    // The cursor, drawn by the compositor into the output, stays out of the area.
    ASSERT_TRUE(session->MovePointer(1200, 750));
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    const BRect area(290, 190, 509, 359), where(300, 200, 499, 349);
    // The compositor shows the patch at its next frame, and may show it at its first size
    // before the size it is given: wait until the whole area reads as it should.
    std::string wrong;
    EXPECT_TRUE(WaitFor([&] { return ShowsExactly(*opened.display, area, where, kPatch, &wrong); }))
        << wrong;
    ExpectPatch(ReadArea(*opened.display, area), area, where);
}

TEST(WaylandScreen, APatchReadsExactlyInDevicePixelsAt2x) {
    E2E_START_WAYLAND(session);
    ASSERT_TRUE(session->Swaymsg({"output", "HEADLESS-1", "scale", "2"}));
    auto patch = ShowPatch(*session, "1a2b3c", 100, 60, 100, 75, 2);
    ASSERT_TRUE(patch);
    ASSERT_TRUE(session->MovePointer(600, 380));
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    ASSERT_EQ(opened.display->Scale().pixels, 2);
    // Logical (100, 60) to (199, 134) is device (200, 120) to (399, 269). The area starts on an
    // odd device pixel, inside a logical one.
    const BRect area(191, 111, 408, 278), where(200, 120, 399, 269);
    std::string wrong;
    EXPECT_TRUE(WaitFor([&] { return ShowsExactly(*opened.display, area, where, kPatch, &wrong); }))
        << wrong;
    ExpectPatch(ReadArea(*opened.display, area), area, where);
}

TEST(WaylandScreen, PixelsPastTheScreenAreBlackAndTwoOutputsReadAsOne) {
    E2E_START_WAYLAND(session, .config = {"output HEADLESS-2 resolution 800x600 position 1280 0"});
    ASSERT_TRUE(session->Swaymsg({"create_output"}));
    // A patch across the outputs' border: sway shows it on both.
    auto patch = ShowPatch(*session, "1a2b3c", 1200, 100, 160, 100);
    ASSERT_TRUE(patch);
    ASSERT_TRUE(session->MovePointer(100, 700));
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    ASSERT_TRUE(WaitFor([&] { return opened.display->MonitorFrames().size() == 2; }));
    const BRect area(1190, 90, 1369, 209), where(1200, 100, 1359, 199);
    std::string wrong;
    EXPECT_TRUE(WaitFor([&] { return ShowsExactly(*opened.display, area, where, kPatch, &wrong); }))
        << wrong;
    ExpectPatch(ReadArea(*opened.display, area), area, where);

    // Below the second output (600 high) no output shows the screen: black there, the second
    // output's own pixels above.
    Read below = ReadArea(*opened.display, BRect(1500, 590, 1509, 609));
    ASSERT_EQ(below.status, B_OK);
    for (int y = 0; y < 20; ++y) {
        const uint32_t pixel = Pixel(*below.bitmap, 5, y);
        if (y >= 10) {
            EXPECT_EQ(pixel, 0xff000000u) << "row " << y;
        }
        EXPECT_EQ(pixel >> 24, 0xffu);
    }
    // Past the screen's left and top edges: black, the rest read.
    Read corner = ReadArea(*opened.display, BRect(-5, -5, 4, 4));
    ASSERT_EQ(corner.status, B_OK);
    EXPECT_EQ(Pixel(*corner.bitmap, 0, 0), 0xff000000u);
    EXPECT_EQ(Pixel(*corner.bitmap, 4, 9), 0xff000000u);
    EXPECT_EQ(Pixel(*corner.bitmap, 10, 10), 0x5a5a5a5au);
}

TEST(WaylandScreen, BadBitmapsAndAreasAreRefused) {
    E2E_START_WAYLAND(session);
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32);
    BBitmap gray(BRect(0, 0, 9, 9), B_GRAY8);
    EXPECT_EQ(opened.display->ReadScreen(BRect(0, 0, 9, 9), nullptr), B_BAD_VALUE);
    EXPECT_EQ(opened.display->ReadScreen(BRect(5, 5, 0, 0), &bitmap), B_BAD_VALUE);
    EXPECT_EQ(opened.display->ReadScreen(BRect(0, 0, 9, 9), &gray), B_BAD_VALUE);
}

}  // namespace
}  // namespace e2e
