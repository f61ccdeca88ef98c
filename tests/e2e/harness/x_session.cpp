#include "tests/e2e/harness/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/harness/wait.h"
#include "tests/e2e/harness/xorg_dummy.h"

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

// xfce4-panel's configuration as xfconfd reads it at its start: one panel along the top holding
// the status tray alone. Its version ("configver") keeps the panel from offering a first-run
// choice of layouts or migrating an older configuration.
constexpr const char* kXfce4PanelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";

// lxqt-panel's configuration: one panel along the top holding the status notifier alone.
constexpr const char* kLxqtPanelConfig =
    "[General]\n"
    "__userfile__=true\n"
    "panels=panel1\n"
    "\n"
    "[panel1]\n"
    "plugins=statusnotifier\n"
    "position=Top\n"
    "alignment=1\n"
    "desktop=0\n"
    "panelSize=28\n"
    "iconSize=22\n"
    "lineCount=1\n"
    "width=100\n"
    "width-percent=true\n"
    "hidable=false\n"
    "\n"
    "[statusnotifier]\n"
    "alignment=Right\n"
    "type=statusnotifier\n";

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kHostPrefix = "org.kde.StatusNotifierHost-";

// The WM_CLASS class of a panel's own window; empty for the panels that have none to find.
const char* PanelClass(TrayPanel panel) {
    switch (panel) {
        case TrayPanel::kXfce4Panel:
            return "Xfce4-panel";
        case TrayPanel::kLxqtPanel:
            return "lxqt-panel";
        default:
            return "";
    }
}

void WriteFile(const std::string& path, const char* text) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path) << text;
}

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

const char* TrayPanelName(TrayPanel panel) {
    switch (panel) {
        case TrayPanel::kTrayer:
            return "trayer";
        case TrayPanel::kTint2:
            return "tint2";
        case TrayPanel::kXfce4Panel:
            return "xfce4-panel";
        case TrayPanel::kLxqtPanel:
            return "lxqt-panel";
    }
    return "?";
}

bool HostsXEmbed(TrayPanel panel) { return panel != TrayPanel::kLxqtPanel; }

bool HostsStatusNotifierItems(TrayPanel panel) {
    return panel == TrayPanel::kXfce4Panel || panel == TrayPanel::kLxqtPanel;
}

std::string XSession::Unavailable(ServerKind server) {
    if (server == ServerKind::kXorgDummy) return XorgDummyUnavailable();
    if (FindProgram("Xvfb").empty())
        return "Xvfb not found: the end-to-end tests need an X server (install the packages in "
               "scripts/packages-desktop.txt, as `make test` does)";
    return {};
}

XSession::XSession(SessionOptions options) : options_(options) {}

std::unique_ptr<XSession> XSession::Start(const SessionOptions& options, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    *error = Unavailable(options.server);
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
    const bool desktop_panel = options.tray && HostsStatusNotifierItems(options.tray_panel);
    if ((options.session_bus || desktop_panel || options.clipboard_manager) &&
        !session->StartBus(error))
        return nullptr;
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
    std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(ready[1]),
                                     "-screen",   "0",          screen,
                                     "-nolisten", "tcp",        "-noreset"};
    if (!options_.composite) argv.insert(argv.end(), {"-extension", "Composite"});
    if (options_.server == ServerKind::kXorgDummy)
        argv = XorgDummyArguments(folder_, options_.width, options_.height, options_.depth,
                                  ready[1], folder_ + "/xorg-server.log", error);
    if (!argv.empty())
        server_ = ChildProcess::Spawn(argv, Environment(), LogPath("xvfb"), {ready[1]});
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
        if (argv.empty()) return false;
        *error = argv[0] + " did not start: " + Log("xvfb");
        return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    probe_ = std::make_unique<XProbe>(display_);
    if (!probe_->Connected()) {
        *error = "cannot connect to " + argv[0] + " on " + display_;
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

bool XSession::StartBus(std::string* error) {
    if (bus_) return true;
    const std::string path = folder_ + "/run/bus";
    const std::string address = "unix:path=" + path;
    // The session configuration: services (xfconfd) start on demand, from the system's folders.
    bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address},
                 "dbus");
    if (!bus_ || !WaitFor([&] { return fs::exists(path) || !bus_->Running(); }, 10s) ||
        !bus_->Running()) {
        *error = "the session bus (dbus-daemon) did not start: " + Log("dbus");
        bus_.reset();
        return false;
    }
    bus_address_ = address;
    base_env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    return true;
}

std::vector<std::string> XSession::BusNames() const {
    std::vector<std::string> names;
    if (bus_address_.empty()) return names;
    CommandResult listed =
        Run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
    if (listed.status != 0) return names;
    // Lines of the form:    string "org.kde.StatusNotifierWatcher"
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find("string \"");
        if (open == std::string::npos) continue;
        const size_t start = open + 8, end = line.rfind('"');
        if (end <= start) continue;
        std::string name = line.substr(start, end - start);
        if (!name.starts_with(":")) names.push_back(std::move(name));
    }
    return names;
}

