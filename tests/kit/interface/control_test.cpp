// The controls' common behaviour through the real event path: what Invoke sends and where,
// clicks that count and clicks that do not, radio groups, keyboard navigation and activation,
// and redrawing on a change of value or focus.
#include "kit/app/app_defs.h"
#include "kit/interface/button.h"
#include "kit/interface/check_box.h"
#include "kit/interface/radio_button.h"
#include "tests/kit/interface/controls_fixture.h"

using controls_test::ControlsTest;
using controls_test::kNavigationColor;
using controls_test::MessageLog;
using testing_support::wait_for;

namespace {

const BRect kFrame(0, 0, 100, 100);
constexpr rgb_color kMarkColor = {102, 152, 203, 255};

TEST(InvokerTest, InvokeSendsACopyWithValueTimeAndSource) {
    testing_support::headless_display();
    // A looper deletes itself in Quit, which must be called with it locked; hence new here and the
    // Lock and Quit at the end.
    auto* log = new MessageLog;
    log->Run();
    auto* message = new BMessage('Tchk');
    message->AddString("extra", "kept");
    message->AddInt32("be:value", 77);  // stale: replaced in the copy, not added to
    BCheckBox box(kFrame, "box", "Box", message);
    ASSERT_EQ(box.SetTarget(BMessenger(log)), B_OK);
    box.SetValue(B_CONTROL_ON);

    // Read before Invoke, so the time in the copy can be no earlier. The default of 0 below makes
    // a missing field fail.
    const bigtime_t before = system_time();
    ASSERT_EQ(box.Invoke(), B_OK);
    ASSERT_TRUE(wait_for([&] { return log->Count() == 1; }, {log}));
    const BMessage sent = log->Messages()[0];
    EXPECT_EQ(sent.what, uint32('Tchk'));
    int32 count = 0;
    type_code type = 0;
    // A count of 2 would mean that the new value was added behind the stale 77, which GetInt32
    // would then still return.
    ASSERT_EQ(sent.GetInfo("be:value", &type, &count), B_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sent.GetInt32("be:value", -1), 1);
    EXPECT_GE(sent.GetInt64("when", 0), before);
    void* source = nullptr;
    ASSERT_EQ(sent.FindPointer("source", &source), B_OK);
    EXPECT_EQ(source, &box);
    EXPECT_STREQ(sent.GetString("extra", ""), "kept");
    // The control's own message is left as it was.
    EXPECT_EQ(box.Message()->GetInt32("be:value", -1), 77);
    EXPECT_FALSE(box.Message()->HasInt64("when"));

    log->Lock();
    log->Quit();
}

// Three failures with different causes: no message at all, a message but no target, and a target
// whose looper has quit.
TEST(InvokerTest, SendsFailWithoutAMessageOrALiveTarget) {
    testing_support::headless_display();
    BCheckBox noMessage(kFrame, "none", "None", nullptr);
    EXPECT_EQ(noMessage.Invoke(), B_BAD_VALUE);

    BCheckBox untargeted(kFrame, "untargeted", "Untargeted", new BMessage('Tchk'));
    EXPECT_FALSE(untargeted.HasTarget());
    EXPECT_EQ(untargeted.Invoke(), B_BAD_PORT_ID);

    // This handler belongs to no looper, so no message could be delivered to it. The failed call
    // leaves the control without a target.
    BHandler loose("loose");
    EXPECT_EQ(untargeted.SetTarget(&loose), B_BAD_HANDLER);
    EXPECT_FALSE(untargeted.HasTarget());

    auto* log = new MessageLog;
    log->Run();
    ASSERT_EQ(untargeted.SetTarget(log), B_OK);
    log->Lock();
    log->Quit();
    // The target was valid when it was set, but its looper has since quit. The test asks for a
    // failure, not for a certain error code.
    EXPECT_NE(untargeted.Invoke(), B_OK);
}

TEST_F(ControlsTest, ClickTogglesACheckBoxAndTheWindowIsTheDefaultTarget) {
    // No SetTarget here: the message goes to the window, and LoggingWindow passes it on because
    // its code begins with 'T'. With another first letter the log would stay empty.
    Add(new BCheckBox(BRect(10, 10, 150, 30), "box", "Box", new BMessage('Tchk')));
    ShowAndSettle();

    ClickOn("box");
    ASSERT_TRUE(wait_for([&] { return log->Count() == 1; }, {window, log}));
    ClickOn("box");
    ASSERT_TRUE(wait_for([&] { return log->Count() == 2; }, {window, log}));

    EXPECT_EQ(log->Codes(), (std::vector<uint32>{'Tchk', 'Tchk'}));
    EXPECT_EQ(log->Values(), (std::vector<int32>{1, 0}));
    EXPECT_EQ(Locked([&] { return static_cast<BControl*>(window->FindView("box"))->Value(); }),
              B_CONTROL_OFF);
}

// A click counts only when pressed and released over an enabled control.
TEST_F(ControlsTest, ClicksThatDoNotCount) {
    AddLogged(new BCheckBox(BRect(10, 10, 150, 30), "box", "Box", new BMessage('Tchk')));
    AddLogged(new BRadioButton(BRect(10, 40, 150, 60), "radio", "Radio", new BMessage('Trad')));
    AddLogged(new BButton(BRect(10, 70, 150, 100), "button", "Button", new BMessage('Tbut')));
    auto* disabled = AddLogged(
        new BCheckBox(BRect(10, 110, 150, 130), "disabled", "Disabled", new BMessage('Tdis')));
    disabled->SetEnabled(false);
    ShowAndSettle();

    for (const char* name : {"box", "radio", "button"}) {
        display().MovePointer(ScreenPoint(name));
        display().PressButtons(B_PRIMARY_MOUSE_BUTTON);
        // The controls end at x 150, so x 300 on the panel is clear of them when the button comes
        // up.
        display().MovePointer(ScreenPoint("panel", BPoint(300, 150)));
        display().ReleaseButtons(B_PRIMARY_MOUSE_BUTTON);
        ASSERT_TRUE(Settle());
    }
    ClickOn("disabled");

    // Zero is a firm answer here, as Settle has already waited for both the window and the log
    // after every release.
    EXPECT_EQ(log->Count(), 0u);
    Locked([&] {
        for (const char* name : {"box", "radio", "button", "disabled"})
            EXPECT_EQ(static_cast<BControl*>(window->FindView(name))->Value(), 0) << name;
        return 0;
    });
}

TEST_F(ControlsTest, RadioButtonsUnderOneParentAreExclusive) {
    auto* group = Add(new BView(BRect(0, 0, 199, 99), "group", B_FOLLOW_NONE, 0));
    auto* other = Add(new BView(BRect(200, 0, 399, 99), "other", B_FOLLOW_NONE, 0));
    auto* first = new BRadioButton(BRect(10, 10, 150, 30), "first", "First", new BMessage('Tra1'));
    auto* second =
        new BRadioButton(BRect(10, 40, 150, 60), "second", "Second", new BMessage('Tra2'));
    auto* third = new BRadioButton(BRect(10, 70, 150, 90), "third", "Third", new BMessage('Tra3'));
    auto* elsewhere =
        new BRadioButton(BRect(10, 10, 150, 30), "elsewhere", "Elsewhere", new BMessage('Tra4'));
    for (BRadioButton* radio : {first, second, third, elsewhere})
        ASSERT_EQ(radio->SetTarget(BMessenger(log)), B_OK);
    group->AddChild(first);
    group->AddChild(second);
    group->AddChild(third);
    other->AddChild(elsewhere);
    // Setting a value by code sends nothing: neither 'Tra1' nor 'Tra4' turns up in the log. One
    // button under each parent starts on, so a click that reached across parents would show by
    // clearing elsewhere.
    first->SetValue(B_CONTROL_ON);
    elsewhere->SetValue(B_CONTROL_ON);
    ShowAndSettle();

    ClickOn("second");
    ClickOn("second");  // already on: nothing more
    // The wait is for at least one message, and Settle then gives a second one time to arrive, so
    // that the exact comparison below can catch it.
    ASSERT_TRUE(wait_for([&] { return log->Count() >= 1; }, {window, log}));
    ASSERT_TRUE(Settle());

    EXPECT_EQ(log->Codes(), (std::vector<uint32>{'Tra2'}));
    EXPECT_EQ(log->Values(), (std::vector<int32>{1}));
    Locked([&] {
        EXPECT_EQ(first->Value(), 0);
        EXPECT_EQ(second->Value(), 1);
        EXPECT_EQ(third->Value(), 0);
        EXPECT_EQ(elsewhere->Value(), 1);
        third->SetValue(B_CONTROL_ON);  // by code, too
        EXPECT_EQ(second->Value(), 0);
        EXPECT_EQ(elsewhere->Value(), 1);
        return 0;
    });
}

TEST_F(ControlsTest, TabSpaceAndEnterWorkTheControls) {
    AddLogged(new BCheckBox(BRect(10, 10, 150, 30), "box", "Box", new BMessage('Tchk')));
    auto* disabled = AddLogged(
        new BCheckBox(BRect(10, 40, 150, 60), "disabled", "Disabled", new BMessage('Tdis')));
    AddLogged(new BRadioButton(BRect(10, 70, 150, 90), "radio", "Radio", new BMessage('Trad')));
    // Made the default before it has a window: it becomes the default when attached.
    auto* button = new BButton(BRect(10, 100, 150, 130), "ok", "OK", new BMessage('Tbut'));
    button->MakeDefault(true);
    AddLogged(button);
    // Tab must pass over this box; if it took the focus, the next Space would not reach the radio
    // button.
    disabled->SetEnabled(false);
    ShowAndSettle();
    ASSERT_EQ(Locked([&] { return window->DefaultButton(); }), button);

    Type("\t");  // the check box
    Type(" ");   // toggles it on
    Type("\t");  // past the disabled box, to the radio button
    Type(" ");   // turns it on
    Type(" ");   // Space never turns a radio button off
    Type("\n");  // the default button, whatever has the focus
    ASSERT_TRUE(wait_for([&] { return log->Count() == 3; }, {window, log}));

    // Six keys make three messages: the two Tabs move the focus, and the second Space on the radio
    // button sends nothing.
    EXPECT_EQ(log->Codes(), (std::vector<uint32>{'Tchk', 'Trad', 'Tbut'}));
    EXPECT_EQ(log->Values(), (std::vector<int32>{1, 1, 1}));
    EXPECT_TRUE(Locked([&] { return window->CurrentFocus() == window->FindView("radio"); }));
    // The button's message carries 1, but the button is off again afterwards, unlike the check
    // box, which keeps its value.
    EXPECT_EQ(Locked([&] { return button->Value(); }), B_CONTROL_OFF);
}

TEST_F(ControlsTest, ValueAndFocusChangesRedraw) {
    auto* box = Add(new BCheckBox(BRect(10, 10, 150, 30), "box", "Box", new BMessage('Tchk')));
    Add(new BCheckBox(BRect(10, 40, 150, 60), "next", "Next", new BMessage('Tnxt')));
    ShowAndSettle();
    const BRect area = WindowFrameOf("box");

    // Neither colour may be there at the start; otherwise the later counts would not prove that
    // anything was drawn.
    auto plain = Pixels();
    EXPECT_EQ(CountPixels(*plain, area, kMarkColor), 0);
    EXPECT_EQ(CountPixels(*plain, area, kNavigationColor), 0);

    Locked([&] {
        // No redraw is asked for here: SetValue has to bring it about. The lock is needed because
        // the window's thread is running by now.
        box->SetValue(B_CONTROL_ON);
        return 0;
    });
    auto checked = Pixels();
    EXPECT_GT(CountPixels(*checked, area, kMarkColor), 0);

    Type("\t");
    auto focused = Pixels();
    EXPECT_GT(CountPixels(*focused, area, kNavigationColor), 0);

    // Both boxes have to redraw, one to lose the mark and the other to gain it.
    Type("\t");  // on to "next": the mark leaves the box
    auto unfocused = Pixels();
    EXPECT_EQ(CountPixels(*unfocused, area, kNavigationColor), 0);
    EXPECT_GT(CountPixels(*unfocused, WindowFrameOf("next"), kNavigationColor), 0);
}

}  // namespace
