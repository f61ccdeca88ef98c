// The tray tests run in a private session (private_session.h), set up before any test.
#include <gtest/gtest.h>

#include "tests/support/private_session.h"

int main(int argc, char** argv) {
    testing_support::PrivateSession session;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