bool XSession::HasBusName(const std::string& prefix) const {
    for (const std::string& name : BusNames())
        if (name.starts_with(prefix)) return true;
    return false;
}

uint32_t XSession::PanelWindow() {
    const std::string wanted = PanelClass(options_.tray_panel);
    if (wanted.empty()) return 0;
    uint32_t best = 0;
    int best_area = 0;
    for (uint32_t window : probe_->Descendants()) {
        // WM_CLASS: the instance and the class, each ended by a NUL.
        const std::string names = probe_->PropertyBytes(window, "WM_CLASS");
        const size_t split = names.find('\0');
        if (split == std::string::npos || names.compare(split + 1, wanted.size(), wanted) != 0)
            continue;
        auto place = probe_->Geometry(window);
        if (!place || !place->viewable || place->width * place->height <= best_area) continue;
        best = window;
        best_area = place->width * place->height;
    }
    return best;
}

bool XSession::TrayReady() {
    const TrayPanel panel = options_.tray_panel;
    if (HostsXEmbed(panel) && probe_->SelectionOwner("_NET_SYSTEM_TRAY_S0") == 0) return false;
    if (HostsStatusNotifierItems(panel)) {
        const std::vector<std::string> names = BusNames();
        auto has = [&](const std::string& prefix) {
            return std::any_of(names.begin(), names.end(),
                               [&](const std::string& name) { return name.starts_with(prefix); });
        };
        // xfce4-panel's status tray is its own host and registers none under a name.
        if (!has(kWatcherName) || (panel == TrayPanel::kLxqtPanel && !has(kHostPrefix)))
            return false;
    }
    return *PanelClass(panel) == '\0' || PanelWindow() != 0;
}

bool XSession::TrayGone() {
    if (probe_->SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0) return false;
    if (HostsStatusNotifierItems(options_.tray_panel)) {
        for (const std::string& name : BusNames())
            if (name == kWatcherName || name.starts_with(kHostPrefix) || name == "org.xfce.Panel")
                return false;
    }
    return true;
}

bool XSession::StartTray(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    StopTray();
    const TrayPanel panel = options_.tray_panel;
    const std::string name = TrayPanelName(panel);
    // Desktop panels without their accessibility bus or settings daemon: neither is asked
    // for, and each would be one more process to start and stop.
    const std::vector<std::string> quiet = {"NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory"};
    switch (panel) {
        case TrayPanel::kTint2: {
            const std::string config = config_home() + "/tint2/tint2rc";
            WriteFile(config, kTint2Config);
            tray_ = Spawn({"tint2", "-c", config}, name);
            break;
        }
        case TrayPanel::kTrayer:
            tray_ = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                           "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true",
                           "--expand", "true"},
                          name);
            break;
        case TrayPanel::kXfce4Panel:
            // xfconfd, started by the bus on the panel's first question, reads this file then;
            // a panel started again meets the same xfconfd.
            WriteFile(config_home() + "/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml",
                      kXfce4PanelConfig);
            tray_ = Spawn({"xfce4-panel", "--disable-wm-check"}, name, quiet);
            break;
        case TrayPanel::kLxqtPanel:
            WriteFile(config_home() + "/lxqt/panel.conf", kLxqtPanelConfig);
            tray_ = Spawn({"lxqt-panel"}, name, quiet);
            break;
    }
    if (!tray_) {
        *error = "the tray panel (" + name + ") could not be started";
        return false;
    }
    if (!WaitFor([&] { return TrayReady() || !tray_->Running(); }, 15s) || !tray_->Running()) {
        // Whether it ended (and how) or runs without being ready; its log may say nothing.
        const std::optional<int> status = tray_->ExitStatus();
        *error = "the tray panel (" + name + ") did not start (" +
                 (status ? "exit status " + std::to_string(*status)
                         : std::string("still running, not ready")) +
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

void XSession::WaitForTrayGone() {
    // Gone only when the server and the bus say so; a dock request or a registration sent
    // before that would be lost, and a panel started again would find the old one's names.
    WaitFor([&] { return TrayGone(); }, 5s);
}

void XSession::KillTray() {
    if (!tray_) return;
    tray_->Signal(SIGKILL);
    tray_->Wait(5s);
    tray_.reset();
    WaitForTrayGone();
}

void XSession::StopTray() {
    if (!tray_) return;
    tray_->Stop();
    tray_.reset();
    WaitForTrayGone();
}

bool XSession::StartClipboardManager(std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    StopClipboardManager();
    // The manager (xfsettingsd, which implements the freedesktop ClipboardManager protocol) is a
    // desktop daemon that expects a session bus; it gets the private one.
    if (!StartBus(error)) return false;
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
