// Which registered native display the environment names, and what is said when none can open.
#include "kit/display/display_choice.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "kit/display/display.h"
#include "kit/support/program_variable.h"

namespace kit {
namespace {

std::unique_ptr<Display> open_nothing(std::string*) { return nullptr; }

const std::vector<NativeDisplayEntry> kBoth = {{"wayland", "WAYLAND_DISPLAY", open_nothing},
                                               {"x11", "DISPLAY", open_nothing}};

TEST(DisplayChoice, TheEnvironmentNamesTheDisplay) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> environment;
        const char* chosen;  // null: none
        const char* whyNot;  // a part of the line, when none is chosen
    };
    const Case cases[] = {
        {"only DISPLAY", {{"DISPLAY", ":1"}}, "x11", nullptr},
        {"only WAYLAND_DISPLAY", {{"WAYLAND_DISPLAY", "wayland-1"}}, "wayland", nullptr},
        {"both: the more specific",
         {{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "w"}},
         "wayland",
         nullptr},
        {"an empty variable is not set",
         {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":1"}},
         "x11",
         nullptr},
        {"none: the most general, which says why itself", {}, "x11", nullptr},
        {"forced", {{"WAYLAND_DISPLAY", "w"}, {"TOOL_DISPLAY", "x11"}}, "x11", nullptr},
        {"forced, empty: as if not",
         {{"WAYLAND_DISPLAY", "w"}, {"TOOL_DISPLAY", ""}},
         "wayland",
         nullptr},
        {"forced to one the program lacks",
         {{"DISPLAY", ":1"}, {"TOOL_DISPLAY", "mir"}},
         nullptr,
         "TOOL_DISPLAY=mir names no display of this program (it has: wayland, x11)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const NativeDisplayChoice choice =
            choose_native_display(kBoth, "TOOL_DISPLAY", [&](const char* name) -> const char* {
                auto found = c.environment.find(name);
                return found == c.environment.end() ? nullptr : found->second.c_str();
            });
        if (c.chosen) {
            ASSERT_NE(choice.entry, nullptr);
            EXPECT_STREQ(choice.entry->name, c.chosen);
            EXPECT_EQ(choice.whyNot, "");
        } else {
            EXPECT_EQ(choice.entry, nullptr);
            EXPECT_EQ(choice.whyNot, c.whyNot);
        }
    }
}

TEST(DisplayChoice, AProgramBuiltWithoutADisplaySaysSo) {
    const NativeDisplayChoice choice =
        choose_native_display({}, "TOOL_DISPLAY", [](const char*) { return ":1"; });
    EXPECT_EQ(choice.entry, nullptr);
    EXPECT_EQ(choice.whyNot, "no display is available (this program was built without one)");
}

TEST(DisplayChoice, TheForcingVariableIsNamedFromTheProgramFile) {
    EXPECT_EQ(program_variable("spyglint", "_DISPLAY"), "SPYGLINT_DISPLAY");
    EXPECT_EQ(program_variable("my-tool.2", "_TRAY"), "MY_TOOL_2_TRAY");
    EXPECT_EQ(program_variable(nullptr, "_TRAY"), "_TRAY");
}

}  // namespace
}  // namespace kit
