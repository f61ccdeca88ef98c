// The item process tests start this very test program as the tray items' program file. Started
// so, it is an item's process: it runs on a headless display of its own (with no tray when the
// test asks for none) and its application object hosts the item and ends the process. Started
// otherwise, it runs the tests, in a private session, with an application object (never run)
// whose signature the items' archives name, so that BRoster::FindApp finds this file for them.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "kit/app/application.h"
#include "kit/deskbar/deskbar.h"
#include "kit/display/headless/headless_display.h"
#include "tests/kit/deskbar/process/item_process_support.h"
#include "tests/support/private_session.h"

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--kit-tray-item") == 0) {
        // The item's own process (not the one that starts it and ends) meets no display.
        if (std::getenv(testing_support::kNoDisplayVariable) &&
            std::strcmp(argv[argc - 1], "detach") != 0) {
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name,
                         testing_support::kNoDisplayReason);
            return 1;
        }
        kit::HeadlessOptions options;
        options.trayAvailable = std::getenv(testing_support::kNoTrayVariable) == nullptr;
        kit::Display::InstallHeadless(options);
        if (kit::enable_tray_item_hosting() != B_OK) return 1;
        BApplication host(testing_support::kTestSignature);
        return 1;  // not reached: the item's host ends the process
    }
    testing_support::PrivateSession session;
    BApplication application(testing_support::kTestSignature);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
