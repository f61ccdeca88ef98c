// The screen as the kit reads it from a real server: the root window's pixels through shared
// memory and through plain GetImage, at 24 and 16 bits, without the cursor, with the kit's rules
// for areas that reach past the screen; a read of the same place again shows whatever changed
// there since; and a screenshot shows what the kit's windows drew.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit/display/x11/x11_connection.h"
#include "kit/display/x11/x11_display.h"
#include "kit/display/x11/x11_screen_reader.h"
#include "kit/graphics/bitmap.h"
#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

struct ReadCase {
    int depth;
    bool shm;
};

class X11Screen : public testing::TestWithParam<ReadCase> {};

uint32_t Pixel(const BBitmap& bitmap, int x, int y) {
    rgb_color c = bitmap.PixelAt(x, y);
    return (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
}

TEST_P(X11Screen, ReadsTheRootWindowWithTheKitsRulesForTheScreenEdge) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false, .width = 640,
                      .height = 480, .depth = GetParam().depth);
    // Colours every depth holds exactly (16 bits keeps 5 and 6 bits a channel).
    ASSERT_NE(session->probe().ShowColouredWindow(0, 0, 640, 480, 0x000000), 0u);
    ASSERT_NE(session->probe().ShowColouredWindow(600, 440, 40, 40, 0xff0000), 0u);
    ASSERT_NE(session->probe().ShowColouredWindow(610, 450, 10, 10, 0xffffff), 0u);

    std::string why;
    auto connection = kit::x11::X11Connection::Open(session->display().c_str(), &why);
    ASSERT_TRUE(connection) << why;
    kit::x11::ScreenReader reader(*connection, GetParam().shm);

    // The pointer rests inside the area read: its image must not be in the picture.
    ASSERT_TRUE(session->MovePointer(633, 473));

    // 12 x 12 pixels from (630, 470): 10 x 10 of them on the screen, the rest past its corner.
    // The bitmap is larger than the area; what lies beyond the area must stay as it was.
    BBitmap bitmap(BRect(0, 0, 15, 15), B_RGB32);
    ASSERT_TRUE(bitmap.IsValid());
    std::memset(bitmap.Bits(), 0x5a, size_t(bitmap.BitsLength()));
    ASSERT_EQ(reader.Read(BRect(630, 470, 641, 481), &bitmap), B_OK);
    EXPECT_EQ(reader.UsesShm(), GetParam().shm);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inArea = x < 12 && y < 12, onScreen = x < 10 && y < 10;
            // Beyond the area: untouched; off the screen: black.
            const uint32_t expected = !inArea ? 0x5a5a5a : onScreen ? 0xff0000 : 0x000000;
            ASSERT_EQ(Pixel(bitmap, x, y), expected) << "at " << x << ", " << y;
            if (inArea) {
                ASSERT_EQ(bitmap.PixelAt(x, y).alpha, 255) << x << ", " << y;
            }
        }

    // Fractional edges follow the pixel rule: (609.6, 449.6) names pixel (610, 450).
    BBitmap one(BRect(0, 0, 1, 0), B_RGB32);
    ASSERT_EQ(reader.Read(BRect(608.6f, 449.6f, 609.6f, 449.6f), &one), B_OK);
    EXPECT_EQ(Pixel(one, 0, 0), 0xff0000u);
    EXPECT_EQ(Pixel(one, 1, 0), 0xffffffu);

    // Entirely off the screen: all black; a bad bitmap is refused.
    BBitmap off(BRect(0, 0, 3, 3), B_RGB32);
    ASSERT_EQ(reader.Read(BRect(-20, -20, -17, -17), &off), B_OK);
    EXPECT_EQ(Pixel(off, 3, 3), 0x000000u);
    BBitmap gray(BRect(0, 0, 3, 3), B_GRAY8);
    EXPECT_EQ(reader.Read(BRect(0, 0, 3, 3), &gray), B_BAD_VALUE);
}

