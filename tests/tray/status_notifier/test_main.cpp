// The StatusNotifierItem tests run in a private session (no tray items, settings or session bus
// of the user's) with a session bus of their own, started before any test and any thread.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/private_bus.h"
#include "tests/support/private_session.h"

int main(int argc, char** argv) {
    testing_support::PrivateSession session;
    testing_support::PrivateBus bus;
    if (bus.Address().empty()) {
        std::fprintf(stderr, "no private session bus: %s\n", bus.Why().c_str());
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
