// The settings window through the real event path: clicks and keys on its controls found by
// name, two plain loopers standing in for the tool windows, and a private settings folder.
#include "settings/settings_window.h"

#include <cmath>
#include <filesystem>
#include <string>

#include "common/spyglint_messages.h"
#include "kit/app/app_defs.h"
#include "kit/interface/control.h"
#include "kit/interface/screen.h"
#include "kit/interface/slider.h"
#include "settings/spyglint_settings.h"
#include "tests/support/file_system.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"
#include "tests/support/message_log.h"
#include "tests/support/monitor_layouts.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screenshots.h"
#include "tests/support/views.h"

using testing_support::MessageLog;
using testing_support::read_locked;
using testing_support::screen_point;
using testing_support::wait_for;
using testing_support::wait_until_idle;
using testing_support::wait_until_shown;
using testing_support::window_frame_of;

namespace {

// Drives a real settings window on a headless display and checks its controls, the messages it
// sends and the settings it stores. Each test starts with two running message logs in place of the
// tools; opening the window makes it read the settings, send them to the logs and place itself.
// Clicks, drags, keys or posted messages then go through the window's own thread, so a test waits
// for a message count or for idleness before it reads a log or a control. The settings live in a
// scratch folder named by the environment, which a test fills beforehand or reads afterwards
// through its own settings object. The last tests move the pointer between monitors and check
// where the window stands.
constexpr const char* kTitle = "Settings";

// What the window last told a tool, by field name.
struct Sent {
    uint32 what;
    std::string field;
};

// The fixture owns the private settings folder and the two logs; a test makes the window itself
// with Open or OpenAndShow, so it can first store settings or lay out monitors.
class SettingsWindowTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_FALSE(fConfig.Path().empty());
        eyedropper = new MessageLog;
        magnifier = new MessageLog;
        // The logs must run before the window exists, because its constructor already sends to
        // them.
        eyedropper->Run();
        magnifier->Run();
    }

    // The window goes first, since it holds the logs as its targets. Quit needs the looper locked
    // and deletes it, which is why nothing here is deleted by hand. The window is null when a test
    // never opened one or has already quit it.
    void TearDown() override {
        if (window) {
            window->Lock();
            window->Quit();
        }
        for (MessageLog* log : {eyedropper, magnifier}) {
            log->Lock();
            log->Quit();
        }
    }

    // Run starts the message loop without showing the window, so tests can read controls and post
    // messages while it is still hidden. The two messengers are locals, so the pointers handed to
    // the window are good only until this function returns.
    void Open() {
        BMessenger toEyedropper(eyedropper);
        BMessenger toMagnifier(magnifier);
        window = new SettingsWindow(&toEyedropper, &toMagnifier);
        window->Run();
    }
    // Clicks and keys need a window on the screen. The final Settle lets the startup messages
    // arrive, two for the eyedropper and three for the magnifier, so tests can count on from
    // there: one click on an eyedropper control makes its count 3.
    void OpenAndShow() {
        Open();
        read_locked(window, [&] {
            window->Show();
            return 0;
        });
        ASSERT_TRUE(wait_until_shown(kTitle));
        ASSERT_TRUE(Settle());
    }
    // A click passes through the window's loop and then a log's loop, so all three loopers have to
    // be idle. Call it after Open.
    bool Settle() { return wait_until_idle({window, eyedropper, magnifier}); }

    // Call it with the window locked, as ValueOf and IsEnabled do through read_locked. The default
    // type serves check boxes, radio buttons and sliders alike; ask for BSlider where its own
    // methods are needed. A missing name or another type is recorded as a failure that names the
    // control.
    template <typename Control = BControl>
    Control* Find(const char* name) {
        auto* control = dynamic_cast<Control*>(window->FindView(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    int32 ValueOf(const char* name) {
        return read_locked(window, [&] { return Find(name)->Value(); });
    }
    bool IsEnabled(const char* name) {
        return read_locked(window, [&] { return Find(name)->IsEnabled(); });
    }
    // Settles even when the click has no effect, so a test can go on to check that nothing was
    // sent. A failed assertion in here ends this helper, not the test that called it.
    void ClickOn(const char* name) {
        display().Click(screen_point(window, name));
        ASSERT_TRUE(Settle());
    }
    // The screen point over the slider's bar where a click chooses `value`: the middle of the
    // pixels that choose it, which is where the thumb stands for it.
    BPoint SliderPoint(const char* name, int32 value) {
        return read_locked(window, [&] {
            BSlider* slider = Find<BSlider>(name);
            BRect bar = slider->BarFrame();
            float first = -1;
            float last = -1;
            for (float x = bar.left; x <= bar.right; x++) {
                // Asks the slider itself which value each pixel chooses, so the tests hold no copy
                // of its geometry. The matching pixels are taken as one run: first stays at its
                // start and last moves on to its end.
                if (slider->ValueForPoint(BPoint(x, bar.top)) != value) continue;
                if (first < 0) first = x;
                last = x;
            }
            EXPECT_GE(first, 0) << "no pixel of " << name << " chooses " << value;
            // Rounds down to a whole pixel: if pixels 40 to 49 choose the value, 44.5 becomes 44,
            // still inside the run. The conversion happens under the same lock as the scan, so
            // both see the same window position.
            return slider->ConvertToScreen(
                BPoint(std::floor((first + last) / 2), (bar.top + bar.bottom) / 2));
        });
    }

    // Every message a tool got carries exactly one field.
    static void ExpectOneFieldEach(const MessageLog& log) {
        // The what code is not a field, so it does not count. A message carrying both eye_hex and
        // eye_click_to_quit would give 2 and fail.
        for (const BMessage& message : log.Messages()) EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
    }

    // Must stay declared before fConfigHome, whose initializer reads its path. Both are set up
    // with the fixture, so the variable is in place before a window or settings object looks for
    // the settings file.
    testing_support::ScratchFolder fConfig;
    testing_support::ScopedEnv fConfigHome{"XDG_CONFIG_HOME", fConfig.Path()};
    MessageLog* eyedropper = nullptr;
    MessageLog* magnifier = nullptr;
    SettingsWindow* window = nullptr;
};

TEST_F(SettingsWindowTest, OpensWithTheDefaultsAndSendsEachToolItsSettings) {
    Open();
    // The messages arrive on the logs' own threads after the constructor has returned. Stopping
    // here on a wrong count also keeps the indexing below within range.
    ASSERT_TRUE(wait_for([&] { return eyedropper->Count() == 2 && magnifier->Count() == 3; },
                         {eyedropper, magnifier}));

    const std::vector<BMessage> toEyedropper = eyedropper->Messages();
    EXPECT_EQ(toEyedropper[0].what, uint32(MSG_SET_COPY_MODE));
    // The fallback is the opposite of the expected value, here and in the other checks of this
    // kind, so a missing field fails instead of passing as the default.
    EXPECT_FALSE(toEyedropper[0].GetBool("eye_hex", true));
    EXPECT_EQ(toEyedropper[1].what, uint32(MSG_SET_CLICK_TO_QUIT));
    EXPECT_TRUE(toEyedropper[1].GetBool("eye_click_to_quit", false));

    const std::vector<BMessage> toMagnifier = magnifier->Messages();
    EXPECT_EQ(toMagnifier[0].what, uint32(MSG_SET_WINDOW_SIZE));
    EXPECT_EQ(toMagnifier[0].GetRect("mag_window", BRect()), BRect(0, 0, 30, 30));
    EXPECT_EQ(toMagnifier[1].what, uint32(MSG_SET_CLICK_TO_QUIT));
    EXPECT_FALSE(toMagnifier[1].GetBool("mag_click_to_quit", true));
    EXPECT_EQ(toMagnifier[2].what, uint32(MSG_SET_MAGNIFICATION));
    EXPECT_EQ(toMagnifier[2].GetDouble("mag_level", 0), 3.0);
    ExpectOneFieldEach(*eyedropper);
    ExpectOneFieldEach(*magnifier);

    EXPECT_EQ(ValueOf("eyedropperQuitOnClick"), 1);
    EXPECT_EQ(ValueOf("eyedropperRgbMode"), 1);
    EXPECT_EQ(ValueOf("eyedropperHexMode"), 0);
    EXPECT_TRUE(IsEnabled("eyedropperRgbMode"));
    EXPECT_TRUE(IsEnabled("eyedropperHexMode"));
    EXPECT_EQ(ValueOf("quitOnClick"), 0);
    EXPECT_EQ(ValueOf("magnificationSlider"), 3);
    EXPECT_EQ(ValueOf("windowSizeSlider"), 30);
    // The constructor's store rewrote the file with what it read.
    EXPECT_TRUE(std::filesystem::exists(fConfig / "x-vnd.quorvane.Spyglint_settings"));
}

TEST_F(SettingsWindowTest, ShowsTheStoredValues) {
    {
        // No save is called: the values have to reach the file through the setters or by the end
        // of this block, before the window reads it.
        SpyglintSettings settings;
        settings.SetEyedropperUseHex(true);
        settings.SetEyedropperClickToQuit(false);
        settings.SetMagnifyClickToQuit(true);
        settings.SetMagnifyLevel(5.0);
        settings.SetMagnifyWindowSize(BRect(0, 0, 80, 80));
    }
    Open();
    ASSERT_TRUE(wait_for([&] { return magnifier->Count() == 3; }, {magnifier}));

    EXPECT_EQ(ValueOf("eyedropperHexMode"), 1);
    EXPECT_EQ(ValueOf("eyedropperRgbMode"), 0);
    // The copy mode only matters when the eyedropper copies on losing the focus.
    EXPECT_FALSE(IsEnabled("eyedropperHexMode"));
    EXPECT_FALSE(IsEnabled("eyedropperRgbMode"));
    EXPECT_EQ(ValueOf("eyedropperQuitOnClick"), 0);
    EXPECT_EQ(ValueOf("quitOnClick"), 1);
    EXPECT_EQ(ValueOf("magnificationSlider"), 5);
    EXPECT_EQ(ValueOf("windowSizeSlider"), 80);
    // The window size is the first of the three startup messages, so index 0 holds it.
    EXPECT_EQ(magnifier->Messages()[0].GetRect("mag_window", BRect()), BRect(0, 0, 80, 80));
}

TEST_F(SettingsWindowTest, TheEyedropperCheckBoxEnablesTheCopyModeButtons) {
    OpenAndShow();
    ClickOn("eyedropperQuitOnClick");
    ASSERT_TRUE(wait_for([&] { return eyedropper->Count() == 3; }, {window, eyedropper}));
    EXPECT_EQ(eyedropper->Messages().back().what, uint32(MSG_SET_CLICK_TO_QUIT));
    EXPECT_FALSE(eyedropper->Messages().back().GetBool("eye_click_to_quit", true));
    EXPECT_FALSE(IsEnabled("eyedropperHexMode"));
    EXPECT_FALSE(IsEnabled("eyedropperRgbMode"));

    // If this click sent a message, the count would be 4 already and the next click would make it
    // 5, so the wait for exactly 4 below would fail. The hex button's value is checked at the end
    // as well.
    ClickOn("eyedropperHexMode");  // disabled: no effect
    ClickOn("eyedropperQuitOnClick");
    ASSERT_TRUE(wait_for([&] { return eyedropper->Count() == 4; }, {window, eyedropper}));
    EXPECT_TRUE(eyedropper->Messages().back().GetBool("eye_click_to_quit", false));
    EXPECT_TRUE(IsEnabled("eyedropperHexMode"));
    EXPECT_TRUE(IsEnabled("eyedropperRgbMode"));
    EXPECT_EQ(ValueOf("eyedropperHexMode"), 0);
    ExpectOneFieldEach(*eyedropper);
}

TEST_F(SettingsWindowTest, TheRadioButtonsChooseTheCopyMode) {
    OpenAndShow();
    ClickOn("eyedropperHexMode");
    ASSERT_TRUE(wait_for([&] { return eyedropper->Count() == 3; }, {window, eyedropper}));
    ClickOn("eyedropperRgbMode");
    // Each choice adds exactly one message, 2 to 3 to 4, although it changes two buttons: the one
    // that goes off sends nothing of its own.
    ASSERT_TRUE(wait_for([&] { return eyedropper->Count() == 4; }, {window, eyedropper}));

    const std::vector<BMessage> sent = eyedropper->Messages();
    EXPECT_EQ(sent[2].what, uint32(MSG_SET_COPY_MODE));
    EXPECT_TRUE(sent[2].GetBool("eye_hex", false));
    EXPECT_EQ(sent[3].what, uint32(MSG_SET_COPY_MODE));
    EXPECT_FALSE(sent[3].GetBool("eye_hex", true));
    EXPECT_EQ(ValueOf("eyedropperRgbMode"), 1);
    EXPECT_EQ(ValueOf("eyedropperHexMode"), 0);
}

TEST_F(SettingsWindowTest, DraggingTheMagnificationSliderSendsLevelsWhileItMoves) {
    OpenAndShow();
    const size_t start = magnifier->Count();
    // The drag starts on the thumb's place for the default level 3, so the press changes no value
    // and adds no message of its own.
    display().MovePointer(SliderPoint("magnificationSlider", 3));
    display().PressButtons(B_PRIMARY_MOUSE_BUTTON);
    for (int32 level : {4, 5, 6, 7})
        display().MovePointer(SliderPoint("magnificationSlider", level));
    // The magnifier follows before the button is released.
    ASSERT_TRUE(wait_for([&] { return magnifier->Count() >= start + 4; }, {window, magnifier}));
    display().ReleaseButtons(B_PRIMARY_MOUSE_BUTTON);
    // Four moves give 4, 5, 6 and 7, and the release sends the final 7 once more, which makes
    // five.
    ASSERT_TRUE(wait_for([&] { return magnifier->Count() == start + 5; }, {window, magnifier}));
    ASSERT_TRUE(Settle());

    std::vector<double> levels;
    for (size_t i = start; i < magnifier->Count(); i++) {
        const BMessage message = magnifier->Messages()[i];
        EXPECT_EQ(message.what, uint32(MSG_SET_MAGNIFICATION));
        levels.push_back(message.GetDouble("mag_level", 0));
    }
    EXPECT_EQ(levels, (std::vector<double>{4.0, 5.0, 6.0, 7.0, 7.0}));
    ExpectOneFieldEach(*magnifier);
}

TEST_F(SettingsWindowTest, TheWindowSizeSliderSendsASquare) {
    OpenAndShow();
    display().Click(SliderPoint("windowSizeSlider", 120));
    // Waits for the content rather than a count. The startup messages have already arrived, so
    // back() has something to look at. Value 120 is the rectangle's right and bottom edge, which
    // makes a square of 121 pixels a side.
    ASSERT_TRUE(wait_for(
        [&] {
            return magnifier->Messages().back().GetRect("mag_window", BRect()) ==
                   BRect(0, 0, 120, 120);
        },
        {window, magnifier}));
    EXPECT_EQ(magnifier->Messages().back().what, uint32(MSG_SET_WINDOW_SIZE));
    EXPECT_EQ(ValueOf("windowSizeSlider"), 120);
}

TEST_F(SettingsWindowTest, OkaySavesAllFiveAndHidesTheWindow) {
    OpenAndShow();
    // The copy mode has to be chosen first: the next click turns click-to-quit off, which disables
    // this button. All five choices differ from the defaults (false, true, false, 3 and 30), so a
    // setting that was not saved shows up below.
    ClickOn("eyedropperHexMode");
    ClickOn("eyedropperQuitOnClick");
    ClickOn("quitOnClick");
    display().Click(SliderPoint("magnificationSlider", 7));
    display().Click(SliderPoint("windowSizeSlider", 120));
    // The two slider clicks above go straight to the display and do not wait, unlike ClickOn.
    ASSERT_TRUE(Settle());
    ClickOn("ok");
    ASSERT_TRUE(wait_until_shown(kTitle, false));

    {
        // A fresh object reads the stored settings, not the window's controls. The block ends it
        // before the quit request makes the window save again.
        SpyglintSettings settings;
        EXPECT_TRUE(settings.EyedropperUseHex());
        EXPECT_FALSE(settings.EyedropperClickToQuit());
        EXPECT_TRUE(settings.MagnifyClickToQuit());
        EXPECT_EQ(settings.MagnifyLevel(), 7.0);
        EXPECT_EQ(settings.MagnifyWindowSize(), BRect(0, 0, 120, 120));
    }

    // The window lives on; a quit request while hidden (the close button, the application
    // quitting) saves again but does not hide it a second time, so one Show brings it back.
    ASSERT_TRUE(BMessenger(window).SendMessage(B_QUIT_REQUESTED) == B_OK);
    // The request is handled on the window's thread; without this wait the hidden state could be
    // read before the request was dealt with.
    ASSERT_TRUE(Settle());
    read_locked(window, [&] {
        EXPECT_TRUE(window->IsHidden());
        // Hide calls nest in a BWindow: after a second Hide this one Show would leave the window
        // hidden, and the wait below would fail.
        window->Show();
        return 0;
    });
    ASSERT_TRUE(wait_until_shown(kTitle));
}

TEST_F(SettingsWindowTest, EnterPressesOkay) {
    OpenAndShow();
    // A key goes to the active window, and being shown is not yet being active.
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == kTitle; }, {window}));
    display().TypeKey("\n");
    ASSERT_TRUE(wait_until_shown(kTitle, false));
}

