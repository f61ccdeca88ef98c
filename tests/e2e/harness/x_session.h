// A private X desktop for one end-to-end test: Xvfb on a free display number, a window manager
// (openbox or i3), a tray panel, on request a clipboard manager and a private session bus, all
// with a private HOME and private XDG folders so that nothing touches the user's own files.
// Everything is stopped, in reverse order, when the session object goes.
//
//   std::string why;
//   auto session = e2e::XSession::Start({.window_manager = e2e::WindowManager::kI3}, &why);
//   if (!session) GTEST_SKIP() << why;   // only when Xvfb is missing; see Unavailable()
//   auto program = session->Spawn({"/path/to/program"}, "program");
//   EXPECT_TRUE(e2e::WaitFor([&] { return session->FindWindowByName("Magnifier") != 0; }));
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/harness/child_process.h"
#include "tests/e2e/harness/x_probe.h"

namespace e2e {

enum class WindowManager { kNone, kOpenbox, kI3 };

const char* WindowManagerName(WindowManager wm);

// The tray panels a session can run: trayer (GTK's tray manager; keeps its icons in its
// save-set) or tint2 (its own; its icons' windows end with it when it is killed), which host
// XEmbed icons only; xfce4-panel with its status tray alone, which hosts XEmbed icons and
// StatusNotifierItems (and is itself the StatusNotifierWatcher); lxqt-panel with its status
// notifier alone, which hosts StatusNotifierItems only (and is the watcher too). The last two
// run on the session's private bus, which they bring with them.
enum class TrayPanel { kTrayer, kTint2, kXfce4Panel, kLxqtPanel };

const char* TrayPanelName(TrayPanel panel);
// For GoogleTest's messages about parameters.
inline void PrintTo(TrayPanel panel, std::ostream* out) { *out << TrayPanelName(panel); }
// Whether the panel hosts XEmbed icons (owns _NET_SYSTEM_TRAY_S0), StatusNotifierItems (runs
// the watcher with a registered host on the session bus).
bool HostsXEmbed(TrayPanel panel);
bool HostsStatusNotifierItems(TrayPanel panel);

// The X server of a session: Xvfb, or Xorg with the dummy video driver (xorg_dummy.h), whose
// monitors RandR clients can lay out.
enum class ServerKind { kXvfb, kXorgDummy };

struct SessionOptions {
    ServerKind server = ServerKind::kXvfb;
    WindowManager window_manager = WindowManager::kOpenbox;
    bool tray = true;  // a freedesktop system tray panel
    TrayPanel tray_panel = TrayPanel::kTrayer;
    bool clipboard_manager = false;  // a manager that takes the clipboard over at exit
    // A private session bus (dbus-daemon) for every program of the session; the clipboard
    // manager and the desktop panels (xfce4-panel, lxqt-panel) get one whatever this says.
    bool session_bus = false;
    int width = 1024;
    int height = 768;
    int depth = 24;
    // The server's Composite extension. Without it trays offer no 32-bit visual for icons
    // (xfce4-panel's status tray draws the icons of 32-bit slots itself, composited into the
    // panel; with it off, the icons are drawn by the server in slots of the panel's visual).
    bool composite = true;
};

class XSession {
public:
    // Why no session with that server can run on this machine (it is not installed), or empty
    // when one can. Only this is a reason to skip a test; every other failure to start is a
    // failure.
    static std::string Unavailable(ServerKind server = ServerKind::kXvfb);

    // Starts the server and the programs of `options`, each waited for until it is ready.
    // Null with the reason in `error` when something did not start.
    static std::unique_ptr<XSession> Start(const SessionOptions& options, std::string* error);

    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    ~XSession();

    const std::string& display() const { return display_; }  // ":12"
    const std::string& folder() const { return folder_; }    // private root: home, logs
    const std::string& home() const { return home_; }
    std::string config_home() const { return home_ + "/.config"; }

    // The environment of every program in the session: the test's own, less its desktop, with
    // DISPLAY, HOME and the XDG folders set to the private ones, and `extra` entries on top.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;

    // Starts a program in the session; its output goes to folder()/<log_name>.log.
    std::optional<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                      const std::string& log_name,
                                      const std::vector<std::string>& extra_env = {}) const;
    // Runs a command in the session to its end (xdotool, xprop, xclip ...).
    CommandResult Run(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    // Moves the pointer to (x, y) as a mouse would: a warp alone (xdotool mousemove) produces no
    // device motion, so a one-pixel step there and back follows it. True when xdotool succeeded.
    bool MovePointer(int x, int y) const;
    // Moves the pointer to (x, y) by a warp alone (xdotool mousemove: XWarpPointer), as keyboard
    // pointer tools, a window manager's pointer warping or remote control move it: no device
    // motion at all. True when xdotool succeeded.
    bool WarpPointer(int x, int y) const;
    // Presses and releases X button `button` (1 left, 2 middle, 3 right, 4/5 the wheel) where
    // the pointer is, through the XTEST device; at (x, y) first when given.
    bool Click(int button = 1) const;
    bool ClickAt(int x, int y, int button = 1) const;

    // The text a program's log holds so far.
    std::string Log(const std::string& log_name) const;

    // The tray panel, for tests of docking again after a restart. StartTray returns once the
    // panel is ready for items: it owns _NET_SYSTEM_TRAY_S0 where it hosts XEmbed icons, and
    // org.kde.StatusNotifierWatcher is on the bus with a host registered where it hosts
    // StatusNotifierItems, and its window is shown where it has one of its own. StopTray and
    // KillTray (SIGKILL, as a crash ends it) return once none of that is left.
    bool StartTray(std::string* error = nullptr);
    void StopTray();
    void KillTray();
    TrayPanel tray_panel() const { return options_.tray_panel; }
    // The panel's own window (xfce4-panel, lxqt-panel; the largest shown window of its class),
    // 0 when none is shown or the panel is another.
    uint32_t PanelWindow();

    // The session bus's address ("unix:path=..."), empty when the session has none.
    const std::string& bus_address() const { return bus_address_; }
    // The names on the session bus now (unique ones left out); empty without a bus.
    std::vector<std::string> BusNames() const;
    // Whether a name that starts with `prefix` is on the bus ("org.kde.StatusNotifierItem-").
    bool HasBusName(const std::string& prefix) const;
    bool StartClipboardManager(std::string* error = nullptr);
    void StopClipboardManager();

    // Kills the X server at once, as a crash or a lost connection would end it.
    void KillServer();

    // An X connection of the session's own, for questions an outside client may ask.
    XProbe& probe() { return *probe_; }

private:
    explicit XSession(SessionOptions options);
    bool StartServer(std::string* error);
    bool StartWindowManager(std::string* error);
    bool StartBus(std::string* error);
    // Whether the running panel is ready for items, and whether anything of it is left.
    bool TrayReady();
    bool TrayGone();
    void WaitForTrayGone();
    std::string LogPath(const std::string& log_name) const;

    SessionOptions options_;
    std::string folder_, home_, display_, bus_address_;
    std::vector<std::string> base_env_;
    std::optional<ChildProcess> server_, window_manager_, tray_, clipboard_manager_, bus_;
    std::unique_ptr<XProbe> probe_;
};

}  // namespace e2e
