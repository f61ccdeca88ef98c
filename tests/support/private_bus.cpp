/*
 * Runs a dbus-daemon for the lifetime of one object. The constructor writes a configuration into a
 * fresh folder, spawns the daemon and polls its socket until a connection succeeds; only then is
 * the address set. Each failure leaves a reason and an empty address, and the destructor undoes
 * whatever was reached.
 */
#include "tests/support/private_bus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/poll.h"

extern char** environ;

namespace testing_support {

namespace {

bool accepts(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct is zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

PrivateBus::PrivateBus() {
    char folder[] = "/tmp/kit-bus-XXXXXX";
    if (!::mkdtemp(folder)) {
        fWhy = "mkdtemp failed";
        return;
    }
    fFolder = folder;
    const std::string socket = fFolder + "/bus", config = fFolder + "/bus.conf";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the daemon reads it.
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
        << socket
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow send_destination=\"*\" "
           "eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
           "</busconfig>\n";
    const std::string configArgument = "--config-file=" + config;
    // With --nofork the spawned pid remains the daemon's own, which the destructor signals and
    // waits for.
    const char* argv[] = {"dbus-daemon", "--nofork", "--nopidfile", configArgument.c_str(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&fDaemon, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv),
                       environ) != 0) {
        fDaemon = -1;
        fWhy = "dbus-daemon not found";
    }
    posix_spawn_file_actions_destroy(&actions);
    if (fDaemon < 0) return;
    // Tries every 2 ms for up to 10 seconds; on a time-out the daemon is left to the destructor.
    if (!poll_until([&] { return accepts(socket); }, 10000000, std::chrono::milliseconds(2))) {
        fWhy = "dbus-daemon did not start listening";
        return;
    }
    fAddress = "unix:path=" + socket;
}

PrivateBus::~PrivateBus() {
    // A pid of -1 must not reach kill, where it would mean every process that may be signalled.
    if (fDaemon > 0) {
        ::kill(fDaemon, SIGTERM);
        ::waitpid(fDaemon, nullptr, 0);
    }
    std::error_code ignored;
    if (!fFolder.empty()) std::filesystem::remove_all(fFolder, ignored);
}

}  // namespace testing_support
