#include "kit/display/wayland/wayland_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display_events.h"
#include "kit/display/wayland/wayland_display.h"
#include "kit/display/wayland/wayland_shm_buffer.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/pixel_rules.h"

namespace kit::wayland {

namespace {

constexpr clipping_rect kNothing{0, 0, -1, -1};

clipping_rect united(const clipping_rect& a, const clipping_rect& b) {
    if (!a.IsValid()) return b;
    if (!b.IsValid()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

clipping_rect clipped(const clipping_rect& r, int32 width, int32 height) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width - 1),
            std::min(r.bottom, height - 1)};
}

// A frame's Width() or Height() as a count of pixels, at least one.
int32 pixels_of(float extent) { return std::max(1, int32(std::lround(extent)) + 1); }

// How long Present waits for the compositor to let a buffer go before it leaves the frame to
// the buffer's release.
constexpr auto kReleaseWait = std::chrono::milliseconds(50);

bool titled(window_look look) {
    return look == B_TITLED_WINDOW_LOOK || look == B_DOCUMENT_WINDOW_LOOK ||
           look == B_FLOATING_WINDOW_LOOK || look == B_MODAL_WINDOW_LOOK;
}

}  // namespace

struct WaylandWindow::Core {
    explicit Core(WaylandDisplay& owner) : display(owner) {}

    WaylandDisplay& display;
    std::shared_ptr<WindowEventPort> port;
    int32 scale = 1;

    std::mutex lock;
    std::condition_variable released;

    Proxy<wl_surface> surface;
    Proxy<xdg_surface> xdgSurface;
    Proxy<xdg_toplevel> toplevel;
    Proxy<zxdg_toplevel_decoration_v1> decoration;

    std::string title;
    window_look look = B_TITLED_WINDOW_LOOK;
    uint32 flags = 0;
    float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;  // 0 max: none
    int32 width = 1, height = 1;  // logical pixels across and down
    BPoint asked;                 // MoveTo's last place, which only the compositor could give

    bool shown = false;
    bool configured = false;  // the compositor's first configure since Show answered
    bool active = false;
    int32 configuredWidth = 0, configuredHeight = 0;  // the last configure's size, 0: ours
    bool configuredActive = false;

    // The window's pixels, device pixels, as the kit presented them.
    std::vector<uint32_t> pixels;
    int32 pixelWidth = 0, pixelHeight = 0;

    struct Slot {
        Core* core = nullptr;
        std::unique_ptr<ShmBuffer> buffer;
        bool busy = false;
        clipping_rect stale = kNothing;  // changed since this buffer was last written
        bool whole = true;               // written never, or at another size
    };
    Slot slots[2];
    clipping_rect damage = kNothing;  // changed since the last commit
    bool commitWaits = false;         // a commit waits for a buffer or for the configure

    void Post(BMessage* event) { port->Deliver(event); }

    void ResizePixels() {
        const int32 w = width * scale, h = height * scale;
        if (w == pixelWidth && h == pixelHeight) return;
        std::vector<uint32_t> resized(size_t(w) * size_t(h), 0);
        for (int32 y = 0; y < std::min(h, pixelHeight); ++y)
            std::memcpy(&resized[size_t(y) * w], &pixels[size_t(y) * pixelWidth],
                        size_t(std::min(w, pixelWidth)) * 4);
        pixels.swap(resized);
        pixelWidth = w;
        pixelHeight = h;
        for (Slot& slot : slots) slot.whole = true;
        damage = {0, 0, w - 1, h - 1};
    }

    void Changed(const clipping_rect& area) {
        for (Slot& slot : slots) slot.stale = united(slot.stale, area);
        damage = united(damage, area);
    }

