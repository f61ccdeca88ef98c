// A window with a panel to put controls on, a looper that records what the controls send, and
// helpers to click and type at controls found by name and to look at the window's pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "kit/app/invoker.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"

namespace controls_test {

// Keeps a copy of every message it is sent.
class MessageLog : public BLooper {
public:
    MessageLog() : BLooper("message log") {}

    void MessageReceived(BMessage* message) override {
        std::lock_guard<std::mutex> lock(fMutex);
        fMessages.push_back(*message);
    }
    std::vector<BMessage> Messages() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fMessages;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(fMutex);
        return fMessages.size();
    }
    std::vector<uint32> Codes() const {
        std::vector<uint32> codes;
        for (const BMessage& message : Messages()) codes.push_back(message.what);
        return codes;
    }
    std::vector<int32> Values() const {
        std::vector<int32> values;
        for (const BMessage& message : Messages()) values.push_back(message.GetInt32("be:value", -1));
        return values;
    }

private:
    mutable std::mutex fMutex;
    std::vector<BMessage> fMessages;
};

// The tests' controls send codes that begin with 'T'; those that reach the window are passed on
// to `log`.
class LoggingWindow : public BWindow {
public:
    LoggingWindow(BRect frame, const char* title, MessageLog* log)
        : BWindow(frame, title, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0), fLog(log) {}
    void MessageReceived(BMessage* message) override {
        if ((message->what >> 24) == 'T') {
            BMessenger(fLog).SendMessage(message, static_cast<BHandler*>(nullptr), 0);
            return;
        }
        BWindow::MessageReceived(message);
    }

private:
    MessageLog* fLog;
};

inline constexpr rgb_color kPanelColor = {216, 216, 216, 255};
inline constexpr rgb_color kNavigationColor = {0, 0, 229, 255};

using testing_support::read_locked;

// `where` in the named view's coordinates, on the screen; the view's centre by default.
inline BPoint screen_point(BWindow* window, const char* name, BPoint where = BPoint(-1, -1)) {
    return read_locked(window, [&] {
        BView* view = window->FindView(name);
        EXPECT_NE(view, nullptr) << name;
        if (!view) return BPoint();
        if (where.x < 0) {
            BRect bounds = view->Bounds();
            where = BPoint(std::floor(bounds.Width() / 2), std::floor(bounds.Height() / 2));
        }
        return view->ConvertToScreen(where);
    });
}

// The named view's frame in its window's coordinates (the window's pixel coordinates).
inline BRect window_frame_of(BWindow* window, const char* name) {
    return read_locked(window, [&] {
        BView* view = window->FindView(name);
        EXPECT_NE(view, nullptr) << name;
        return view ? view->ConvertToScreen(view->Bounds())
                          .OffsetByCopy(-window->Frame().left, -window->Frame().top)
                    : BRect();
    });
}

inline bool same_rgb(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

inline int count_pixels(const BBitmap& pixels, BRect area, rgb_color color) {
    int count = 0;
    for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
        for (int32 x = int32(area.left); x <= int32(area.right); x++)
            count += same_rgb(pixels.PixelAt(x, y), color) ? 1 : 0;
    }
    return count;
}

// The smallest rectangle holding every pixel of `area` that differs from `background`;
// invalid when there is none.
inline BRect ink_bounds(const BBitmap& pixels, BRect area, rgb_color background) {
    BRect ink(1e9f, 1e9f, -1e9f, -1e9f);
    for (int32 y = int32(area.top); y <= int32(area.bottom); y++) {
        for (int32 x = int32(area.left); x <= int32(area.right); x++) {
            if (same_rgb(pixels.PixelAt(x, y), background)) continue;
            ink = ink | BRect(float(x), float(y), float(x), float(y));
        }
    }
    return ink;
}

class ControlsTest : public testing_support::HeadlessTest {
protected:
    static constexpr const char* kTitle = "controls";

    void SetUp() override {
        HeadlessTest::SetUp();
        log = new MessageLog;
        log->Run();
        window = new LoggingWindow(BRect(100, 100, 499, 299), kTitle, log);
        panel = new BView(window->Bounds(), "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        panel->SetViewColor(kPanelColor);
        window->AddChild(panel);
    }

    void TearDown() override {
        window->Lock();
        window->Quit();
        log->Lock();
        log->Quit();
    }

    // Puts `view` on the panel (before Show: no lock needed yet).
    template <typename View>
    View* Add(View* view) {
        panel->AddChild(view);
        return view;
    }
    // Puts `control` on the panel, sending to the log.
    template <typename Control>
    Control* AddLogged(Control* control) {
        EXPECT_EQ(control->SetTarget(BMessenger(log)), B_OK);
        return Add(control);
    }

    void ShowAndSettle() {
        window->Show();
        ASSERT_TRUE(testing_support::wait_until_shown(kTitle));
        ASSERT_TRUE(testing_support::wait_for(
            [&] { return display().ActiveWindowTitle() == kTitle; }, {window}));
        ASSERT_TRUE(Settle());
    }
    bool Settle() { return testing_support::wait_until_idle({window, log}); }

    BPoint ScreenPoint(const char* name, BPoint where = BPoint(-1, -1)) {
        return screen_point(window, name, where);
    }
    void ClickOn(const char* name) {
        display().Click(ScreenPoint(name));
        ASSERT_TRUE(Settle());
    }
    void Type(const char* bytes) {
        display().TypeKey(bytes);
        ASSERT_TRUE(Settle());
    }
    template <typename Read>
    auto Locked(Read read) {
        return read_locked(window, read);
    }
    // The window's pixels after every pending redraw.
    std::unique_ptr<BBitmap> Pixels() {
        EXPECT_TRUE(Settle());
        return display().WindowPixels(kTitle);
    }
    BRect WindowFrameOf(const char* name) { return window_frame_of(window, name); }
    static int CountPixels(const BBitmap& pixels, BRect area, rgb_color color) {
        return count_pixels(pixels, area, color);
    }
    static BRect InkBounds(const BBitmap& pixels, BRect area, rgb_color background) {
        return ink_bounds(pixels, area, background);
    }

    MessageLog* log = nullptr;
    LoggingWindow* window = nullptr;
    BView* panel = nullptr;
};

}  // namespace controls_test