// A control message that lacks "be:value" counts as 0: the click-to-quit settings become false,
// the sliders keep their value and still send it.
TEST_F(SettingsWindowTest, ControlMessagesWithoutAValue) {
    struct Case {
        uint32 what;
        bool toEyedropper;
        Sent expected;
    };
    const Case cases[] = {
        {MSG_EYE_CLICK_TO_QUIT_CHANGED, true, {MSG_SET_CLICK_TO_QUIT, "eye_click_to_quit"}},
        {MSG_MAG_CLICK_TO_QUIT_CHANGED, false, {MSG_SET_CLICK_TO_QUIT, "mag_click_to_quit"}},
        {MSG_MAG_LEVEL_CHANGED, false, {MSG_SET_MAGNIFICATION, "mag_level"}},
        {MSG_WINDOW_SIZE_CHANGED, false, {MSG_SET_WINDOW_SIZE, "mag_window"}},
    };
    {
        // Stored as true so that the false expected below differs from what the window holds; the
        // eyedropper's flag is true by default.
        SpyglintSettings settings;
        settings.SetMagnifyClickToQuit(true);
    }
    Open();
    for (const Case& c : cases) {
        MessageLog* tool = c.toEyedropper ? eyedropper : magnifier;
        // On the first pass this also takes in the startup messages, so the count taken next rises
        // by the posted message alone.
        ASSERT_TRUE(Settle());
        const size_t before = tool->Count();
        ASSERT_EQ(BMessenger(window).SendMessage(c.what), B_OK);
        ASSERT_TRUE(wait_for([&] { return tool->Count() == before + 1; }, {window, tool}));
        const BMessage sent = tool->Messages().back();
        EXPECT_EQ(sent.what, c.expected.what);
        EXPECT_EQ(sent.CountNames(B_ANY_TYPE), 1);
        type_code type = 0;
        EXPECT_EQ(sent.GetInfo(c.expected.field.c_str(), &type), B_OK) << c.expected.field;
        // Only the two click-to-quit cases carry a bool. The level and the size are checked after
        // the loop.
        if (type == B_BOOL_TYPE) {
            EXPECT_FALSE(sent.GetBool(c.expected.field.c_str(), true));
        }
    }
    // This relies on the order of the cases: the level and then the size are the last two messages
    // the magnifier gets, at indexes 4 and 5 after three startup messages and the click-to-quit
    // one.
    const std::vector<BMessage> sent = magnifier->Messages();
    EXPECT_EQ(sent[sent.size() - 2].GetDouble("mag_level", 0), 3.0);
    EXPECT_EQ(sent.back().GetRect("mag_window", BRect()), BRect(0, 0, 30, 30));
}

