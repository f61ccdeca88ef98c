// A session bus of the test's own: a dbus-daemon on a socket in a private folder, with no
// services to start (nothing of the machine's answers on it), ended with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started; Why() then says why.
    const std::string& Address() const { return fAddress; }
    const std::string& Why() const { return fWhy; }

private:
    std::string fFolder;
    std::string fAddress;
    std::string fWhy;
    pid_t fDaemon = -1;
};

}  // namespace testing_support