    void SendAttributes() {
        xdg_toplevel_set_title(toplevel.get(), title.c_str());
        xdg_toplevel_set_app_id(toplevel.get(), program_invocation_short_name);
        SendLimits();
        if (decoration)
            zxdg_toplevel_decoration_v1_set_mode(
                decoration.get(), titled(look) ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE
                                               : ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
    }

    void SendLimits() {
        if (flags & B_NOT_RESIZABLE) {
            xdg_toplevel_set_min_size(toplevel.get(), width, height);
            xdg_toplevel_set_max_size(toplevel.get(), width, height);
            return;
        }
        xdg_toplevel_set_min_size(toplevel.get(), pixels_of(minWidth), pixels_of(minHeight));
        xdg_toplevel_set_max_size(toplevel.get(), maxWidth > 0 ? pixels_of(maxWidth) : 0,
                                  maxHeight > 0 ? pixels_of(maxHeight) : 0);
    }

    // Shows the pixels: into a free buffer what it lacks, attached, damaged and committed. Left
    // to the next configure or release when the toplevel is not configured or both buffers are
    // the compositor's.
    void Commit() {
        commitWaits = true;
        if (!shown || !configured) return;
        ResizePixels();
        Slot* slot = !slots[0].busy ? &slots[0] : !slots[1].busy ? &slots[1] : nullptr;
        if (!slot) return;
        if (!slot->buffer ||
            !slot->buffer->Fits(pixelWidth, pixelHeight, pixelWidth * 4, WL_SHM_FORMAT_XRGB8888)) {
            std::string whyNot;
            slot->buffer = ShmBuffer::Create(display.Connection().Shm(), pixelWidth, pixelHeight,
                                             pixelWidth * 4, WL_SHM_FORMAT_XRGB8888, &whyNot);
            if (!slot->buffer) {
                fprintf(stderr, "%s: %s\n", program_invocation_short_name, whyNot.c_str());
                return;
            }
            wl_buffer_add_listener(slot->buffer->Buffer(), &kBufferListener, slot);
            slot->whole = true;
        }
        const clipping_rect copy = clipped(
            slot->whole ? clipping_rect{0, 0, pixelWidth - 1, pixelHeight - 1} : slot->stale,
            pixelWidth, pixelHeight);
        for (int32 y = copy.top; copy.IsValid() && y <= copy.bottom; ++y)
            std::memcpy(
                slot->buffer->Data() + size_t(y) * slot->buffer->Stride() + size_t(copy.left) * 4,
                &pixels[size_t(y) * pixelWidth + copy.left], size_t(copy.Width()) * 4);
        const clipping_rect damaged =
            clipped(slot->whole ? clipping_rect{0, 0, pixelWidth - 1, pixelHeight - 1} : damage,
                    pixelWidth, pixelHeight);
        slot->whole = false;
        slot->stale = kNothing;
        slot->busy = true;
        damage = kNothing;
        commitWaits = false;
        wl_surface_set_buffer_scale(surface.get(), scale);
        wl_surface_attach(surface.get(), slot->buffer->Buffer(), 0, 0);
        if (damaged.IsValid())
            wl_surface_damage_buffer(surface.get(), damaged.left, damaged.top, damaged.Width(),
                                     damaged.Height());
        wl_surface_commit(surface.get());
        wl_display_flush(display.Connection().Raw());
    }

    static const wl_buffer_listener kBufferListener;
    static const xdg_surface_listener kSurfaceListener;
    static const xdg_toplevel_listener kToplevelListener;
};

const wl_buffer_listener WaylandWindow::Core::kBufferListener = {
    .release =
        [](void* data, wl_buffer*) {
            auto* slot = static_cast<Slot*>(data);
            Core& core = *slot->core;
            std::lock_guard<std::mutex> lock(core.lock);
            slot->busy = false;
            if (core.commitWaits) core.Commit();
            core.released.notify_all();
        },
};

const xdg_toplevel_listener WaylandWindow::Core::kToplevelListener = {
    .configure =
        [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
            auto* core = static_cast<Core*>(data);
            bool activated = false;
            for (const uint32_t* state = static_cast<const uint32_t*>(states->data);
                 reinterpret_cast<const char*>(state) <
                 static_cast<const char*>(states->data) + states->size;
                 ++state)
                if (*state == XDG_TOPLEVEL_STATE_ACTIVATED) activated = true;
            std::lock_guard<std::mutex> lock(core->lock);
            core->configuredWidth = width;
            core->configuredHeight = height;
            core->configuredActive = activated;
        },
    .close = [](void* data,
                xdg_toplevel*) { static_cast<Core*>(data)->Post(make_close_request().release()); },
    .configure_bounds = [](void*, xdg_toplevel*, int32_t, int32_t) {},
    .wm_capabilities = [](void*, xdg_toplevel*, wl_array*) {},
};

const xdg_surface_listener WaylandWindow::Core::kSurfaceListener = {
    .configure =
        [](void* data, xdg_surface* xdgSurface, uint32_t serial) {
            auto* core = static_cast<Core*>(data);
            std::vector<BMessage*> events;
            {
                std::lock_guard<std::mutex> lock(core->lock);
                xdg_surface_ack_configure(xdgSurface, serial);
                if (!core->shown) return;
                const int32 w = core->configuredWidth > 0 ? core->configuredWidth : core->width;
                const int32 h = core->configuredHeight > 0 ? core->configuredHeight : core->height;
                if (w != core->width || h != core->height) {
                    core->width = w;
                    core->height = h;
                    events.push_back(
                        make_resized_event(float(w - 1), float(h - 1), system_time()).release());
                }
                if (core->configuredActive != core->active) {
                    core->active = core->configuredActive;
                    events.push_back(make_activation_event(core->active, system_time()).release());
                }
                core->configured = true;
                core->Commit();
            }
            for (BMessage* event : events) core->Post(event);
        },
};

std::unique_ptr<WaylandWindow> WaylandWindow::Create(WaylandDisplay& display,
                                                     const NativeWindowParams& params) {
    WaylandConnection& connection = display.Connection();
    if (!connection.Compositor() || !connection.WmBase() || !connection.Shm()) return nullptr;
    auto core = std::make_shared<Core>(display);
    core->port = params.port;
    core->scale = std::max(1, display.Scale().pixels);
    core->title = params.title ? params.title : "";
    core->look = params.look;
    core->flags = params.flags;
    core->width = pixels_of(params.frame.Width());
    core->height = pixels_of(params.frame.Height());
    core->asked = params.frame.LeftTop();
    for (Core::Slot& slot : core->slots) slot.core = core.get();
    core->surface.reset(wl_compositor_create_surface(connection.Compositor()));
    if (!core->surface) return nullptr;
    core->xdgSurface.reset(xdg_wm_base_get_xdg_surface(connection.WmBase(), core->surface.get()));
    xdg_surface_add_listener(core->xdgSurface.get(), &Core::kSurfaceListener, core.get());
    core->toplevel.reset(xdg_surface_get_toplevel(core->xdgSurface.get()));
    xdg_toplevel_add_listener(core->toplevel.get(), &Core::kToplevelListener, core.get());
    if (connection.Decorations())
        core->decoration.reset(zxdg_decoration_manager_v1_get_toplevel_decoration(
            connection.Decorations(), core->toplevel.get()));
    display.Seat().Add(core->surface.get(), core->port, [raw = core.get()] {
        std::lock_guard<std::mutex> lock(raw->lock);
        return raw->asked;
    });
    return std::unique_ptr<WaylandWindow>(new WaylandWindow(display, std::move(core)));
}

WaylandWindow::WaylandWindow(WaylandDisplay& display, std::shared_ptr<Core> core)
    : fDisplay(display), fCore(std::move(core)) {}

WaylandWindow::~WaylandWindow() {
    fDisplay.Seat().Remove(fCore->surface.get());
    {
        std::lock_guard<std::mutex> lock(fCore->lock);
        for (Core::Slot& slot : fCore->slots) slot.buffer.reset();
        fCore->decoration.reset();
        fCore->toplevel.reset();
        fCore->xdgSurface.reset();
        fCore->surface.reset();
    }
    wl_display_flush(fDisplay.Connection().Raw());
    fDisplay.Retire(std::move(fCore));
}

void WaylandWindow::SetTitle(const char* title) {
    std::lock_guard<std::mutex> lock(fCore->lock);
    fCore->title = title ? title : "";
    xdg_toplevel_set_title(fCore->toplevel.get(), fCore->title.c_str());
    wl_display_flush(fDisplay.Connection().Raw());
}

void WaylandWindow::SetAttributes(window_look look, window_feel, uint32 flags) {
    std::lock_guard<std::mutex> lock(fCore->lock);
    fCore->look = look;
    fCore->flags = flags;
    if (fCore->shown) fCore->SendAttributes();
    wl_display_flush(fDisplay.Connection().Raw());
}

void WaylandWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight,
                                  float maxHeight) {
    std::lock_guard<std::mutex> lock(fCore->lock);
    fCore->minWidth = std::max(0.0f, minWidth);
    fCore->minHeight = std::max(0.0f, minHeight);
    // The kit's "no bound" is a huge number; the protocol's is 0.
    fCore->maxWidth = maxWidth >= 32767 ? 0 : maxWidth;
    fCore->maxHeight = maxHeight >= 32767 ? 0 : maxHeight;
    if (fCore->shown) fCore->SendLimits();
    wl_display_flush(fDisplay.Connection().Raw());
}