INSTANTIATE_TEST_SUITE_P(Depths, X11Screen,
                         testing::Values(ReadCase{24, true}, ReadCase{24, false},
                                         ReadCase{16, true}, ReadCase{16, false}),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             return "depth" + std::to_string(info.param.depth) +
                                    (info.param.shm ? "_shm" : "_getimage");
                         });

// The display answers a read of the area it read last from the pixels it kept, while nothing
// on the screen changed: a window that another program shows there, or draws anew, must show in
// the next reads all the same.
TEST(X11ScreenRead, ReadingThePlaceReadLastShowsWhatChangedThere) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false, .width = 640,
                      .height = 480);
    ASSERT_NE(session->probe().ShowColouredWindow(100, 100, 50, 50, 0x102030), 0u);
    std::string why;
    std::unique_ptr<kit::x11::X11Display> display =
        kit::x11::X11Display::Open(session->display().c_str(), &why);
    ASSERT_TRUE(display) << why;
    BBitmap bitmap(BRect(0, 0, 9, 9), B_RGB32);
    const BRect area(110, 110, 119, 119);
    auto shows = [&](uint32_t rgb) {
        return WaitFor([&] {
            return display->ReadScreen(area, &bitmap) == B_OK && Pixel(bitmap, 0, 0) == rgb &&
                   Pixel(bitmap, 9, 9) == rgb;
        });
    };
    ASSERT_TRUE(shows(0x102030));
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(display->ReadScreen(area, &bitmap), B_OK);
        EXPECT_EQ(Pixel(bitmap, 5, 5), 0x102030u);
    }
    for (const uint32_t rgb : {0xa0b0c0u, 0x405060u}) {
        ASSERT_NE(session->probe().ShowColouredWindow(105, 105, 30, 30, rgb), 0u);
        EXPECT_TRUE(shows(rgb));
    }
}

// A window that follows the pointer reads the same shape around it at every pointer event; the
// reader reads that shape ahead with the next pointer query. A read inside it gets the pixels
// as they were when the pointer got there (another program's drawing since shows only in the
// next pointer frame's reads), exactly what the server gives; the program's own drawing, the
// next pointer event, or a read outside it make the read ask the server again.
class X11ScreenReadAhead : public testing::TestWithParam<int> {};

