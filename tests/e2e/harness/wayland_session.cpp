#include "tests/e2e/harness/wayland_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/harness/wait.h"

extern char** environ;

namespace e2e {

namespace {

namespace fs = std::filesystem;

// sway refuses to run as root; the harness runs it as nobody, which needs no account.
constexpr uid_t kCompositorUser = 65534;
constexpr auto kStartTime = 15s;

// Variables that would lead a program in the session back to the user's own desktop or files.
bool BelongsToUserDesktop(const std::string& entry) {
    static const char* const kPrefixes[] = {
        "DISPLAY=",
        "HOME=",
        "XDG_",
        "DBUS_SESSION_BUS_ADDRESS=",
        "WAYLAND_DISPLAY=",
        "SWAYSOCK=",
        "I3SOCK=",
        "XAUTHORITY=",
        "WLR_",
        "DESKTOP_SESSION=",
    };
    for (const char* prefix : kPrefixes)
        if (entry.rfind(prefix, 0) == 0) return true;
    return false;
}

// The configuration every session starts from: borders off, so that a client's pixels start
// where the compositor puts it, and nothing that starts other programs.
constexpr const char* kBaseConfig =
    "# Private configuration for tests: no bar, no borders, no Xwayland.\n"
    "xwayland disable\n"
    "output HEADLESS-1 resolution 1280x800 position 0 0\n"
    "default_border none\n"
    "default_floating_border none\n"
    "focus_follows_mouse no\n";

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return bool(out);
}

// The first file in `folder` whose name starts with `prefix` and does not end with `.lock`.
std::string FindEntry(const std::string& folder, const std::string& prefix) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && !name.ends_with(".lock")) return entry.path().string();
    }
    return {};
}

}  // namespace

std::string WaylandSession::Unavailable() {
    if (FindProgram("sway").empty()) return "sway not found: install sway (make test does)";
    if (FindProgram("swaymsg").empty()) return "swaymsg not found: install sway";
    if (FindProgram("setpriv").empty()) return "setpriv not found: install util-linux";
    return {};
}

std::unique_ptr<WaylandSession> WaylandSession::Start(const WaylandSessionOptions& options,
                                                      std::string* error) {
    std::unique_ptr<WaylandSession> session(new WaylandSession());
    std::string pattern = (fs::temp_directory_path() / "spyglint-wayland-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        *error = "cannot make the session's folder";
        return nullptr;
    }
    session->folder_ = pattern;
    session->runtime_ = pattern + "/run";
    session->home_ = pattern + "/home";
    // The compositor's user must reach its configuration and own its runtime folder alone.
    std::error_code ec;
    fs::create_directories(session->home_, ec);
    if (chmod(pattern.c_str(), 0755) != 0 || mkdir(session->runtime_.c_str(), 0700) != 0 ||
        chown(session->runtime_.c_str(), kCompositorUser, kCompositorUser) != 0 ||
        chown(session->home_.c_str(), kCompositorUser, kCompositorUser) != 0) {
        *error = "cannot prepare the compositor's private folders in " + pattern;
        return nullptr;
    }
    std::string config = kBaseConfig;
    for (const std::string& line : options.config) config += line + "\n";
    if (options.bar) config += "bar {\n    position top\n    status_command none\n}\n";
    const std::string configPath = pattern + "/sway.config";
    if (!Write(configPath, config) || chmod(configPath.c_str(), 0644) != 0) {
        *error = "cannot write the compositor's configuration";
        return nullptr;
    }

    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!BelongsToUserDesktop(*entry)) env.emplace_back(*entry);
    env.push_back("HOME=" + session->home_);
    env.push_back("XDG_RUNTIME_DIR=" + session->runtime_);
    env.push_back("WLR_BACKENDS=headless");
    env.push_back("WLR_LIBINPUT_NO_DEVICES=1");
    env.push_back("WLR_RENDERER=pixman");
    const std::string uid = std::to_string(kCompositorUser);
    // A test process that crashes takes its compositor with it (--pdeathsig).
    session->sway_ =
        ChildProcess::Spawn({"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups",
                             "--pdeathsig", "KILL", "sway", "-c", configPath},
                            env, session->LogPath("sway"));
    if (!session->sway_) {
        *error = "cannot start sway";
        return nullptr;
    }
    const bool listening = WaitFor(
        [&] {
            session->socket_ = FindEntry(session->runtime_, "wayland-");
            session->swaysock_ = FindEntry(session->runtime_, "sway-ipc.");
            return !session->socket_.empty() && !session->swaysock_.empty() &&
                   session->Swaymsg({"-t", "get_version"});
        },
        kStartTime, 50ms);
    if (!listening) {
        *error = "sway did not open its sockets within " + std::to_string(kStartTime.count()) +
                 " s; its log: " + session->Log("sway");
        return nullptr;
    }
    session->pointer_ = WaylandPointer::Connect(session->socket_, error);
    if (!session->pointer_) return nullptr;
    return session;
}

WaylandSession::~WaylandSession() {
    pointer_.reset();
    sway_.reset();
    std::error_code ec;
    if (!folder_.empty() && !getenv("SPYGLINT_E2E_KEEP")) fs::remove_all(folder_, ec);
}

std::string WaylandSession::LogPath(const std::string& log_name) const {
    return folder_ + "/" + log_name + ".log";
}

std::string WaylandSession::Log(const std::string& log_name) const {
    std::ifstream in(LogPath(log_name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> WaylandSession::Environment(const std::vector<std::string>& extra) const {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry)
        if (!BelongsToUserDesktop(*entry)) env.emplace_back(*entry);
    env.push_back("WAYLAND_DISPLAY=" + socket_);
    env.push_back("SWAYSOCK=" + swaysock_);
    env.push_back("HOME=" + home_);
    env.push_back("XDG_CONFIG_HOME=" + home_ + "/.config");
    env.push_back("XDG_DATA_HOME=" + home_ + "/.local/share");
    env.push_back("XDG_CACHE_HOME=" + home_ + "/.cache");
    env.push_back("XDG_RUNTIME_DIR=" + runtime_);
    for (const std::string& entry : extra) env.push_back(entry);
    return env;
}

std::optional<ChildProcess> WaylandSession::Spawn(const std::vector<std::string>& argv,
                                                  const std::string& log_name,
                                                  const std::vector<std::string>& extra_env) const {
    return ChildProcess::Spawn(argv, Environment(extra_env), LogPath(log_name));
}

CommandResult WaylandSession::Run(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds timeout) const {
    return RunCommand(argv, Environment(), timeout);
}

bool WaylandSession::Swaymsg(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> argv = {"swaymsg", "-s", swaysock_};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = Run(argv);
    if (out) *out = result.out;
    return result.status == 0;
}

void WaylandSession::KillCompositor() {
    if (sway_) sway_->Signal(SIGKILL);
    if (sway_) sway_->Wait(5s);
}

}  // namespace e2e
