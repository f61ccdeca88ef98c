#include "kit/display/wayland/wayland_globals.h"

#include <gtest/gtest.h>

namespace kit::wayland {
namespace {

// What compositors advertise, trimmed to what the display looks at and a few it ignores.
// Debian 12's sway 1.7, as wayland-info lists it on its headless backend.
const std::vector<AdvertisedGlobal> kSway = {
    {"wl_shm", 1},
    {"wl_compositor", 4},
    {"wl_subcompositor", 1},
    {"wl_data_device_manager", 3},
    {"zxdg_output_manager_v1", 3},
    {"zwlr_layer_shell_v1", 4},
    {"xdg_wm_base", 2},
    {"zxdg_decoration_manager_v1", 1},
    {"wp_presentation", 1},
    {"zwlr_screencopy_manager_v1", 3},
    {"zwlr_data_control_manager_v1", 2},
    {"wp_viewporter", 1},
    {"xdg_activation_v1", 1},
    {"zwlr_virtual_pointer_manager_v1", 2},
    {"wl_seat", 7},
    {"wl_output", 4},
};
// KWin 5.27: the layer shell, but the screen only through its own interfaces.
const std::vector<AdvertisedGlobal> kKWin = {
    {"wl_compositor", 5},
    {"wl_shm", 1},
    {"wl_seat", 8},
    {"wl_output", 4},
    {"wl_output", 4},
    {"xdg_wm_base", 5},
    {"zxdg_output_manager_v1", 3},
    {"zwlr_layer_shell_v1", 4},
    {"zxdg_decoration_manager_v1", 1},
    {"wp_fractional_scale_manager_v1", 1},
    {"org_kde_kwin_server_decoration_manager", 1},
    {"org_kde_plasma_window_management", 16},
};
// GNOME's mutter 44: neither.
const std::vector<AdvertisedGlobal> kGnome = {
    {"wl_compositor", 5},     {"wl_shm", 1},
    {"wl_seat", 8},           {"wl_output", 4},
    {"xdg_wm_base", 5},       {"zxdg_output_manager_v1", 3},
    {"gtk_shell1", 5},        {"wp_viewporter", 1},
    {"xdg_activation_v1", 1}, {"zwp_primary_selection_device_manager_v1", 1},
};
// weston 10 on its headless backend: neither, and an older xdg_wm_base.
const std::vector<AdvertisedGlobal> kWeston = {
    {"wl_compositor", 4}, {"wl_subcompositor", 1}, {"wl_shm", 1},
    {"wl_output", 3},     {"xdg_wm_base", 1},      {"weston_desktop_shell", 1},
    {"wp_viewporter", 1}, {"wp_presentation", 1},  {"zxdg_output_manager_v1", 3},
};
// A kiosk compositor that shows one client full screen and has no desktop shell.
const std::vector<AdvertisedGlobal> kKiosk = {
    {"wl_compositor", 4},
    {"zwp_fullscreen_shell_v1", 1},
    {"wl_output", 3},
};

TEST(WaylandGlobals, WhatEachDesktopLacksForTheTools) {
    const struct {
        const char* desktop;
        const std::vector<AdvertisedGlobal>& globals;
        bool layerShell, screenCapture;
        const char* lacks;  // a part of the line, or "" for none
    } cases[] = {
        {"sway", kSway, true, true, ""},
        {"KWin", kKWin, true, false,
         "this desktop lacks screen capture (zwlr_screencopy_manager_v1)"},
        {"GNOME", kGnome, false, false,
         "this desktop lacks the layer-shell protocol (zwlr_layer_shell_v1) and screen capture "
         "(zwlr_screencopy_manager_v1)"},
        {"weston", kWeston, false, false, "lacks the layer-shell protocol"},
        {"a layer shell without capture",
         {{"zwlr_screencopy_manager_v1", 1}},
         false,
         true,
         "this desktop lacks the layer-shell protocol (zwlr_layer_shell_v1), which"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        const ToolSupport support = tool_support(c.globals);
        EXPECT_EQ(support.layerShell, c.layerShell);
        EXPECT_EQ(support.screenCapture, c.screenCapture);
        EXPECT_EQ(support.Complete(), c.layerShell && c.screenCapture);
        const std::string lacks = support.Lacks();
        if (*c.lacks == '\0') {
            EXPECT_EQ(lacks, "");
        } else {
            EXPECT_NE(lacks.find(c.lacks), std::string::npos) << lacks;
            EXPECT_EQ(lacks.find('\n'), std::string::npos) << "one line";
        }
    }
}

TEST(WaylandGlobals, TheDisplayOpensWhereTheCoreOfAWindowIsOffered) {
    EXPECT_EQ(missing_for_display(kSway), "");
    EXPECT_EQ(missing_for_display(kGnome), "");
    EXPECT_EQ(missing_for_display(kWeston), "");
    EXPECT_EQ(missing_for_display(kKiosk),
              "the compositor offers no wl_shm, xdg_wm_base, which every window needs");
    EXPECT_EQ(missing_for_display({}),
              "the compositor offers no wl_compositor, wl_shm, xdg_wm_base, which every window "
              "needs");
}

TEST(WaylandGlobals, EachInterfaceIsBoundAtTheLowerOfOfferedAndSpoken) {
    const struct {
        const std::vector<AdvertisedGlobal>& globals;
        const char* interface;
        uint32_t version;
    } cases[] = {
        {kSway, "wl_output", 4},
        {kSway, "zwlr_screencopy_manager_v1", 3},
        {kSway, "zwlr_layer_shell_v1", 4},
        {kSway, "zwlr_data_control_manager_v1", 1},  // offered 2, spoken 1
        {kSway, "wl_seat", 7},
        {kKWin, "wl_seat", 7},      // offered 8
        {kKWin, "xdg_wm_base", 2},  // offered 5
        {kWeston, "xdg_wm_base", 1},
        {kWeston, "wl_output", 3},
        {kGnome, "zwlr_layer_shell_v1", 0},             // not offered
        {kSway, "zwlr_virtual_pointer_manager_v1", 0},  // offered, not spoken
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interface);
        EXPECT_EQ(chosen_version(c.globals, c.interface), c.version);
    }
    // Two outputs of different versions: the highest counts.
    EXPECT_EQ(offered_version({{"wl_output", 2}, {"wl_output", 4}}, "wl_output"), 4u);
    for (const SpokenInterface& spoken : spoken_interfaces()) EXPECT_GT(spoken.newest, 0u);
}

}  // namespace
}  // namespace kit::wayland
