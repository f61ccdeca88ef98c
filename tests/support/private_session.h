// A private login session for the tray tests: the configuration folder (autostart entries), the
// runtime folder (the tray item registry) and the display name of this test process and every
// item process it starts point into a fresh temporary folder, so that no test touches the user's
// own tray items, autostart entries, display or session bus. Set up in main, before any test and
// any thread.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

class PrivateSession {
public:
    PrivateSession() {
        char folder[] = "/tmp/kit-tray-XXXXXX";
        if (!::mkdtemp(folder)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        fRoot = folder;
        const std::string config = fRoot + "/config", runtime = fRoot + "/runtime";
        ::mkdir(config.c_str(), 0700);
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // A display number no real server uses; nothing here opens it.
        std::string display = ":";
        display += std::to_string(9000 + ::getpid() % 1000);
        ::setenv("DISPLAY", display.c_str(), 1);
        // Nor the user's session bus, where tray items would register with the real desktop.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    ~PrivateSession() {
        std::error_code ignored;
        std::filesystem::remove_all(fRoot, ignored);
    }
    PrivateSession(const PrivateSession&) = delete;
    PrivateSession& operator=(const PrivateSession&) = delete;

    const std::string& Root() const { return fRoot; }

private:
    std::string fRoot;
};

}  // namespace testing_support
