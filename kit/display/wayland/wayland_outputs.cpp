#include "kit/display/wayland/wayland_outputs.h"

#include <wayland-client.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>

namespace kit::wayland {

struct WaylandOutputs::Output {
    WaylandOutputs* owner = nullptr;
    uint32_t name = 0;
    Proxy<wl_output> output;
    Proxy<zxdg_output_v1> xdg;
    OutputState state;
};

// The listeners of both objects: every event changes the state under the owner's lock.
struct OutputListeners {
    static void Update(void* data, const std::function<void(OutputState&)>& apply) {
        auto* output = static_cast<WaylandOutputs::Output*>(data);
        std::lock_guard<std::mutex> lock(output->owner->fLock);
        apply(output->state);
        ++output->owner->fChanges;
    }

    static constexpr wl_output_listener kOutput = {
        .geometry =
            [](void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*,
               const char*, int32_t transform) {
                Update(data, [&](OutputState& s) {
                    s.x = x;
                    s.y = y;
                    s.transform = transform;
                });
            },
        .mode =
            [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
                if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
                Update(data, [&](OutputState& s) {
                    s.modeWidth = width;
                    s.modeHeight = height;
                });
            },
        .done = [](void*, wl_output*) {},
        .scale = [](void* data, wl_output*,
                    int32_t factor) { Update(data, [&](OutputState& s) { s.scale = factor; }); },
        .name = [](void* data, wl_output*,
                   const char* name) { Update(data, [&](OutputState& s) { s.name = name; }); },
        .description = [](void*, wl_output*, const char*) {},
    };

    static constexpr zxdg_output_v1_listener kXdg = {
        .logical_position =
            [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
                Update(data, [&](OutputState& s) {
                    s.logicalX = x;
                    s.logicalY = y;
                });
            },
        .logical_size =
            [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
                Update(data, [&](OutputState& s) {
                    s.logicalWidth = width;
                    s.logicalHeight = height;
                });
            },
        .done = [](void*, zxdg_output_v1*) {},
        .name =
            [](void* data, zxdg_output_v1*, const char* name) {
                Update(data, [&](OutputState& s) {
                    if (s.name.empty()) s.name = name;
                });
            },
        .description = [](void*, zxdg_output_v1*, const char*) {},
    };
};

WaylandOutputs::WaylandOutputs() = default;
WaylandOutputs::~WaylandOutputs() = default;

void WaylandOutputs::Add(uint32_t name, wl_output* proxy) {
    auto output = std::make_unique<Output>();
    output->owner = this;
    output->name = name;
    output->output.reset(proxy);
    wl_output_add_listener(proxy, &OutputListeners::kOutput, output.get());
    std::lock_guard<std::mutex> lock(fLock);
    _AttachXdg(*output);
    fOutputs.push_back(std::move(output));
    ++fChanges;
}

bool WaylandOutputs::Remove(uint32_t name) {
    // Destroyed under the lock: no ForEach is passing it in a request meanwhile.
    std::lock_guard<std::mutex> lock(fLock);
    auto it = std::find_if(fOutputs.begin(), fOutputs.end(),
                           [&](const auto& output) { return output->name == name; });
    if (it == fOutputs.end()) return false;
    fOutputs.erase(it);
    ++fChanges;
    return true;
}

void WaylandOutputs::UseXdgManager(zxdg_output_manager_v1* manager) {
    std::lock_guard<std::mutex> lock(fLock);
    fXdgManager = manager;
    for (auto& output : fOutputs) _AttachXdg(*output);
}

void WaylandOutputs::_AttachXdg(Output& output) {
    if (!fXdgManager || output.xdg) return;
    output.xdg.reset(zxdg_output_manager_v1_get_xdg_output(fXdgManager, output.output.get()));
    zxdg_output_v1_add_listener(output.xdg.get(), &OutputListeners::kXdg, &output);
}

std::vector<OutputState> WaylandOutputs::States() const {
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<OutputState> states;
    for (const auto& output : fOutputs) states.push_back(output->state);
    return states;
}

void WaylandOutputs::ForEach(
    const std::function<void(wl_output*, const OutputState&)>& visit) const {
    std::lock_guard<std::mutex> lock(fLock);
    for (const auto& output : fOutputs) visit(output->output.get(), output->state);
}

uint64_t WaylandOutputs::Changes() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fChanges;
}

}  // namespace kit::wayland
