#include "tests/e2e/harness/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/harness/wait.h"

extern char** environ;

namespace e2e {

namespace {

namespace fs = std::filesystem;

// Variables that would lead a program in the session back to the user's own desktop or files.
bool BelongsToUserDesktop(const std::string& entry) {
    static const char* const kPrefixes[] = {
        "DISPLAY=",
        "HOME=",
        "XDG_",
        "DBUS_SESSION_BUS_ADDRESS=",
        "WAYLAND_DISPLAY=",
        "XAUTHORITY=",
        "SESSION_MANAGER=",
        "DESKTOP_SESSION=",
        "I3SOCK=",
        "GNOME_",
        "KDE_",
    };
    for (const char* prefix : kPrefixes)
        if (entry.rfind(prefix, 0) == 0) return true;
    return false;
}

// i3's defaults, focus follows mouse among them, with nothing that would start other programs.
constexpr const char* kI3Config =
    "# i3 config file (v4)\n"
    "# Private configuration for tests: i3's defaults, no bar, no helpers.\n"
    "font pango:monospace 8\n"
    "floating_modifier Mod1\n";

// A tint2 panel along the bottom that holds nothing but a system tray.
constexpr const char* kTint2Config =
    "# Private configuration for tests: one panel with a system tray only.\n"
    "panel_items = S\n"
    "panel_size = 100% 30\n"
    "panel_position = bottom center horizontal\n"
    "panel_layer = top\n"
    "wm_menu = 0\n"
    "systray_padding = 2 2 4\n"
    "systray_icon_size = 24\n";

// A window manager may have events of its own start-up, or of a panel's, still to handle when it
// already announces itself; openbox then leaves a window mapped just after waiting, unmanaged,
// until some other event reaches it. Once it has answered a request sent after them, it has
// handled them.
constexpr auto kWindowManagerAnswer = 15s;

std::string MakeFolder() {
    std::string pattern = (fs::temp_directory_path() / "spyglint-x11-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

}  // namespace

const char* WindowManagerName(WindowManager wm) {
    switch (wm) {
        case WindowManager::kNone:
            return "none";
        case WindowManager::kOpenbox:
            return "openbox";
        case WindowManager::kI3:
            return "i3";
    }
    return "?";
}

std::string XSession::Unavailable() {
    if (FindProgram("Xvfb").empty())
        return "Xvfb not found: the end-to-end tests need an X server (install the packages in "
               "scripts/packages-desktop.txt, as `make test` does)";
    return {};
}

XSession::XSession(SessionOptions options) : options_(options) {}

std::unique_ptr<XSession> XSession::Start(const SessionOptions& options, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    *error = Unavailable();
    if (!error->empty()) return nullptr;
    std::unique_ptr<XSession> session(new XSession(options));
    session->folder_ = MakeFolder();
    if (session->folder_.empty()) {
        *error = "cannot make a private folder";
        return nullptr;
    }
    session->home_ = session->folder_ + "/home";
    std::error_code ec;
    for (const char* sub :
         {"/home/.config", "/home/.local/share", "/home/.local/state", "/home/.cache", "/run"})
        fs::create_directories(session->folder_ + sub, ec);
    fs::permissions(session->folder_ + "/run", fs::perms::owner_all, ec);

    if (!session->StartServer(error) || !session->StartWindowManager(error)) return nullptr;
    if (options.tray && !session->StartTray(error)) return nullptr;
    if (options.clipboard_manager && !session->StartClipboardManager(error)) return nullptr;
    return session;
}

XSession::~XSession() {
    // Reverse order of starting; the server last, so that clients end on their own terms.
    clipboard_manager_.reset();
    tray_.reset();
    window_manager_.reset();
    bus_.reset();
    probe_.reset();
    server_.reset();
    std::error_code ec;
    if (!folder_.empty() && !getenv("SPYGLINT_E2E_KEEP")) fs::remove_all(folder_, ec);
}

std::string XSession::LogPath(const std::string& log_name) const {
    return folder_ + "/" + log_name + ".log";
}

std::string XSession::Log(const std::string& log_name) const {
    std::ifstream in(LogPath(log_name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> XSession::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!BelongsToUserDesktop(*entry)) env.emplace_back(*entry);
    env.push_back("DISPLAY=" + display_);
    env.push_back("HOME=" + home_);
    env.push_back("XDG_CONFIG_HOME=" + home_ + "/.config");
    env.push_back("XDG_DATA_HOME=" + home_ + "/.local/share");
    env.push_back("XDG_STATE_HOME=" + home_ + "/.local/state");
    env.push_back("XDG_CACHE_HOME=" + home_ + "/.cache");
    env.push_back("XDG_RUNTIME_DIR=" + folder_ + "/run");
    env.push_back("XDG_CONFIG_DIRS=/etc/xdg");
    env.push_back("XDG_DATA_DIRS=/usr/local/share:/usr/share");
    for (const std::string& entry : base_env_) env.push_back(entry);
    for (const std::string& entry : extra) env.push_back(entry);
    return env;
}

std::optional<ChildProcess> XSession::Spawn(const std::vector<std::string>& argv,
                                            const std::string& log_name,
                                            const std::vector<std::string>& extra_env) const {
    return ChildProcess::Spawn(argv, Environment(extra_env), LogPath(log_name));
}

CommandResult XSession::Run(const std::vector<std::string>& argv,
                            std::chrono::milliseconds timeout) const {
    return RunCommand(argv, Environment(), timeout);
}

bool XSession::MovePointer(int x, int y) const {
    // Step away from the screen edge the pointer could not pass.
    const int step = x > 0 ? -1 : 1;
    return Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousemove_relative",
                "--", std::to_string(step), "0", "mousemove_relative", "--", std::to_string(-step),
                "0"})
               .status == 0;
}

bool XSession::WarpPointer(int x, int y) const {
    return Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)}).status == 0;
}

