// The event messages as every display builds them, and the rule of multiple clicks.
#include <gtest/gtest.h>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display.h"
#include "kit/display/display_events.h"
#include "kit/interface/interface_defs.h"

namespace kit {
namespace {

// The names display.h documents, written out: the windows and the program read these.
TEST(DisplayEvents, MouseEventsCarryTheDocumentedFields) {
    // The local and screen points differ in both coordinates, so a builder that swapped "where"
    // and "screen_where" would fail here.
    std::unique_ptr<BMessage> down =
        make_mouse_down(BPoint(3, 4), BPoint(103, 204), B_PRIMARY_MOUSE_BUTTON, B_SHIFT_KEY, 77, 2);
    EXPECT_EQ(down->what, uint32(B_MOUSE_DOWN));
    // Each getter below is given a default that differs from the expected value, so a field
    // missing from the message fails the check instead of passing by accident.
    EXPECT_EQ(down->GetPoint("where", BPoint()), BPoint(3, 4));
    EXPECT_EQ(down->GetPoint("screen_where", BPoint()), BPoint(103, 204));
    EXPECT_EQ(down->GetInt32("buttons", 0), int32(B_PRIMARY_MOUSE_BUTTON));
    EXPECT_EQ(down->GetInt32("modifiers", 0), int32(B_SHIFT_KEY));
    EXPECT_EQ(down->GetInt64("when", 0), 77);
    EXPECT_EQ(down->GetInt32("clicks", 0), 2);

    std::unique_ptr<BMessage> up =
        make_mouse_event(B_MOUSE_UP, BPoint(1, 2), BPoint(5, 6), 0, 0, 9);
    EXPECT_EQ(up->what, uint32(B_MOUSE_UP));
    EXPECT_EQ(up->GetPoint("screen_where", BPoint()), BPoint(5, 6));
    EXPECT_FALSE(up->HasInt32("clicks"));  // only a press is a click

    std::unique_ptr<BMessage> wheel = make_wheel_event(0, -1, 5);
    EXPECT_EQ(wheel->what, uint32(B_MOUSE_WHEEL_CHANGED));
    // The default is 0 and the delta -1, so both a lost field and a lost sign would show.
    EXPECT_EQ(wheel->GetFloat("be:wheel_delta_y", 0), -1);
}

TEST(DisplayEvents, KeyEventsGiveTheFirstByteAndTolerateNoText) {
    // The text is one character of two UTF-8 bytes, 0xc3 0xa9. "byte" holds just the first, which
    // as an int8 is -61, while "bytes" must keep both.
    std::unique_ptr<BMessage> key = make_key_event(B_KEY_DOWN, "\xc3\xa9", 38, B_CONTROL_KEY, 12);
    EXPECT_EQ(key->what, uint32(B_KEY_DOWN));
    EXPECT_EQ(key->GetInt8("byte", 0), int8(0xc3));
    EXPECT_EQ(key->GetInt32("key", 0), 38);
    EXPECT_EQ(key->GetInt32("modifiers", 0), int32(B_CONTROL_KEY));
    EXPECT_STREQ(key->GetString("bytes", nullptr), "\xc3\xa9");
    EXPECT_EQ(key->GetInt64("when", 0), 12);

    // Null text must still give both fields: a zero "byte" and an empty "bytes". The defaults 1
    // and nullptr are chosen so that an absent field cannot look like either.
    std::unique_ptr<BMessage> none = make_key_event(B_KEY_UP, nullptr, 0, 0, 0);
    EXPECT_EQ(none->GetInt8("byte", 1), 0);
    EXPECT_STREQ(none->GetString("bytes", nullptr), "");
}

TEST(DisplayEvents, WindowEventsCarryTheDocumentedFields) {
    std::unique_ptr<BMessage> activated = make_activation_event(true, 1);
    EXPECT_EQ(activated->what, uint32(B_WINDOW_ACTIVATED));
    EXPECT_TRUE(activated->GetBool("active", false));

    std::unique_ptr<BMessage> moved = make_moved_event(BPoint(40, 50), 1);
    EXPECT_EQ(moved->what, uint32(B_WINDOW_MOVED));
    EXPECT_EQ(moved->GetPoint("where", BPoint()), BPoint(40, 50));

    // Width and height differ so that an exchange of the two would be caught.
    std::unique_ptr<BMessage> resized = make_resized_event(199, 99, 1);
    EXPECT_EQ(resized->what, uint32(B_WINDOW_RESIZED));
    EXPECT_EQ(resized->GetFloat("width", 0), 199);
    EXPECT_EQ(resized->GetFloat("height", 0), 99);

    std::unique_ptr<BMessage> minimized = make_minimize_event(true, 1);
    EXPECT_EQ(minimized->what, uint32(B_MINIMIZE));
    EXPECT_TRUE(minimized->GetBool("minimize", false));

    // Without a slot argument the message has no "slot" at all, so a reader has to check for the
    // field before relying on it. The default true proves that "docked" was really stored as
    // false.
    std::unique_ptr<BMessage> undocked = make_dock_changed_event(false);
    EXPECT_EQ(undocked->what, kMsgTrayDockChanged);
    EXPECT_FALSE(undocked->GetBool("docked", true));
    EXPECT_FALSE(undocked->HasRect("slot"));

    // The slot has a negative left and top, and must arrive unchanged, not clipped to zero.
    std::unique_ptr<BMessage> docked = make_dock_changed_event(true, BRect(-2, -3, 21, 20));
    EXPECT_TRUE(docked->GetBool("docked", false));
    EXPECT_EQ(docked->GetRect("slot", BRect()), BRect(-2, -3, 21, 20));
}

// Each row is a press after the one above it (the first after a fresh counter).
TEST(ClickCounter, CountsPressesCloseInTimePlaceAndButtons) {
    constexpr bigtime_t kTime = ClickCounter::kDoubleClickTime;
    constexpr float kNear = ClickCounter::kDoubleClickDistance;
    constexpr uint32 kPrimary = B_PRIMARY_MOUSE_BUTTON, kSecondary = B_SECONDARY_MOUSE_BUTTON;
    // Each press is measured from the one just before it, not from the first of the series: the
    // third comes kTime + 1 after the first but 1 after the second, so it counts 3. A press that
    // fails a limit becomes the new starting point. The literal points fit a kNear of 4: 10 + 4 =
    // 14, 10 - 4 = 6, 14 + 4 + 1 = 19 and 6 + 4 + 1 = 11. If that constant changes, they must
    // change too, or a row may break more than the one limit it is meant for.
    struct Press {
        bigtime_t when;
        BPoint where;
        uint32 buttons;
        int32 clicks;
    } presses[] = {
        {1000000, BPoint(10, 10), kPrimary, 1},
        {1000000 + kTime, BPoint(10 + kNear, 10 - kNear), kPrimary, 2},  // at the limits
        {1000000 + kTime + 1, BPoint(10 + kNear, 10 - kNear), kPrimary, 3},
        {2000000 + kTime + 2, BPoint(14, 6), kPrimary, 1},              // one too late
        {2000000 + kTime + 3, BPoint(14 + kNear + 1, 6), kPrimary, 1},  // too far across
        {2000000 + kTime + 4, BPoint(19, 6 + kNear + 1), kPrimary, 1},  // too far down
        {2000000 + kTime + 5, BPoint(19, 11), kSecondary, 1},           // another button
        {2000000 + kTime + 6, BPoint(19, 11), kSecondary, 2},
        {2000000, BPoint(19, 11), kSecondary, 1},  // earlier: not a follow-up
    };
    // One counter serves all the rows, so their order matters and a row cannot be moved or removed
    // alone.
    ClickCounter counter;
    for (const Press& p : presses)
        EXPECT_EQ(counter.Press(p.when, p.where, p.buttons), p.clicks) << p.when;
}

TEST(ClickCounter, ResetMakesTheNextPressSingle) {
    ClickCounter counter;
    EXPECT_EQ(counter.Press(1000, BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON), 1);
    EXPECT_EQ(counter.Press(1001, BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON), 2);
    // The presses are 1 apart in time and at one spot, so without the reset the next would count
    // 3. The last press shows that counting resumes normally afterwards.
    counter.Reset();
    EXPECT_EQ(counter.Press(1002, BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON), 1);
    EXPECT_EQ(counter.Press(1003, BPoint(0, 0), B_PRIMARY_MOUSE_BUTTON), 2);
}

}  // namespace
}  // namespace kit