TEST_F(SettingsWindowTest, FitsItsLayoutCentredWithEveryControlWhole) {
    OpenAndShow();
    const char* controls[] = {"eyedropperSV",
                              "eyedropperQuitOnClick",
                              "eyedropperText",
                              "eyedropperRgbMode",
                              "eyedropperHexMode",
                              "magnifySV",
                              "quitOnClick",
                              "magnificationSlider",
                              "windowSizeSlider",
                              "spyglintSV",
                              "ok"};
    read_locked(window, [&] {
        const BRect frame = window->Frame();
        float width = 0;
        float height = 0;
        window->FindView("top")->GetPreferredSize(&width, &height);
        EXPECT_EQ(frame.Width(), width);
        EXPECT_EQ(frame.Height(), height);
        EXPECT_NE(frame.Width(), 320);

        const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
        // Half a pixel of tolerance lets the window stand on whole pixels when the exact centre
        // falls between two.
        EXPECT_NEAR(frame.left, screen.Width() * 0.5f - frame.Width() * 0.5f, 0.5f);
        EXPECT_NEAR(frame.top, screen.Height() * 0.5f - frame.Height() * 0.5f, 0.5f);
        return 0;
    });
    // Every control has at least the room it asks for, inside the window, and none overlaps
    // another.
    std::vector<BRect> frames;
    for (const char* name : controls) {
        SCOPED_TRACE(name);
        const BRect frame = window_frame_of(window, name);
        read_locked(window, [&] {
            float width = 0;
            float height = 0;
            window->FindView(name)->GetPreferredSize(&width, &height);
            EXPECT_GE(frame.Width(), width);
            EXPECT_GE(frame.Height(), height);
            EXPECT_TRUE(window->Bounds().Contains(frame));
            return 0;
        });
        // Each frame is compared with those before it, so every pair is checked once.
        for (const BRect& other : frames) EXPECT_FALSE(frame.Intersects(other));
        frames.push_back(frame);
    }
}

