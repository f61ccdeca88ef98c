// A private Wayland desktop for one end-to-end test: Debian's sway on its headless backend,
// software-rendered, run as the unprivileged user 65534 (sway refuses root) through setpriv,
// with a private XDG_RUNTIME_DIR (mode 0700, owned by that user) and a configuration of the
// test's own: one output HEADLESS-1 of 1280x800 unless told otherwise, no bar, no borders, no
// Xwayland. The harness's virtual pointer (wayland_pointer.h) is made at the start and kept
// until the end, so the seat always has a pointer. Everything stops when the object goes.
//
//   std::string why = e2e::WaylandSession::Unavailable();
//   if (!why.empty()) GTEST_SKIP() << why;   // only where sway is not installed
//   auto session = e2e::WaylandSession::Start({}, &why);
//   ASSERT_TRUE(session) << why;
//   session->Swaymsg({"output", "HEADLESS-1", "scale", "2"});
//
// Clients as root reach the compositor through the socket's absolute path (WAYLAND_DISPLAY may
// be one), which the permissions of the private folder do not keep from root.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness/child_process.h"
#include "tests/e2e/harness/wayland_pointer.h"

namespace e2e {

struct WaylandSessionOptions {
    // Lines added to the configuration ("output HEADLESS-2 resolution 800x600 position 1280 0").
    std::vector<std::string> config;
    bool bar = false;  // swaybar along the top (its tray hosts StatusNotifierItems)
};

class WaylandSession {
public:
    // Why no session can run on this machine (sway or setpriv is not installed), or empty. Only
    // this is a reason to skip a test; every other failure to start is a failure.
    static std::string Unavailable();

    // Starts sway and waits (bounded) until its socket answers and the virtual pointer is made.
    // Null with the reason in `error` when something did not start.
    static std::unique_ptr<WaylandSession> Start(const WaylandSessionOptions& options,
                                                 std::string* error);
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;
    ~WaylandSession();

    // The compositor's socket, an absolute path: what WAYLAND_DISPLAY says to the session's
    // programs and what WaylandDisplay::Open takes.
    const std::string& socket() const { return socket_; }
    const std::string& folder() const { return folder_; }

    // The environment of the session's programs: the test's own less its desktop, with
    // WAYLAND_DISPLAY, SWAYSOCK, HOME and the XDG folders set to the private ones, and `extra`.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const;
    // Starts a program in the session; its output goes to folder()/<log_name>.log.
    std::optional<ChildProcess> Spawn(const std::vector<std::string>& argv,
                                      const std::string& log_name,
                                      const std::vector<std::string>& extra_env = {}) const;
    // Runs a command in the session to its end (wl-paste, wayland-info ...).
    CommandResult Run(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    // `swaymsg <args>`; true when sway accepted the command.
    bool Swaymsg(const std::vector<std::string>& args, std::string* out = nullptr) const;
    // The text a program's log holds so far ("sway" for the compositor's).
    std::string Log(const std::string& log_name) const;

    // The harness's pointer (see the top).
    bool MovePointer(int x, int y) { return pointer_->MoveTo(x, y); }
    bool Click(unsigned button = 0x110) { return pointer_->Click(button); }

    // Kills the compositor at once, as a crash ends it.
    void KillCompositor();

private:
    WaylandSession() = default;
    std::string LogPath(const std::string& log_name) const;

    std::string folder_, runtime_, home_, socket_, swaysock_;
    std::optional<ChildProcess> sway_;
    std::unique_ptr<WaylandPointer> pointer_;
};

}  // namespace e2e