void WaylandWindow::MoveTo(BPoint leftTop) {
    std::lock_guard<std::mutex> lock(fCore->lock);
    fCore->asked = leftTop;
}

void WaylandWindow::ResizeTo(float width, float height) {
    BMessage* event = nullptr;
    {
        std::lock_guard<std::mutex> lock(fCore->lock);
        const int32 w = pixels_of(width), h = pixels_of(height);
        if (w == fCore->width && h == fCore->height) return;
        fCore->width = w;
        fCore->height = h;
        if (fCore->shown && (fCore->flags & B_NOT_RESIZABLE)) fCore->SendLimits();
        event = make_resized_event(float(w - 1), float(h - 1), system_time()).release();
    }
    fCore->Post(event);
}

void WaylandWindow::Show() {
    std::lock_guard<std::mutex> lock(fCore->lock);
    if (fCore->shown) return;
    fCore->shown = true;
    fCore->configured = false;
    fCore->configuredWidth = fCore->configuredHeight = 0;
    fCore->SendAttributes();
    // Mapped by the compositor's configure and the buffer that answers it (Core::Commit).
    wl_surface_attach(fCore->surface.get(), nullptr, 0, 0);
    wl_surface_commit(fCore->surface.get());
    wl_display_flush(fDisplay.Connection().Raw());
}

