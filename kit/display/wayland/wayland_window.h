// WaylandWindow: a NativeWindow as an xdg_toplevel of the compositor's shell.
//
// The window's pixels: a copy of the kit's back buffer kept by the window (so that the compositor
// can be answered at any time, also before the kit presents again), shown through two wl_shm
// buffers (XRGB8888, the kit's B_RGB32 as it lies in memory) used in turn. A buffer the
// compositor holds is not written until it lets it go (wl_buffer.release); each commit copies
// into the free one what changed since that one was last written, and damages what changed since
// the last commit. The buffers are Scale().pixels times the frame each way, shown at that buffer
// scale (whole scales only).
//
// The frame. The compositor places a toplevel; a client cannot place itself nor learn where it
// stands. MoveTo is recorded and nothing else, no B_WINDOW_MOVED is sent: the kit's frame keeps
// the place asked, which the pointer's "screen_where" counts from (wayland_seat.h), so that the
// kit's conversions stay true to the surface. The size is the kit's (ResizeTo) until the compositor
// configures another (a tiling layout, a maximised or resized window): then the window takes that
// size and reports it with B_WINDOW_RESIZED. Size limits go to the compositor as the toplevel's
// minimum and maximum; a window that is not resizable asks for its own size as both.
//
// Showing maps the toplevel: a commit without a buffer, the compositor's first configure
// answered, then the pixels. Hiding unmaps it (a null buffer); the compositor forgets the
// toplevel's title and limits then, so every Show sends them again. Decorations are the
// compositor's (xdg-decoration, server side) for the titled looks where it offers them; a
// bordered look asks for none. The compositor's close request (xdg_toplevel.close) is the
// kit's close request; its "activated" state is B_WINDOW_ACTIVATED. Activate, Raise and
// Minimize(false) are the compositor's to grant: Activate and Raise do nothing, Minimize(true)
// asks. Pop-ups and the floating tools are toplevels too for now; there is no tray to dock in.
//
// Threads: the kit's calls come from the window's thread, the compositor's events on the
// display's event thread; one lock guards the state both touch. The compositor's events for a
// window that is going may still be under way when its destructor runs, so the part they use
// is handed to the display (WaylandDisplay::Retire), which frees it between two dispatches.
#pragma once

#include <memory>

#include "kit/display/display.h"

namespace kit::wayland {

class WaylandDisplay;

class WaylandWindow final : public NativeWindow {
public:
    // Null when the compositor does not give a surface (a failed connection).
    static std::unique_ptr<WaylandWindow> Create(WaylandDisplay& display,
                                                 const NativeWindowParams& params);
    ~WaylandWindow() override;

    void SetTitle(const char* title) override;
    void SetAttributes(window_look look, window_feel feel, uint32 flags) override;
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
    void MoveTo(BPoint leftTop) override;
    void ResizeTo(float width, float height) override;
    void Show() override;
    void Hide() override;
    void Activate(bool active) override;
    void Minimize(bool minimize) override;
    void Raise() override;
    void Present(const BBitmap& backBuffer, BRect area) override;
    void SetWantsPointerEverywhere(bool wants) override;
    [[nodiscard]] status_t DockInTray(bool redockOnNewTray) override;
    void UndockFromTray() override;

    struct Core;

private:
    WaylandWindow(WaylandDisplay& display, std::shared_ptr<Core> core);

    WaylandDisplay& fDisplay;
    std::shared_ptr<Core> fCore;
};

}  // namespace kit::wayland
