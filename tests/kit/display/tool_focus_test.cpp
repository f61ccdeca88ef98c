// A floating tool's loss of the focus: the keyboard's counts, the pointer's does not, and a focus
// away from the pointer counts only once the window manager had time to follow the pointer.
#include "kit/display/tool_focus.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

using namespace std::chrono_literals;

constexpr TopLevelId kFirst = 0x400005, kSecond = 0x400009, kThird = 0x40000d, kSelf = 0x600003,
                     kRoot = 0x50d;
const ToolFocusLooks::Time kStart = ToolFocusLooks::Time() + 1h;

TEST(ToolFocus, AToolLosesTheFocusToTheKeyboardNotToThePointer) {
    EXPECT_TRUE(tool_focus_loss_counts({kFirst, kRoot, kSelf}))
        << "focus moved while the pointer is on the desktop";
    EXPECT_FALSE(tool_focus_loss_counts({kFirst, kFirst, kSelf})) << "focus followed the pointer";
    EXPECT_FALSE(tool_focus_loss_counts({0, kRoot, kSelf})) << "the focus went nowhere";
    // Under focus-follows-mouse the pointer can take the focus away and the window manager give
    // it back before the loss is handled.
    EXPECT_FALSE(tool_focus_loss_counts({kSelf, kRoot, kSelf})) << "the focus came back";
}

TEST(ToolFocus, ALookKeepsWaitsOrLosesByWhereThePointerWent) {
    constexpr int last = ToolFocusLooks::kMostLooks - 1;
    const struct {
        const char* what;
        TopLevelId focused, underPointer, underPointerBefore;
        int looksBefore;
        FocusLook look;
    } cases[] = {
        {"the focus followed the pointer meanwhile", kSecond, kSecond, kSecond, 0,
         FocusLook::kKeep},
        {"the focus came back to the tool", kSelf, kSecond, kSecond, 0, FocusLook::kKeep},
        {"the focus went nowhere", 0, kSecond, kSecond, 0, FocusLook::kKeep},
        {"the pointer went on to another window", kFirst, kThird, kSecond, 0,
         FocusLook::kWaitAgain},
        {"the pointer stayed and the focus did not follow", kFirst, kSecond, kSecond, 0,
         FocusLook::kLose},
        {"the pointer is still on its way at the last look", kFirst, kThird, kSecond, last,
         FocusLook::kLose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ToolFocusLooks::Decide({c.focused, c.underPointer, kSelf}, c.underPointerBefore,
                                         c.looksBefore),
                  c.look);
    }
}

TEST(ToolFocus, TheLooksAreScheduledOneWaitApartAndEnd) {
    ToolFocusLooks looks;
    EXPECT_FALSE(looks.Lost(kStart, {kFirst, kFirst, kSelf}));  // does not count: none pending
    EXPECT_FALSE(looks.Pending());

    ASSERT_TRUE(looks.Lost(kStart, {kFirst, kSecond, kSelf}));
    EXPECT_EQ(looks.Due(), kStart + ToolFocusLooks::kWait);
    EXPECT_FALSE(looks.Lost(kStart + 1ms, {kFirst, kThird, kSelf}));  // one pending is enough
    EXPECT_EQ(looks.Due(), kStart + ToolFocusLooks::kWait);

    // The pointer keeps going to other windows: a look a wait after the last, up to the bound.
    ToolFocusLooks::Time now = kStart + ToolFocusLooks::kWait;
    for (int look = 1; look < ToolFocusLooks::kMostLooks; ++look) {
        SCOPED_TRACE(look);
        const TopLevelId under = look % 2 ? kThird : kSecond;
        ASSERT_EQ(looks.Look(now, ToolFocusFacts{kFirst, under, kSelf}), FocusLook::kWaitAgain);
        EXPECT_EQ(looks.Due(), now + ToolFocusLooks::kWait);
        now += ToolFocusLooks::kWait;
    }
    EXPECT_EQ(looks.Look(now, ToolFocusFacts{kFirst, kSecond, kSelf}), FocusLook::kLose);
    EXPECT_FALSE(looks.Pending());
}

TEST(ToolFocus, ALookThatCannotReadTheFactsOrACancelKeepsTheFocus) {
    ToolFocusLooks looks;
    ASSERT_TRUE(looks.Lost(kStart, {kFirst, kSecond, kSelf}));
    EXPECT_EQ(looks.Look(kStart + ToolFocusLooks::kWait, std::nullopt), FocusLook::kKeep);
    EXPECT_FALSE(looks.Pending());

    ASSERT_TRUE(looks.Lost(kStart, {kFirst, kSecond, kSelf}));
    looks.Cancel();
    EXPECT_FALSE(looks.Pending());
    EXPECT_FALSE(looks.Due());
    EXPECT_EQ(looks.Look(kStart + ToolFocusLooks::kWait, ToolFocusFacts{kFirst, kSecond, kSelf}),
              FocusLook::kKeep);
}

}  // namespace
}  // namespace kit