bool XSession::Click(int button) const {
    return Run({"xdotool", "click", std::to_string(button)}).status == 0;
}

bool XSession::ClickAt(int x, int y, int button) const {
    return MovePointer(x, y) && Click(button);
}

bool XSession::StartServer(std::string* error) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        *error = "pipe: " + std::string(strerror(errno));
        return false;
    }
    std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) +
                         "x" + std::to_string(options_.depth);
    // -displayfd picks a free display number and writes it once the server accepts clients.
    server_ = ChildProcess::Spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                   screen, "-nolisten", "tcp", "-noreset"},
                                  Environment(), LogPath("xvfb"), {ready[1]});
    close(ready[1]);
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (server_ && number.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{ready[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        char buffer[16];
        ssize_t n = read(ready[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, size_t(n));
    }
    close(ready[0]);
    if (!server_ || number.find('\n') == std::string::npos) {
        *error = "Xvfb did not start: " + Log("xvfb");
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    probe_ = std::make_unique<XProbe>(display_);
    if (!probe_->Connected()) {
        *error = "cannot connect to Xvfb on " + display_;
        return false;
    }
    return true;
}

bool XSession::StartWindowManager(std::string* error) {
    std::vector<std::string> argv;
    switch (options_.window_manager) {
        case WindowManager::kNone:
            return true;
        case WindowManager::kOpenbox:
            argv = {"openbox", "--sm-disable"};
            break;
        case WindowManager::kI3: {
            std::string config = config_home() + "/i3/config";
            std::error_code ec;
            fs::create_directories(config_home() + "/i3", ec);
            std::ofstream(config) << kI3Config;
            argv = {"i3", "-c", config};
            break;
        }
    }
    window_manager_ = Spawn(argv, WindowManagerName(options_.window_manager));
    if (!window_manager_ ||
        !WaitFor([&] { return probe_->WindowManagerCheck() != 0 || !window_manager_->Running(); },
                 15s) ||
        !window_manager_->Running()) {
        // The status says whether it ended by itself or was killed (which its log cannot say).
        const std::optional<int> status =
            window_manager_ ? window_manager_->ExitStatus() : std::nullopt;
        *error = std::string(WindowManagerName(options_.window_manager)) + " did not start" +
                 (status ? " (exit status " + std::to_string(*status) + ")" : std::string()) +
                 ": " + Log(WindowManagerName(options_.window_manager));
        return false;
    }
    if (!probe_->WindowManagerAnswers(kWindowManagerAnswer)) {
        *error = std::string(WindowManagerName(options_.window_manager)) +
                 " started but did not answer a request for frame extents: " +
                 Log(WindowManagerName(options_.window_manager));
        return false;
    }
    return true;
}

bool XSession::StartTray(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    StopTray();
    const bool tint2 = options_.tray_panel == TrayPanel::kTint2;
    const std::string name = tint2 ? "tint2" : "trayer";
    if (tint2) {
        const std::string config = config_home() + "/tint2/tint2rc";
        std::error_code ec;
        fs::create_directories(config_home() + "/tint2", ec);
        std::ofstream(config) << kTint2Config;
        tray_ = Spawn({"tint2", "-c", config}, name);
    } else {
        tray_ = Spawn(
            {"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
             "24", "--SetDockType", "true", "--SetPartialStrut", "true", "--expand", "true"},
            name);
    }
    if (!tray_) {
        *error = "the tray panel (" + name + ") could not be started";
        return false;
    }
    const bool owned = WaitFor(
        [&] { return probe_->SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0 || !tray_->Running(); },
        15s);
    if (!owned || !tray_->Running()) {
        // Whether it ended (and how) or runs without the selection; its log may say nothing.
        const std::optional<int> status = tray_->ExitStatus();
        *error = "the tray panel (" + name + ") did not start (" +
                 (status ? "exit status " + std::to_string(*status)
                         : std::string("still running without _NET_SYSTEM_TRAY_S0")) +
                 "): " + Log(name);
        return false;
    }
    // The panel's window is the window manager's to place; the programs started next meet a
    // manager that has done so.
    if (window_manager_ && !probe_->WindowManagerAnswers(kWindowManagerAnswer)) {
        *error = std::string(WindowManagerName(options_.window_manager)) +
                 " did not answer after the tray panel (" + name + ") started";
        return false;
    }
    return true;
}

void XSession::KillTray() {
    if (!tray_) return;
    tray_->Signal(SIGKILL);
    tray_->Wait(5s);
    tray_.reset();
    WaitFor([&] { return probe_->SelectionOwner("_NET_SYSTEM_TRAY_S0") == 0; }, 5s);
}

void XSession::StopTray() {
    if (!tray_) return;
    tray_->Stop();
    tray_.reset();
    // Gone only when the server says so; a dock request sent before that would be lost.
    WaitFor([&] { return probe_->SelectionOwner("_NET_SYSTEM_TRAY_S0") == 0; }, 5s);
}

bool XSession::StartClipboardManager(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    StopClipboardManager();
    // The manager (xfsettingsd, which implements the freedesktop ClipboardManager protocol) is a
    // desktop daemon that expects a session bus; it gets a private one.
    if (!bus_) {
        std::string address = "unix:path=" + folder_ + "/run/bus";
        bus_ =
            Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
                  "dbus");
        if (bus_ &&
            WaitFor([&] { return fs::exists(folder_ + "/run/bus") || !bus_->Running(); }, 10s) &&
            bus_->Running())
            base_env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        else
            bus_.reset();
    }
    clipboard_manager_ = Spawn({"xfsettingsd", "--disable-wm-check"}, "clipboard-manager");
    if (!clipboard_manager_ ||
        !WaitFor(
            [&] {
                return probe_->SelectionOwner("CLIPBOARD_MANAGER") != 0 ||
                       !clipboard_manager_->Running();
            },
            15s) ||
        !clipboard_manager_->Running()) {
        *error = "the clipboard manager did not start: " + Log("clipboard-manager");
        return false;
    }
    return true;
}

void XSession::StopClipboardManager() {
    if (!clipboard_manager_) return;
    clipboard_manager_->Stop();
    clipboard_manager_.reset();
}

void XSession::KillServer() {
    if (server_) server_->Signal(SIGKILL);
    if (server_) server_->Wait(5s);
}

}  // namespace e2e
