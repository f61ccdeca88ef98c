// What the tool windows' tests share: a stand-in for the tray view that counts the sleep reports,
// a fixture that makes a tool window as the tray view does, and pictures of the screen around a
// tool (saved beside the build by screenshots.h).
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <type_traits>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"
#include "tests/support/screenshots.h"

namespace testing_support {

// The owner a tool reports to: a view (as the tray view is) served by a looper of its own.
class ToolOwner {
public:
    explicit ToolOwner(uint32 reportCode) : fView(new Counter(reportCode)) {
        fLooper = new BLooper("tool owner");
        fLooper->AddHandler(fView.get());
        fLooper->Run();
    }
    ~ToolOwner() {
        fLooper->Lock();
        fLooper->RemoveHandler(fView.get());
        fLooper->Quit();
    }

    BView* View() const { return fView.get(); }
    BLooper* Looper() const { return fLooper; }
    int32 Reports() const { return fView->reports.load(); }
    // Other messages reaching the owner (there should be none).
    int32 Others() const { return fView->others.load(); }

private:
    class Counter : public BView {
    public:
        explicit Counter(uint32 code) : BView(BRect(0, 0, 15, 14), "owner", 0, 0), fCode(code) {}
        void MessageReceived(BMessage* message) override {
            if (message->what == fCode)
                reports++;
            else
                others++;
        }
        std::atomic<int32> reports{0};
        std::atomic<int32> others{0};

    private:
        uint32 fCode;
    };

    std::unique_ptr<Counter> fView;
    BLooper* fLooper;  // quits itself
};

// Makes the tool window as the tray view does (constructed, loop started while hidden, owner
// set) and quits it after the test.
template <class Tool>
class ToolTest : public HeadlessTest {
protected:
    ToolTest(const char* title, uint32 reportCode) : fTitle(title), fOwner(reportCode) {}

    void SetUp() override {
        HeadlessTest::SetUp();
        tool = new Tool();
        tool->Run();
        tool->SetOwner(fOwner.View());
    }
    void TearDown() override {
        tool->Lock();
        tool->Quit();
    }

    void Send(uint32 what) {
        BMessage message(what);
        Send(&message);
    }
    void Send(BMessage* message) { ASSERT_EQ(tool->PostMessage(message), B_OK); }
    // A settings message with its one field, as the settings window sends it.
    template <typename Value>
    void SendSetting(uint32 what, const char* name, Value value) {
        BMessage message(what);
        if constexpr (std::is_same_v<Value, bool>)
            message.AddBool(name, value);
        else if constexpr (std::is_same_v<Value, double>)
            message.AddDouble(name, value);
        else
            message.AddRect(name, value);
        Send(&message);
    }
    void Settle() { ASSERT_TRUE(wait_until_idle({tool, fOwner.Looper()})); }

    // Wakes the tool and waits until the display shows it.
    void Wake() {
        Send(MSG_WAKE_UP);
        ASSERT_TRUE(wait_until_shown(fTitle));
    }

    kit::HeadlessDisplay::WindowInfo Info() {
        kit::HeadlessDisplay::WindowInfo info;
        EXPECT_TRUE(display().FindWindow(fTitle, &info));
        return info;
    }
    bool WindowAt(BPoint leftTop) {
        return wait_for([&] { return Info().frame.LeftTop() == leftTop; }, {tool});
    }
    bool ReportsReach(int32 count) {
        return wait_for([&] { return fOwner.Reports() >= count; }, {tool, fOwner.Looper()});
    }
    int32 Reports() const { return fOwner.Reports(); }

    template <typename Read>
    auto Locked(Read read) {
        return read_locked(tool, read);
    }

    const char* fTitle;
    ToolOwner fOwner;
    Tool* tool = nullptr;
};

// A B_RGB32 picture of `width` by `height` pixels, each the colour colorAt(x, y) gives.
template <typename ColorAt>
std::unique_ptr<BBitmap> make_picture(int32 width, int32 height, ColorAt colorAt) {
    auto picture = std::make_unique<BBitmap>(kit::rect_of({0, 0, width - 1, height - 1}), B_RGB32);
    for (int32 y = 0; y < height; y++) {
        auto* row = reinterpret_cast<uint32*>(static_cast<uint8*>(picture->Bits()) +
                                              size_t(y) * picture->BytesPerRow());
        for (int32 x = 0; x < width; x++) {
            rgb_color c = colorAt(x, y);
            row[x] = 0xff000000u | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
        }
    }
    return picture;
}

// A desktop whose every pixel tells where it stands: red is x mod 256, green y mod 256, and blue
// holds x / 256 (high nibble) and y / 256 (low nibble).
inline rgb_color coordinate_color(int32 x, int32 y) {
    return make_color(uint8(x & 0xff), uint8(y & 0xff), uint8((x >> 8) << 4 | (y >> 8)));
}
inline BPoint coordinate_of(rgb_color c) {
    return BPoint(float(c.red | (c.blue >> 4) << 8), float(c.green | (c.blue & 0xf) << 8));
}

// A desktop to take pictures over: a soft gradient crossed by a checkerboard of 8-pixel squares.
inline rgb_color picture_color(int32 x, int32 y) {
    bool dark = ((x >> 3) + (y >> 3)) % 2 == 0;
    int32 shade = dark ? 40 : 0;
    return make_color(uint8(40 + x * 180 / 1280 - shade), uint8(70 + y * 150 / 1024 - shade),
                      uint8(200 - shade * 2));
}

// The whole screen painted by colorAt.
template <typename ColorAt>
std::unique_ptr<BBitmap> make_desktop(kit::HeadlessDisplay& display, ColorAt colorAt) {
    clipping_rect screen = kit::pixel_rect(display.ScreenFrame());
    return make_picture(screen.Width(), screen.Height(), colorAt);
}

// The screen's pixels in `area` (whole pixels inside the screen).
inline std::unique_ptr<BBitmap> screen_area(kit::HeadlessDisplay& display, clipping_rect area) {
    std::unique_ptr<BBitmap> shot = display.Screenshot();
    if (!shot) return nullptr;
    auto crop = std::make_unique<BBitmap>(kit::rect_of({0, 0, area.Width() - 1, area.Height() - 1}),
                                          B_RGB32);
    for (int32 y = 0; y < area.Height(); y++) {
        const uint8* from = static_cast<const uint8*>(shot->Bits()) +
                            size_t(area.top + y) * shot->BytesPerRow() + size_t(area.left) * 4;
        uint8* to = static_cast<uint8*>(crop->Bits()) + size_t(y) * crop->BytesPerRow();
        std::memcpy(to, from, size_t(area.Width()) * 4);
    }
    return crop;
}

}  // namespace testing_support