void WaylandWindow::Hide() {
    BMessage* event = nullptr;
    {
        std::lock_guard<std::mutex> lock(fCore->lock);
        if (!fCore->shown) return;
        fCore->shown = false;
        fCore->configured = false;
        wl_surface_attach(fCore->surface.get(), nullptr, 0, 0);
        wl_surface_commit(fCore->surface.get());
        wl_display_flush(fDisplay.Connection().Raw());
        // The next map shows every pixel again.
        for (Core::Slot& slot : fCore->slots) slot.whole = true;
        if (fCore->active) {
            fCore->active = false;
            event = make_activation_event(false, system_time()).release();
        }
    }
    if (event) fCore->Post(event);
}

void WaylandWindow::Activate(bool) {}

void WaylandWindow::Minimize(bool minimize) {
    if (!minimize) return;
    std::lock_guard<std::mutex> lock(fCore->lock);
    xdg_toplevel_set_minimized(fCore->toplevel.get());
    wl_display_flush(fDisplay.Connection().Raw());
}

void WaylandWindow::Raise() {}

void WaylandWindow::Present(const BBitmap& backBuffer, BRect area) {
    if (backBuffer.ColorSpace() != B_RGB32 && backBuffer.ColorSpace() != B_RGBA32) return;
    std::unique_lock<std::mutex> lock(fCore->lock);
    Core& core = *fCore;
    core.ResizePixels();
    clipping_rect r = clipped(DeviceScale{core.scale}.ToDevice(pixel_rect(area)),
                              std::min(core.pixelWidth, backBuffer.Width()),
                              std::min(core.pixelHeight, backBuffer.Height()));
    if (!r.IsValid()) return;
    const uint8* bits = static_cast<const uint8*>(backBuffer.Bits());
    for (int32 y = r.top; y <= r.bottom; ++y)
        std::memcpy(&core.pixels[size_t(y) * core.pixelWidth + r.left],
                    bits + size_t(y) * backBuffer.BytesPerRow() + size_t(r.left) * 4,
                    size_t(r.Width()) * 4);
    core.Changed(r);
    // The compositor usually lets the older buffer go soon after the newer one is shown; a
    // short wait keeps the frame with its Present. Past it, the release commits.
    if (core.shown && core.configured && core.slots[0].busy && core.slots[1].busy)
        core.released.wait_for(lock, kReleaseWait,
                               [&] { return !core.slots[0].busy || !core.slots[1].busy; });
    core.Commit();
}

void WaylandWindow::SetWantsPointerEverywhere(bool) {}

status_t WaylandWindow::DockInTray(bool) { return B_NO_INIT; }

void WaylandWindow::UndockFromTray() {}

}  // namespace kit::wayland
