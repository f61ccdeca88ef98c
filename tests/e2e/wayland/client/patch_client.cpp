// A Wayland client of the tests' own that shows one coloured patch: an xdg_toplevel whose every
// pixel is one colour, as large as the compositor configures it (200x150 where it leaves the
// choice), drawn at the given buffer scale so that its device pixels are the colour too. The
// test places it (sway: floating, moved, resized through swaymsg) and knows where its pixels are.
//
//   wayland_patch_client --color 1a2b3c --app-id patch [--scale 2]
//
// Prints "shown <width>x<height>" (logical size) each time it has drawn a new size.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wm_base = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    uint32_t color = 0xff808080;
    int scale = 1;
    int width = 200, height = 150;  // logical
    int pending_width = 0, pending_height = 0;
    int drawn_width = 0, drawn_height = 0;
    bool closed = false;
};

void draw(Client& c) {
    const int w = c.width * c.scale, h = c.height * c.scale, stride = w * 4;
    const size_t size = size_t(stride) * size_t(h);
    const int fd = memfd_create("patch", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
        perror("patch client: shared memory");
        exit(1);
    }
    auto* pixels =
        static_cast<uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    for (size_t i = 0; i < size / 4; ++i) pixels[i] = c.color;
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, int32_t(size));
    if (c.buffer) wl_buffer_destroy(c.buffer);
    c.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_set_buffer_scale(c.surface, c.scale);
    wl_surface_attach(c.surface, c.buffer, 0, 0);
    wl_surface_damage_buffer(c.surface, 0, 0, w, h);
    wl_surface_commit(c.surface);
    if (c.width != c.drawn_width || c.height != c.drawn_height) {
        c.drawn_width = c.width;
        c.drawn_height = c.height;
        printf("shown %dx%d\n", c.width, c.height);
        fflush(stdout);
    }
}

const xdg_wm_base_listener kWmBase = {
    .ping = [](void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const xdg_toplevel_listener kToplevel = {
    .configure =
        [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
            auto& c = *static_cast<Client*>(data);
            c.pending_width = width;
            c.pending_height = height;
        },
    .close = [](void* data, xdg_toplevel*) { static_cast<Client*>(data)->closed = true; },
    .configure_bounds = [](void*, xdg_toplevel*, int32_t, int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

const xdg_surface_listener kSurface = {
    .configure =
        [](void* data, xdg_surface* surface, uint32_t serial) {
            auto& c = *static_cast<Client*>(data);
            if (c.pending_width > 0) c.width = c.pending_width;
            if (c.pending_height > 0) c.height = c.pending_height;
            xdg_surface_ack_configure(surface, serial);
            draw(c);
        },
};

const wl_registry_listener kRegistry = {
    .global =
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            auto& c = *static_cast<Client*>(data);
            if (strcmp(interface, wl_compositor_interface.name) == 0)
                c.compositor = static_cast<wl_compositor*>(
                    wl_registry_bind(registry, name, &wl_compositor_interface, 4));
            else if (strcmp(interface, wl_shm_interface.name) == 0)
                c.shm =
                    static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
            else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
                c.wm_base = static_cast<xdg_wm_base*>(
                    wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        },
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

int main(int argc, char** argv) {
    Client c;
    std::string app_id = "patch";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--color")
            c.color = 0xff000000u | uint32_t(strtoul(argv[i + 1], nullptr, 16));
        else if (option == "--app-id")
            app_id = argv[i + 1];
        else if (option == "--scale")
            c.scale = atoi(argv[i + 1]) > 0 ? atoi(argv[i + 1]) : 1;
    }
    c.display = wl_display_connect(nullptr);
    if (!c.display) {
        fprintf(stderr, "patch client: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &kRegistry, &c);
    wl_display_roundtrip(c.display);
    if (!c.compositor || !c.shm || !c.wm_base) {
        fprintf(stderr,
                "patch client: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    xdg_wm_base_add_listener(c.wm_base, &kWmBase, nullptr);
    c.surface = wl_compositor_create_surface(c.compositor);
    c.xdg = xdg_wm_base_get_xdg_surface(c.wm_base, c.surface);
    xdg_surface_add_listener(c.xdg, &kSurface, &c);
    c.toplevel = xdg_surface_get_toplevel(c.xdg);
    xdg_toplevel_add_listener(c.toplevel, &kToplevel, &c);
    xdg_toplevel_set_app_id(c.toplevel, app_id.c_str());
    xdg_toplevel_set_title(c.toplevel, app_id.c_str());
    wl_surface_commit(c.surface);
    while (!c.closed && wl_display_dispatch(c.display) >= 0) {}
    return 0;
}
