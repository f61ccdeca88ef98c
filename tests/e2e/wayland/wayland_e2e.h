// What the Wayland display's end-to-end tests share: a headless sway for each test (skipped,
// saying why, only where sway is not installed), the display opened on it, and the tests' patch
// client placed where a test wants its pixels.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/display/wayland/wayland_display.h"
#include "tests/e2e/harness/child_process.h"
#include "tests/e2e/harness/wait.h"
#include "tests/e2e/harness/wayland_session.h"

namespace e2e {

// Starts `session` with WaylandSessionOptions{__VA_ARGS__}, or skips the test where sway is not
// installed.
#define E2E_START_WAYLAND(session, ...)                                                        \
    std::unique_ptr<e2e::WaylandSession> session;                                              \
    do {                                                                                       \
        if (std::string why = e2e::WaylandSession::Unavailable(); !why.empty())                \
            GTEST_SKIP() << why;                                                               \
        std::string error;                                                                     \
        session = e2e::WaylandSession::Start(e2e::WaylandSessionOptions{__VA_ARGS__}, &error); \
        ASSERT_TRUE(session) << error;                                                         \
    } while (0)

// The display on the session's compositor; a lost connection is noted, not the end of the
// test's process.
struct OpenedDisplay {
    std::unique_ptr<kit::wayland::WaylandDisplay> display;
    std::shared_ptr<std::atomic<bool>> lost = std::make_shared<std::atomic<bool>>(false);
};

inline OpenedDisplay OpenDisplay(const WaylandSession& session, std::string* why) {
    OpenedDisplay opened;
    kit::wayland::WaylandDisplayOptions options;
    options.lost = [lost = opened.lost](const std::string&) { lost->store(true); };
    opened.display = kit::wayland::WaylandDisplay::Open(session.socket().c_str(), why, options);
    return opened;
}

// Shows the patch client in `color` ("1a2b3c") with its buffer at `scale`, floating at (x, y)
// (logical) with a size of width x height, and waits until sway says it stands there. Returns
// the running client; fails the test (and returns nothing) when it does not show.
std::optional<ChildProcess> ShowPatch(WaylandSession& session, const std::string& color, int x,
                                      int y, int width, int height, int scale = 1);

// Whether the screen's device pixels in `area` show `color` (RRGGBB) exactly inside `inner` and
// nowhere else; where not, `*wrong` names the first pixel that is not as it should be.
bool ShowsExactly(kit::Display& display, BRect area, BRect inner, uint32_t color,
                  std::string* wrong);

}  // namespace e2e