// Not a check: leaves a picture of the window beside the build for people to look at.
TEST_F(SettingsWindowTest, Screenshot) {
    OpenAndShow();
    auto pixels = display().WindowPixels(kTitle);
    ASSERT_NE(pixels, nullptr);
    testing_support::save_picture(*pixels, "settings_window.png");
}

// On several monitors the window opens centred on the one under the pointer (for a pointer on
// none, the nearest), wholly on it: never split by a bezel.
TEST_F(SettingsWindowTest, OpensCentredOnThePointersMonitor) {
    for (const auto& layout : testing_support::monitor_layouts()) {
        SCOPED_TRACE(layout.name);
        display().SetMonitors(layout.monitors);
        struct Probe {
            BPoint where;
            BRect monitor;
        };
        std::vector<Probe> probes;
        for (const BRect& monitor : layout.monitors) {
            const std::vector<BPoint> points = testing_support::probe_points(monitor);
            // Relies on the order in which probe_points returns its points: the centre last, the
            // bottom-right corner at index 3.
            probes.push_back({points.back(), monitor});  // the centre
            probes.push_back({points[3], monitor});      // the bottom-right corner
        }
        for (const auto& gap : layout.gaps)
            probes.push_back({gap.where, layout.monitors[gap.monitor]});
        for (const Probe& probe : probes) {
            SCOPED_TRACE(testing::Message() << "pointer " << probe.where.x << "," << probe.where.y);
            // The pointer has to be in place before Open, because the window chooses its monitor
            // while it is being made; it is never shown here.
            display().MovePointer(probe.where);
            ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
            Open();
            const BRect m = probe.monitor;
            read_locked(window, [&] {
                const BRect frame = window->Frame();
                EXPECT_NEAR(frame.left, m.left + m.Width() * 0.5f - frame.Width() * 0.5f, 0.5f);
                EXPECT_NEAR(frame.top, m.top + m.Height() * 0.5f - frame.Height() * 0.5f, 0.5f);
                EXPECT_TRUE(m.Contains(frame));
                return 0;
            });
            window->Lock();
            window->Quit();
            // Quit has deleted the window, so the pointer is cleared to keep TearDown from
            // quitting it again after the last probe.
            window = nullptr;
        }
    }
}

