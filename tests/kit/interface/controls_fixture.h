// A window with a panel to put controls on, a looper that records what the controls send, and
// helpers to click and type at controls found by name and to look at the window's pixels.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "kit/app/message.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"
#include "tests/support/message_log.h"
#include "tests/support/views.h"

namespace controls_test {

using testing_support::count_pixels;
using testing_support::ink_bounds;
using testing_support::MessageLog;
using testing_support::read_locked;
using testing_support::same_rgb;
using testing_support::screen_point;
using testing_support::window_frame_of;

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
