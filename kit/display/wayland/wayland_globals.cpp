#include "kit/display/wayland/wayland_globals.h"

#include <algorithm>

namespace kit::wayland {

namespace {

constexpr std::string_view kLayerShell = "zwlr_layer_shell_v1";
constexpr std::string_view kScreencopy = "zwlr_screencopy_manager_v1";

}  // namespace

const std::vector<SpokenInterface>& spoken_interfaces() {
    // wl_output 4 names its outputs; zxdg_output_manager_v1 3 ends an output's description with
    // wl_output.done; wl_seat 7 maps its keymap privately; zwlr_screencopy_manager_v1 3 lists
    // its buffer types and ends them with buffer_done.
    static const std::vector<SpokenInterface> spoken = {
        {"wl_compositor", 4},
        {"wl_shm", 1},
        {"wl_seat", 7},
        {"wl_output", 4},
        {"wl_data_device_manager", 3},
        {"xdg_wm_base", 2},
        {"zxdg_output_manager_v1", 3},
        {"wp_viewporter", 1},
        {"wp_fractional_scale_manager_v1", 1},
        {"zxdg_decoration_manager_v1", 1},
        {"xdg_activation_v1", 1},
        {"zwlr_layer_shell_v1", 4},
        {"zwlr_screencopy_manager_v1", 3},
        {"zwlr_data_control_manager_v1", 1},
    };
    return spoken;
}

uint32_t offered_version(const std::vector<AdvertisedGlobal>& globals, std::string_view interface) {
    uint32_t best = 0;
    for (const AdvertisedGlobal& global : globals)
        if (global.interface == interface) best = std::max(best, global.version);
    return best;
}

uint32_t chosen_version(const std::vector<AdvertisedGlobal>& globals, std::string_view interface) {
    for (const SpokenInterface& spoken : spoken_interfaces())
        if (spoken.interface == interface)
            return bind_version(offered_version(globals, interface), spoken.newest);
    return 0;
}

std::string missing_for_display(const std::vector<AdvertisedGlobal>& globals) {
    std::string missing;
    for (const char* needed : {"wl_compositor", "wl_shm", "xdg_wm_base"}) {
        if (offered_version(globals, needed) != 0) continue;
        missing += missing.empty() ? "" : ", ";
        missing += needed;
    }
    if (missing.empty()) return {};
    return "the compositor offers no " + missing + ", which every window needs";
}

std::string ToolSupport::Lacks() const {
    if (!layerShell && !screenCapture)
        return "this desktop lacks the layer-shell protocol (zwlr_layer_shell_v1) and screen "
               "capture (zwlr_screencopy_manager_v1), which windows beside the pointer and "
               "reading the screen need";
    if (!layerShell)
        return "this desktop lacks the layer-shell protocol (zwlr_layer_shell_v1), which windows "
               "beside the pointer need";
    if (!screenCapture)
        return "this desktop lacks screen capture (zwlr_screencopy_manager_v1), which reading "
               "the screen needs";
    return {};
}

ToolSupport tool_support(const std::vector<AdvertisedGlobal>& globals) {
    return {offered_version(globals, kLayerShell) != 0, offered_version(globals, kScreencopy) != 0};
}

}  // namespace kit::wayland
