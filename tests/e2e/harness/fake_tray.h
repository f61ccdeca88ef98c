// FakeTray: a freedesktop system tray manager played by the test itself, for what the real
// panel does not show: the visual it offers its icons (_NET_SYSTEM_TRAY_VISUAL) and exactly which
// dock requests arrive. It owns _NET_SYSTEM_TRAY_S0 on its own connection, announces itself with
// the MANAGER message, records SYSTEM_TRAY_REQUEST_DOCK messages and embeds icons on request.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace e2e {

class FakeTray {
public:
    // Connects to `display`; with `argbVisual` it offers the server's 32-bit visual.
    FakeTray(const std::string& display, bool argbVisual);
    FakeTray(const FakeTray&) = delete;
    FakeTray& operator=(const FakeTray&) = delete;
    // Closing the connection ends the manager (its window and selection go with it).
    ~FakeTray();

    // Takes the tray selection and announces it; false when that failed.
    bool Start();
    // The visual offered (0 for none).
    uint32_t Visual() const { return visual_; }
    // Waits for the next dock request; the window that asked, or 0 after `timeout`.
    uint32_t WaitForDockRequest(std::chrono::milliseconds timeout);
    // Embeds `icon` as a tray does: into a socket window of its own at (x, y) on the screen,
    // mapped, with XEMBED_EMBEDDED_NOTIFY. With `slot`, the icon's window is made that many
    // pixels square first, as trays that give every icon a slot of their own size do.
    bool Embed(uint32_t icon, int x, int y, int slot = 0);

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0, window_ = 0, visual_ = 0;
    uint32_t opcode_ = 0;
    bool argb_;
};

}  // namespace e2e
