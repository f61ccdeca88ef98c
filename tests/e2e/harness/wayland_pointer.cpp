#include "tests/e2e/harness/wayland_pointer.h"

#include <wayland-client.h>
#include <wlr-virtual-pointer-unstable-v1-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

namespace e2e {

struct WaylandPointer::State {
    struct Output {
        uint32_t name = 0;
        wl_output* output = nullptr;
        zxdg_output_v1* xdg = nullptr;
        int x = 0, y = 0, width = 0, height = 0;
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zxdg_output_manager_v1* xdg_manager = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;

    ~State() {
        for (auto& output : outputs) Drop(*output);
        if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
        if (manager) zwlr_virtual_pointer_manager_v1_destroy(manager);
        if (xdg_manager) zxdg_output_manager_v1_destroy(xdg_manager);
        if (seat) wl_seat_destroy(seat);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    static void Drop(Output& output) {
        if (output.xdg) zxdg_output_v1_destroy(output.xdg);
        if (output.output) wl_output_destroy(output.output);
        output.xdg = nullptr;
        output.output = nullptr;
    }

    void Describe(Output& output) {
        if (!xdg_manager || output.xdg) return;
        static const zxdg_output_v1_listener listener = {
            .logical_position =
                [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
                    static_cast<Output*>(data)->x = x;
                    static_cast<Output*>(data)->y = y;
                },
            .logical_size =
                [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
                    static_cast<Output*>(data)->width = width;
                    static_cast<Output*>(data)->height = height;
                },
            .done = [](void*, zxdg_output_v1*) {},
            .name = [](void*, zxdg_output_v1*, const char*) {},
            .description = [](void*, zxdg_output_v1*, const char*) {},
        };
        output.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_manager, output.output);
        zxdg_output_v1_add_listener(output.xdg, &listener, &output);
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version) {
        auto* state = static_cast<State*>(data);
        if (strcmp(interface, wl_seat_interface.name) == 0 && !state->seat) {
            state->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 1u)));
        } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
            state->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
            state->xdg_manager = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
            for (auto& output : state->outputs) state->Describe(*output);
        } else if (strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<Output>();
            output->name = name;
            output->output = static_cast<wl_output*>(
                wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 2u)));
            state->Describe(*output);
            state->outputs.push_back(std::move(output));
        }
    }

    static void GlobalRemove(void* data, wl_registry*, uint32_t name) {
        auto& outputs = static_cast<State*>(data)->outputs;
        for (auto it = outputs.begin(); it != outputs.end(); ++it) {
            if ((*it)->name != name) continue;
            Drop(**it);
            outputs.erase(it);
            return;
        }
    }

    static uint32_t Now() {
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    }
};

std::unique_ptr<WaylandPointer> WaylandPointer::Connect(const std::string& socket,
                                                        std::string* error) {
    auto state = std::make_unique<State>();
    state->display = wl_display_connect(socket.c_str());
    if (!state->display) {
        *error = "the virtual pointer cannot connect to " + socket + ": " + strerror(errno);
        return nullptr;
    }
    static const wl_registry_listener listener = {State::Global, State::GlobalRemove};
    state->registry = wl_display_get_registry(state->display);
    wl_registry_add_listener(state->registry, &listener, state.get());
    if (wl_display_roundtrip(state->display) < 0 || wl_display_roundtrip(state->display) < 0) {
        *error = "the compositor at " + socket + " did not answer the virtual pointer";
        return nullptr;
    }
    if (!state->manager || !state->xdg_manager) {
        *error = "the compositor at " + socket + " offers no virtual pointers or no xdg_output";
        return nullptr;
    }
    state->pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(state->manager, state->seat);
    if (wl_display_roundtrip(state->display) < 0) {
        *error = "the compositor at " + socket + " refused a virtual pointer";
        return nullptr;
    }
    return std::unique_ptr<WaylandPointer>(new WaylandPointer(std::move(state)));
}

WaylandPointer::WaylandPointer(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandPointer::~WaylandPointer() = default;

bool WaylandPointer::MoveTo(int x, int y) {
    // The outputs' layout now (a round trip takes in any that came or went).
    if (wl_display_roundtrip(state_->display) < 0) return false;
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const auto& output : state_->outputs) {
        if (output->width <= 0) continue;
        left = std::min(left, output->x);
        top = std::min(top, output->y);
        right = std::max(right, output->x + output->width);
        bottom = std::max(bottom, output->y + output->height);
    }
    if (left >= right || x < left || y < top || x >= right || y >= bottom) return false;
    // The compositor maps 0 to the extent onto the layout's box: whole steps land on whole pixels.
    zwlr_virtual_pointer_v1_motion_absolute(state_->pointer, State::Now(), uint32_t(x - left),
                                            uint32_t(y - top), uint32_t(right - left),
                                            uint32_t(bottom - top));
    zwlr_virtual_pointer_v1_frame(state_->pointer);
    return wl_display_roundtrip(state_->display) >= 0;
}

bool WaylandPointer::Click(unsigned button) {
    zwlr_virtual_pointer_v1_button(state_->pointer, State::Now(), button,
                                   WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(state_->pointer);
    zwlr_virtual_pointer_v1_button(state_->pointer, State::Now(), button,
                                   WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(state_->pointer);
    return wl_display_roundtrip(state_->display) >= 0;
}

}  // namespace e2e