TEST_P(X11ScreenReadAhead, AReadInsideItGetsItsPixelsUntilTheProgramDrawsOrThePointerMoves) {
    E2E_START_SESSION(session, .window_manager = WindowManager::kNone, .tray = false, .width = 640,
                      .height = 480, .depth = GetParam());
    ASSERT_NE(session->probe().ShowColouredWindow(0, 0, 640, 480, 0x0000ff), 0u);
    ASSERT_NE(session->probe().ShowColouredWindow(212, 197, 3, 5, 0xffffff), 0u);
    std::string why;
    auto connection = kit::x11::X11Connection::Open(session->display().c_str(), &why);
    ASSERT_TRUE(connection) << why;
    kit::x11::ScreenReader reader(*connection);
    BBitmap bitmap(BRect(0, 0, 19, 19), B_RGB32), server(BRect(0, 0, 19, 19), B_RGB32);
    auto same = [&] { return std::memcmp(bitmap.Bits(), server.Bits(), bitmap.BitsLength()) == 0; };
    // A 20 by 20 read around a pointer at (200, 200) teaches the shape; nothing is read ahead
    // before one was seen.
    EXPECT_FALSE(reader.SendReadAhead(210, 200, 4));
    reader.NotePointerSent(200, 200);
    ASSERT_EQ(reader.Read(BRect(190, 190, 209, 209), &bitmap), B_OK);

    // The pointer query guessed (210, 200) and found (212, 201): within the margin.
    auto read_ahead = [&] {
        ASSERT_TRUE(reader.SendReadAhead(210, 200, 4));
        reader.TakeReadAhead();
        reader.NotePointerSent(212, 201);
    };
    read_ahead();
    const BRect around(202, 191, 221, 210);
    const uint64_t asked = reader.ServerReads();
    ASSERT_EQ(reader.Read(around, &bitmap), B_OK);
    EXPECT_EQ(reader.ServerReads(), asked);
    EXPECT_EQ(Pixel(bitmap, 10, 6), 0xffffffu);
    EXPECT_EQ(Pixel(bitmap, 0, 0), 0x0000ffu);

    // Another program draws there: the read-ahead keeps the pixels of the pointer's time.
    ASSERT_NE(session->probe().ShowColouredWindow(202, 191, 20, 20, 0xff0000), 0u);
    ASSERT_EQ(reader.Read(BRect(203, 191, 222, 210), &bitmap), B_OK);
    EXPECT_EQ(Pixel(bitmap, 9, 6), 0xffffffu);
    EXPECT_EQ(reader.ServerReads(), asked);

    // The program's own drawing since, a read reaching past the read-ahead, and the next pointer
    // event without one each ask the server, which shows the new window.
    const std::vector<std::pair<const char*, std::function<void()>>> spent = {
        {"own drawing", [&] { reader.NoteOwnDrawing(); }},
        {"outside", [] {}},
        {"next pointer event", [&] { reader.NotePointerSent(213, 201); }},
    };
    for (const auto& [what, spend] : spent) {
        SCOPED_TRACE(what);
        read_ahead();
        spend();
        const BRect area = std::string(what) == "outside" ? BRect(192, 191, 211, 210) : around;
        const uint64_t before = reader.ServerReads();
        ASSERT_EQ(reader.Read(area, &bitmap), B_OK);
        EXPECT_EQ(reader.ServerReads(), before + 1);
        EXPECT_EQ(Pixel(bitmap, 19, 19), 0xff0000u);
    }
    // Read ahead with nothing changed since, the pixels are the server's own.
    read_ahead();
    ASSERT_EQ(reader.Read(around, &bitmap), B_OK);
    reader.NoteOwnDrawing();
    ASSERT_EQ(reader.Read(around, &server), B_OK);
    EXPECT_TRUE(same());

    // Once no window follows the pointer the shape is forgotten: nothing is read ahead.
    reader.DropReadAhead();
    reader.NotePointerSent(212, 201);
    EXPECT_FALSE(reader.SendReadAhead(214, 202, 4));
}

// Colours every depth holds exactly; at 16 bits a pixel takes two bytes of the segment's rows.
INSTANTIATE_TEST_SUITE_P(Depths, X11ScreenReadAhead, testing::Values(24, 16),
                         [](const testing::TestParamInfo<int>& info) {
                             return "depth" + std::to_string(info.param);
                         });

TEST(X11ScreenShot, AScreenshotOfTheRootShowsWhatTheKitsWindowsDrew) {
    E2E_START_SESSION(session);
    ProgramUnderTest program(
        *session, {KitProgram(), "--window",
                   "name=Tool,look=noborder,feel=floating-all,frame=200:150:120:80,color=12ab34"});
    ASSERT_TRUE(program.WaitForLine("activated Tool 1")) << program.Output();
    std::optional<RootImage> image;
    const bool drawn = WaitFor([&] {
        image = session->probe().GrabRoot();
        return image && image->At(260, 190) == 0x12ab34;
    });
    // Under ctest beside the build; run by hand, in the temporary folder.
    const char* dir = getenv("SPYGLINT_BINARY_DIR");
    const std::string saved =
        (dir ? std::string(dir) : std::filesystem::temp_directory_path().string()) +
        "/e2e/x11-screenshot.png";
    std::filesystem::create_directories(std::filesystem::path(saved).parent_path());
    // Kept for a person to look at, whatever the outcome.
    ASSERT_TRUE(image && image->WritePng(saved));
    ASSERT_TRUE(drawn) << "the window's colour on the screen; see " << saved << "\n"
                       << session->Run({"xwininfo", "-root", "-tree"}).out << program.Output();
    EXPECT_EQ(image->At(200, 150), 0x12ab34u);
    EXPECT_EQ(image->At(319, 229), 0x12ab34u);
    EXPECT_NE(image->At(199, 149), 0x12ab34u);
}

}  // namespace
}  // namespace e2e
