// Choosing the display: nothing opens one before it is needed, and a process that needs one
// when none can be opened says so and ends.
#include <cstdlib>

#include <gtest/gtest.h>

#include "kit/display/display.h"

namespace {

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

}  // namespace
