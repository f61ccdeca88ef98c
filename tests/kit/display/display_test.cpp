// Choosing the display: nothing opens one before it is needed, and a process that needs one
// when none can be opened says so and ends.
#include <cstdlib>

#include <gtest/gtest.h>

#include "kit/app/clipboard.h"
#include "kit/display/display.h"

namespace {

std::unique_ptr<kit::Display> open_failing(std::string* whyNot) {
    *whyNot = "the registered display cannot open";
    return nullptr;
}

TEST(DisplayChoiceDeathTest, WithoutAnyDisplayTheProcessSaysSoAndExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            if (kit::Display::IsOpen()) std::_Exit(3);  // must not have opened one before
            (void)kit::Display::Get();
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), ".+");
}

// A registered display is the one opened: by anything that needs a display, and by the first use
// of the clipboard, which must reach the system's clipboard.
TEST(DisplayChoiceDeathTest, TheRegisteredDisplayOpensOnFirstUse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool throughClipboard : {false, true}) {
        SCOPED_TRACE(throughClipboard ? "the clipboard" : "Display::Get");
        EXPECT_EXIT(
            {
                setenv("DISPLAY", ":1", 1);
                if (kit::Display::RegisterNative({"x11", "DISPLAY", open_failing}) != B_OK)
                    std::_Exit(3);
                if (throughClipboard)
                    (void)be_clipboard->Lock();
                else
                    (void)kit::Display::Get();
                std::_Exit(0);
            },
            testing::ExitedWithCode(1), "the registered display cannot open");
    }
}

TEST(DisplayChoice, NoDisplayIsRegisteredOnceOneIsOpen) {
    (void)kit::Display::InstallHeadless();
    EXPECT_EQ(kit::Display::RegisterNative({"x11", "DISPLAY", open_failing}), B_NOT_ALLOWED);
    EXPECT_EQ(kit::Display::RegisterNative({"x11", "DISPLAY", nullptr}), B_BAD_VALUE);
    EXPECT_STREQ(kit::Display::Get().Name(), "headless");
}

}  // namespace
