// What the X11 end-to-end tests share: a session per test, the kit's test program, and the
// few questions they ask of it.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

#include "tests/e2e/harness/wait.h"
#include "tests/e2e/harness/watched_program.h"
#include "tests/e2e/harness/x_session.h"

namespace e2e {

// Starts a session or skips the test when no X server can run here at all.
#define E2E_START_SESSION(session, ...)                                               \
    const e2e::SessionOptions session##_options{__VA_ARGS__};                         \
    std::string session##_why = e2e::XSession::Unavailable(session##_options.server); \
    if (!session##_why.empty()) GTEST_SKIP() << session##_why;                        \
    auto session = e2e::XSession::Start(session##_options, &session##_why);           \
    ASSERT_TRUE(session) << session##_why

inline std::string KitProgram() { return X11_KIT_PROGRAM_PATH; }

// The last line of the program's output that starts with `prefix`, "" before the first.
inline std::string LastLineStartingWith(const ProgramUnderTest& program,
                                        const std::string& prefix) {
    std::istringstream output(program.Output());
    std::string line, last;
    while (std::getline(output, line))
        if (line.starts_with(prefix)) last = line;
    return last;
}

// Whether `window` is a descendant of `ancestor`.
inline bool IsInside(XProbe& probe, uint32_t window, uint32_t ancestor) {
    for (uint32_t w = probe.Parent(window); w; w = probe.Parent(w))
        if (w == ancestor) return true;
    return false;
}

}  // namespace e2e
