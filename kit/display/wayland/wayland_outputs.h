// WaylandOutputs: the outputs a compositor announces, each a wl_output with its xdg_output, and
// what they say about themselves (wayland_output_frames.h turns that into monitors and a scale).
//
// Outputs come and go while the display is open (a monitor plugged in, `swaymsg create_output`):
// the registry's events, dispatched on the display's event thread, add and remove them; every
// other thread reads under the lock. A thread that passes an output's wl_output in a request (a
// screen capture) does so inside ForEach, so the output cannot be destroyed meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kit/display/wayland/wayland_output_frames.h"
#include "kit/display/wayland/wayland_proxy.h"

struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace kit::wayland {

struct OutputListeners;

class WaylandOutputs {
public:
    WaylandOutputs();
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;
    ~WaylandOutputs();

    // An output the registry announced as global `name`, bound by the caller (owned from now on).
    void Add(uint32_t name, wl_output* output);
    // The registry's global `name` went; false when it was no output.
    bool Remove(uint32_t name);
    // Gives every output, now and later, its xdg_output (the logical frame). Not owned.
    void UseXdgManager(zxdg_output_manager_v1* manager);

    // What every output has said so far, in the order they came.
    std::vector<OutputState> States() const;
    // Calls `visit` for every output with its state, under the lock (see the top).
    void ForEach(const std::function<void(wl_output*, const OutputState&)>& visit) const;
    // Grows by one at every change of any output's frame or scale.
    uint64_t Changes() const;

private:
    struct Output;
    friend struct OutputListeners;
    void _AttachXdg(Output& output);  // with fLock held

    mutable std::mutex fLock;
    zxdg_output_manager_v1* fXdgManager = nullptr;
    std::vector<std::unique_ptr<Output>> fOutputs;
    uint64_t fChanges = 0;
};

}  // namespace kit::wayland