// The window is made once and shown again and again: shown while the pointer is on another
// monitor than its own, it opens centred there; on its own monitor, where it was left.
TEST_F(SettingsWindowTest, ShownOnAnotherMonitorItOpensCentredThere) {
    const BRect left(0, 0, 1279, 1023), right(1280, 0, 2559, 799);
    display().SetMonitors({left, right});
    display().MovePointer(BPoint(640, 512));
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    Open();
    auto centred_on = [&](BRect m) {
        // Worked across the right monitor, from 1280 to 2559 with a Width of 1279: a window whose
        // Width is 300 has its exact left at 1280 + 639.5 - 150 = 1769.5, so both 1769 and 1770
        // pass.
        return read_locked(window, [&] {
            const BRect frame = window->Frame();
            return std::fabs(frame.left - (m.left + m.Width() * 0.5f - frame.Width() * 0.5f)) <=
                       0.5f &&
                   std::fabs(frame.top - (m.top + m.Height() * 0.5f - frame.Height() * 0.5f)) <=
                       0.5f;
        });
    };
    auto show_with_pointer_at = [&](BPoint where) {
        // The pointer moves first and the display settles, since Show looks at where the pointer
        // is then.
        display().MovePointer(where);
        ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
        read_locked(window, [&] {
            window->Show();
            return 0;
        });
        ASSERT_TRUE(wait_until_shown(kTitle));
    };
    // Each Show has to be matched by one Hide before the next, or the following Show would not be
    // a fresh opening.
    auto hide = [&] {
        read_locked(window, [&] {
            window->Hide();
            return 0;
        });
        ASSERT_TRUE(wait_until_shown(kTitle, false));
    };
    EXPECT_TRUE(centred_on(left));

    show_with_pointer_at(BPoint(2000, 300));
    EXPECT_TRUE(centred_on(right));
    hide();
    read_locked(window, [&] {
        window->MoveTo(1400, 100);  // as the user left it
        return 0;
    });
    // The pointer is still on the right monitor, which also holds (1400, 100), so the window must
    // keep its place rather than be centred again.
    show_with_pointer_at(BPoint(2500, 700));
    EXPECT_EQ(read_locked(window, [&] { return window->Frame().LeftTop(); }), BPoint(1400, 100));
    hide();
    // Back on the left monitor, which reaches down to 1023, so the window has to leave the place
    // it was given and be centred there.
    show_with_pointer_at(BPoint(10, 1000));
    EXPECT_TRUE(centred_on(left));
}

}  // namespace
