// The Wayland display's windows on a headless sway: a titled window is an xdg_toplevel that
// shows the kit's pixels exactly, at 1x and in device pixels at 2x, hears the virtual pointer's
// presses in its own coordinates, learns its activation, the compositor's sizes and close
// requests, and goes from the screen when hidden.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/interface_defs.h"
#include "tests/e2e/harness/wayland_keyboard.h"
#include "tests/e2e/wayland/wayland_e2e.h"

namespace e2e {
namespace {

constexpr uint32_t kColor = 0x1a2b3c;

// sway floats the tests' windows (named by the program's app id) at (400, 300).
std::vector<std::string> PlacedWindows() {
    const std::string app = program_invocation_short_name;
    return {"for_window [app_id=\"" + app + "\"] floating enable, move absolute position 400 300"};
}

// Floats the tests' window at (400, 300) with a size of `width` x `height`.
bool Place(WaylandSession& session, int width, int height) {
    return session.Swaymsg({"[app_id=\"" + std::string(program_invocation_short_name) +
                            "\"] floating enable, resize set " + std::to_string(width) + " " +
                            std::to_string(height) + ", move absolute position 400 300"});
}

// The events a window received, for the test to wait on.
class Inbox final : public kit::WindowEventPort::Receiver {
public:
    void DisplayEvent(BMessage* event) override {
        std::lock_guard<std::mutex> lock(fLock);
        fEvents.emplace_back(event);
    }
    // The first event of kind `what` after the `*from`th that `matches`, moving `*from` past it.
    template <typename Matches>
    bool Find(uint32 what, Matches matches, size_t* from, BMessage* found = nullptr) {
        std::lock_guard<std::mutex> lock(fLock);
        for (size_t i = *from; i < fEvents.size(); ++i)
            if (fEvents[i]->what == what && matches(*fEvents[i])) {
                if (found) *found = *fEvents[i];
                *from = i + 1;
                return true;
            }
        return false;
    }
    template <typename Matches>
    bool WaitFor(uint32 what, Matches matches, size_t* from, BMessage* found = nullptr) {
        return e2e::WaitFor([&] { return Find(what, matches, from, found); });
    }
    bool WaitFor(uint32 what, size_t* from, BMessage* found = nullptr) {
        return WaitFor(
            what, [](const BMessage&) { return true; }, from, found);
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(fLock);
        return fEvents.size();
    }

private:
    std::mutex fLock;
    std::vector<std::unique_ptr<BMessage>> fEvents;
};

struct Window {
    Inbox inbox;
    std::shared_ptr<kit::WindowEventPort> port = std::make_shared<kit::WindowEventPort>(&inbox);
    std::unique_ptr<kit::NativeWindow> native;
    ~Window() {
        port->Close();
        native.reset();
    }
};

// Paints the whole window, `width` x `height` logical pixels at `scale`, in `color`.
void Paint(kit::NativeWindow& window, int width, int height, int scale, uint32_t color) {
    BBitmap buffer(BRect(0, 0, width * scale - 1, height * scale - 1), B_RGB32);
    for (int y = 0; y < buffer.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(buffer.Bits()) +
                                                size_t(y) * buffer.BytesPerRow());
        for (int x = 0; x < buffer.Width(); ++x) row[x] = 0xff000000u | color;
    }
    window.Present(buffer, BRect(0, 0, width - 1, height - 1));
}

std::unique_ptr<kit::NativeWindow> MakeWindow(kit::Display& display, Window& window,
                                              const char* title, float width, float height) {
    kit::NativeWindowParams params;
    // The kit's frame at (100, 100): the compositor places the window elsewhere, unasked.
    params.frame = BRect(100, 100, 100 + width - 1, 100 + height - 1);
    params.title = title;
    params.port = window.port;
    return display.CreateWindow(params);
}

TEST(WaylandWindow, ATitledWindowShowsItsPixelsAndHearsThePointerWhereItIs) {
    E2E_START_WAYLAND(session, .config = PlacedWindows());
    ASSERT_TRUE(session->MovePointer(1200, 750));
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    Window window;
    window.native = MakeWindow(*opened.display, window, "Kit window", 200, 150);
    ASSERT_TRUE(window.native);
    window.native->Show();
    Paint(*window.native, 200, 150, 1, kColor);

    // The compositor titles the toplevel and focuses it.
    ASSERT_TRUE(WaitFor([&] {
        std::string tree;
        return session->Swaymsg({"-t", "get_tree"}, &tree) &&
               tree.find("\"name\": \"Kit window\"") != std::string::npos;
    }));
    size_t seen = 0;
    ASSERT_TRUE(window.inbox.WaitFor(
        B_WINDOW_ACTIVATED, [](const BMessage& m) { return m.GetBool("active", false); }, &seen));

    std::string wrong;
    const BRect area(390, 290, 609, 459), inner(400, 300, 599, 449);
    EXPECT_TRUE(WaitFor([&] { return ShowsExactly(*opened.display, area, inner, kColor, &wrong); }))
        << wrong;

    // A press and a release of each button at screen (450, 340): window point (50, 40), and
    // (150, 140) on the kit's screen, where the kit believes the window stands.
    ASSERT_TRUE(session->MovePointer(450, 340));
    seen = 0;
    BMessage event;
    ASSERT_TRUE(window.inbox.WaitFor(B_MOUSE_MOVED, &seen, &event));
    ASSERT_TRUE(session->Click(0x110));
    ASSERT_TRUE(window.inbox.WaitFor(B_MOUSE_DOWN, &seen, &event));
    BPoint where;
    ASSERT_EQ(event.FindPoint(kit::event_field::kWhere, &where), B_OK);
    EXPECT_EQ(where, BPoint(50, 40));
    ASSERT_EQ(event.FindPoint(kit::event_field::kScreenWhere, &where), B_OK);
    EXPECT_EQ(where, BPoint(150, 140));
    EXPECT_EQ(event.GetInt32(kit::event_field::kButtons, 0), int32(B_PRIMARY_MOUSE_BUTTON));
    EXPECT_EQ(event.GetInt32(kit::event_field::kClicks, 0), 1);
    EXPECT_GT(event.GetInt64(kit::event_field::kWhen, 0), 0);
    ASSERT_TRUE(window.inbox.WaitFor(B_MOUSE_UP, &seen, &event));
    EXPECT_EQ(event.GetInt32(kit::event_field::kButtons, -1), 0);
    EXPECT_EQ(opened.display->PointerPosition(), BPoint(150, 140));
    // Again at once: the second click of a double click.
    ASSERT_TRUE(session->Click(0x110));
    ASSERT_TRUE(window.inbox.WaitFor(B_MOUSE_DOWN, &seen, &event));
    EXPECT_EQ(event.GetInt32(kit::event_field::kClicks, 0), 2);
    ASSERT_TRUE(session->MovePointer(599, 449));
    ASSERT_TRUE(session->Click(0x111));
    ASSERT_TRUE(window.inbox.WaitFor(B_MOUSE_DOWN, &seen, &event));
    ASSERT_EQ(event.FindPoint(kit::event_field::kWhere, &where), B_OK);
    EXPECT_EQ(where, BPoint(199, 149));
    EXPECT_EQ(event.GetInt32(kit::event_field::kButtons, 0), int32(B_SECONDARY_MOUSE_BUTTON));
    EXPECT_EQ(event.GetInt32(kit::event_field::kClicks, 0), 1);

    // Keys typed on the harness's keyboard reach the focused window as the kit's keys.
    std::unique_ptr<WaylandKeyboard> keyboard = WaylandKeyboard::Connect(session->socket(), &why);
    ASSERT_TRUE(keyboard) << why;
    // The seat gains a keyboard with the harness's device, which the display then asks for:
    // keys sent before that reach nobody. Typed until the first one arrives.
    ASSERT_TRUE(WaitFor([&] {
        size_t from = window.inbox.Count();
        if (!keyboard->Type(30)) return false;
        return WaitFor(
            [&] {
                return window.inbox.Find(
                    B_KEY_UP, [](const BMessage&) { return true; }, &from);
            },
            300ms);
    }));
    seen = window.inbox.Count();
    const struct {
        unsigned key;
        bool shift;
        std::string bytes;
        uint32 modifiers;
    } keys[] = {{30, false, "a", 0},
                {30, true, "A", B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
                {28, false, std::string(1, char(B_ENTER)), 0}};
    for (const auto& k : keys) {
        ASSERT_TRUE(keyboard->Type(k.key, k.shift));
        for (uint32 what : {uint32(B_KEY_DOWN), uint32(B_KEY_UP)}) {
            ASSERT_TRUE(window.inbox.WaitFor(what, &seen, &event)) << k.bytes;
            const char* bytes = nullptr;
            ASSERT_EQ(event.FindString(kit::event_field::kBytes, &bytes), B_OK);
            EXPECT_EQ(std::string(bytes), k.bytes);
            EXPECT_EQ(event.GetInt32(kit::event_field::kKey, 0), int32(k.key + 8));
            EXPECT_EQ(uint32(event.GetInt32(kit::event_field::kModifiers, -1)), k.modifiers)
                << k.bytes;
        }
    }
    EXPECT_EQ(opened.display->Modifiers(), 0u);

    // The compositor's size is the window's, reported; the kit paints it.
    ASSERT_TRUE(Place(*session, 300, 200));
    ASSERT_TRUE(window.inbox.WaitFor(
        B_WINDOW_RESIZED,
        [](const BMessage& m) {
            return m.GetFloat("width", 0) == 299 && m.GetFloat("height", 0) == 199;
        },
        &seen));
    Paint(*window.native, 300, 200, 1, kColor);
    ASSERT_TRUE(session->MovePointer(1200, 750));  // the cursor out of the pixels read
    EXPECT_TRUE(WaitFor([&] {
        return ShowsExactly(*opened.display, BRect(390, 290, 709, 509), BRect(400, 300, 699, 499),
                            kColor, &wrong);
    })) << wrong;

    // Closing it from the compositor asks the kit.
    ASSERT_TRUE(
        session->Swaymsg({"[app_id=\"" + std::string(program_invocation_short_name) + "\"] kill"}));
    ASSERT_TRUE(window.inbox.WaitFor(
        B_QUIT_REQUESTED,
        [](const BMessage& m) { return m.GetBool(kit::event_field::kCloseRequest, false); },
        &seen));
}

TEST(WaylandWindow, AHiddenWindowLeavesTheScreenAndComesBackShown) {
    E2E_START_WAYLAND(session, .config = PlacedWindows());
    ASSERT_TRUE(session->MovePointer(1200, 750));
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    Window window;
    window.native = MakeWindow(*opened.display, window, "Kit window", 120, 80);
    ASSERT_TRUE(window.native);
    // Painted before it is shown: the pixels wait for the compositor's configure.
    Paint(*window.native, 120, 80, 1, kColor);
    window.native->Show();
    std::string wrong;
    const BRect area(395, 295, 524, 384), inner(400, 300, 519, 379);
    ASSERT_TRUE(WaitFor([&] { return ShowsExactly(*opened.display, area, inner, kColor, &wrong); }))
        << wrong;
    window.native->Hide();
    EXPECT_TRUE(WaitFor([&] {
        return ShowsExactly(*opened.display, area, BRect(0, 0, -1, -1), kColor, &wrong);
    })) << wrong;
    // Mapped again, the toplevel is a new window to sway, which tiles it (its rules for new
    // windows ran once): placed again, at the kit's size, it shows the kit's pixels.
    window.native->Show();
    EXPECT_TRUE(WaitFor([&] {
        if (!Place(*session, 120, 80)) return false;
        Paint(*window.native, 120, 80, 1, kColor);
        return ShowsExactly(*opened.display, area, inner, kColor, &wrong);
    })) << wrong;
    // Many frames in a row, each a new colour: the last one shows, whatever the compositor held.
    for (uint32_t step = 1; step <= 40; ++step) Paint(*window.native, 120, 80, 1, kColor + step);
    EXPECT_TRUE(WaitFor([&] {
        return ShowsExactly(*opened.display, area, inner, kColor + 40, &wrong);
    })) << wrong;

    // Two presents of one square each, from one back buffer: the buffer the second goes into
    // last held the frame before the first, so it must take the first square too.
    BBitmap buffer(BRect(0, 0, 119, 79), B_RGB32);
    auto fill = [&](BRect square, uint32_t color) {
        for (int y = int(square.top); y <= int(square.bottom); ++y)
            for (int x = int(square.left); x <= int(square.right); ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(buffer.Bits()) +
                                            size_t(y) * buffer.BytesPerRow())[x] =
                    0xff000000u | color;
    };
    const BRect first(10, 10, 19, 19), second(60, 40, 69, 49);
    fill(buffer.Bounds(), kColor + 40);
    fill(first, 0x102030);
    window.native->Present(buffer, first);
    fill(second, 0x405060);
    window.native->Present(buffer, second);
    const auto offset = [](BRect r) { return r.OffsetByCopy(400, 300); };
    EXPECT_TRUE(WaitFor([&] {
        return ShowsExactly(*opened.display, area, offset(first), 0x102030, &wrong) &&
               ShowsExactly(*opened.display, area, offset(second), 0x405060, &wrong);
    })) << wrong;
}

TEST(WaylandWindow, At2xTheWindowShowsEveryDevicePixel) {
    E2E_START_WAYLAND(session, .config = PlacedWindows());
    ASSERT_TRUE(session->Swaymsg({"output", "HEADLESS-1", "scale", "2"}));
    ASSERT_TRUE(session->MovePointer(600, 380));
    std::string why;
    OpenedDisplay opened = OpenDisplay(*session, &why);
    ASSERT_TRUE(opened.display) << why;
    ASSERT_EQ(opened.display->Scale().pixels, 2);
    Window window;
    window.native = MakeWindow(*opened.display, window, "Kit window", 100, 60);
    ASSERT_TRUE(window.native);
    window.native->Show();
    // A window of two colours: its left half one, the right half the other, so that a buffer
    // shown at the wrong scale shows the wrong pixels.
    BBitmap buffer(BRect(0, 0, 199, 119), B_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(buffer.Bits()) +
                                        size_t(y) * buffer.BytesPerRow())[x] =
                0xff000000u | (x < 101 ? kColor : 0x405060);
    window.native->Present(buffer, BRect(0, 0, 99, 59));
    // Logical (400, 300) is device (800, 600); the window is 200 x 120 device pixels.
    std::string wrong;
    EXPECT_TRUE(WaitFor([&] {
        return ShowsExactly(*opened.display, BRect(790, 590, 1009, 729), BRect(800, 600, 900, 719),
                            kColor, &wrong) &&
               ShowsExactly(*opened.display, BRect(790, 590, 1009, 729), BRect(901, 600, 999, 719),
                            0x405060, &wrong);
    })) << wrong;
}

}  // namespace
}  // namespace e2e
