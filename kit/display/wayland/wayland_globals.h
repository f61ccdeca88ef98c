// What a compositor offers, judged from the globals it advertises (interface names and versions)
// before anything is bound: at which version the display binds each interface it speaks, whether
// the display can open at all, and what the desktop lacks for the windows that float beside the
// pointer. Pure: a table test feeds it the lists that known compositors advertise.
//
// The floating tools need two protocols beyond the core ones: the layer shell
// (zwlr_layer_shell_v1), the only way a Wayland client places a surface itself, above the other
// windows; and screen capture (zwlr_screencopy_manager_v1), the only way it reads pixels that are
// not its own. wlroots compositors (sway, Hyprland, river, labwc, Wayfire) offer both; KWin offers
// the layer shell only; GNOME's mutter and weston neither.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit::wayland {

// One global of the registry as the compositor announced it.
struct AdvertisedGlobal {
    std::string interface;
    uint32_t version = 0;
};

// The newest version of an interface that the display's code speaks.
struct SpokenInterface {
    const char* interface;
    uint32_t newest;
};

// Every interface the display binds, with the newest version it speaks. One place for the
// names: the display binds by this table, the checks below read it.
const std::vector<SpokenInterface>& spoken_interfaces();

// The version to bind: the lower of what the compositor offers and what the display speaks; 0
// (do not bind) when either is 0.
constexpr uint32_t bind_version(uint32_t offered, uint32_t newest) {
    return offered < newest ? offered : newest;
}

// The highest version of `interface` among `globals`; 0 when it is not offered.
uint32_t offered_version(const std::vector<AdvertisedGlobal>& globals, std::string_view interface);

// The version the display binds `interface` at on these globals (spoken_interfaces); 0 when it
// is not offered or not spoken.
uint32_t chosen_version(const std::vector<AdvertisedGlobal>& globals, std::string_view interface);

// Why the display cannot open on these globals (the compositor misses wl_compositor, wl_shm or
// xdg_wm_base), as one line; empty when it can.
std::string missing_for_display(const std::vector<AdvertisedGlobal>& globals);

// What the floating tools find on a desktop.
struct ToolSupport {
    bool layerShell = false;     // zwlr_layer_shell_v1
    bool screenCapture = false;  // zwlr_screencopy_manager_v1

    bool Complete() const { return layerShell && screenCapture; }
    // One line naming what the desktop lacks ("this desktop lacks the layer-shell protocol
    // (zwlr_layer_shell_v1), which windows beside the pointer need"); empty when nothing.
    std::string Lacks() const;
};

ToolSupport tool_support(const std::vector<AdvertisedGlobal>& globals);

}  // namespace kit::wayland
