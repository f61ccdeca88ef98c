// The tools on a real X server, checked as an outside client sees them: the pointer moved and
// clicked through the XTEST device, the windows' places asked of the server, the screen grabbed
// from the root window and the clipboard read with xclip. A patch window of a known colour
// (the kit's test program) stands under the pointer.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

// This executable, which hosts the tools when started with --tool-host (tool_host.cpp).
std::string tool_host() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// The picks run under a click-to-focus window manager (openbox) and again under i3, whose
// focus follows the mouse.
class ToolsE2E : public testing::TestWithParam<WindowManager> {
protected:
    // The patch: 200 by 200 pixels of 26 43 60 at (300, 300).
    static constexpr int kPatchX = 400, kPatchY = 400;

    // Starts the patch and the tool host, and waits until both are ready.
    bool StartPrograms(XSession& session) {
        patch.emplace(session,
                      std::vector<std::string>{KitProgram(), "--window",
                                               "name=Patch,look=noborder,"
                                               "frame=300:300:200:200,color=1a2b3c"},
                      false, "patch");
        host.emplace(session, std::vector<std::string>{tool_host(), "--tool-host"}, true, "host");
        if (!patch->WaitForLine("ready") || !host->WaitForLine("ready")) return false;
        // The tools read the screen as they find it, so the patch must be on it first.
        return WaitFor([&] {
            std::optional<RootImage> image = session.probe().GrabRoot();
            return image && image->At(kPatchX, kPatchY) == 0x1a2b3cu;
        });
    }

    // Where the window of that title stands, once the server shows it there.
    // Within `slack` pixels of it: i3 may offset a floating window's first place by its border
    // until the tool's next move lands exactly.
    testing::AssertionResult ShownAt(XSession& session, const char* title, int x, int y,
                                     int slack = 0) {
        std::optional<WindowGeometry> place;
        if (WaitFor([&] {
                XProbe& probe = session.probe();
                uint32_t window = probe.FindWindowByName(title);
                place = window ? probe.Geometry(window) : std::nullopt;
                return place && place->viewable && std::abs(place->x - x) <= slack &&
                       std::abs(place->y - y) <= slack;
            }))
            return testing::AssertionSuccess();
        if (!place) return testing::AssertionFailure() << title << " not found";
        return testing::AssertionFailure() << title << " at " << place->x << "," << place->y
                                           << (place->viewable ? "" : " (not viewable)");
    }
    bool Hidden(XSession& session, const char* title) {
        return WaitFor([&] {
            XProbe& probe = session.probe();
            uint32_t window = probe.FindWindowByName(title);
            auto place = window ? probe.Geometry(window) : std::nullopt;
            return !place || !place->viewable;
        });
    }
    std::string Clipboard(XSession& session) {
        return session.Run({"xclip", "-selection", "clipboard", "-o"}).out;
    }

    std::optional<ProgramUnderTest> patch;
    std::optional<ProgramUnderTest> host;
};

// A click beside the awake eyedropper puts the colour under the pointer on the CLIPBOARD
// selection, in the copy mode's form, and puts the eyedropper to sleep.
TEST_P(ToolsE2E, EyedropperClickPutsTheColourOnTheClipboard) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ASSERT_TRUE(StartPrograms(*session));
    struct Case {
        const char* mode;
        const char* text;
    };
    int sleeps = 0;
    for (const Case& c : {Case{"hex 1", "1a2b3c"}, Case{"hex 0", "26 43 60"}}) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(host->Send(c.mode));
        ASSERT_TRUE(host->Send("wake eye"));
        ASSERT_TRUE(session->MovePointer(kPatchX, kPatchY));
        // Where it stands matters less here than what it picks (placement is checked exactly
        // under openbox).
        const int slack = GetParam() == WindowManager::kI3 ? 4 : 0;
        ASSERT_TRUE(ShownAt(*session, "Eyedropper", kPatchX + 17, kPatchY + 17, slack))
            << host->Output();
        ASSERT_TRUE(session->Click());
        ++sleeps;
        ASSERT_TRUE(WaitFor([&] { return host->CountLines("closed eyedropper") == sleeps; }))
            << host->Output();
        EXPECT_TRUE(Hidden(*session, "Eyedropper"));
        EXPECT_EQ(Clipboard(*session), c.text) << host->Output();
    }
}

// The awake magnifier stands 20 pixels beside the pointer and shows the patch under it, inside
// its sunken frame; with click to quit on, a click on the desktop puts it to sleep.
TEST_P(ToolsE2E, MagnifierShowsThePixelsUnderThePointerAndSleepsOnAClickElsewhere) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ASSERT_TRUE(StartPrograms(*session));
    ASSERT_TRUE(host->Send("level 5"));
    ASSERT_TRUE(host->Send("ctq mag 1"));
    ASSERT_TRUE(host->Send("wake mag"));
    ASSERT_TRUE(session->MovePointer(kPatchX, kPatchY));
    const int left = kPatchX + 20, top = kPatchY + 20;
    ASSERT_TRUE(ShownAt(*session, "Magnifier", left, top)) << host->Output();

    std::optional<RootImage> image;
    EXPECT_TRUE(WaitFor([&] {
        image = session->probe().GrabRoot();
        return image && image->At(left + 50, top + 50) == 0x1a2b3cu;
    }));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->At(left + 1, top + 1), 0x1a2b3cu);
    EXPECT_EQ(image->At(left + 99, top + 99), 0x1a2b3cu);
    EXPECT_EQ(image->At(left, top + 50), 0x404040u);
    EXPECT_EQ(image->At(left + 50, top), 0x404040u);
    EXPECT_EQ(image->At(left + 100, top + 50), 0xc8c8c8u);
    EXPECT_EQ(image->At(left + 50, top + 100), 0xc8c8c8u);

    const int sleepsBefore = host->CountLines("closed magnifier");
    ASSERT_TRUE(session->ClickAt(800, 650));
    EXPECT_TRUE(WaitFor([&] { return host->CountLines("closed magnifier") > sleepsBefore; }))
        << host->Output();
    EXPECT_TRUE(Hidden(*session, "Magnifier"));
}

// A pointer that jumps without any device motion (a warp: keyboard pointer tools, a window
// manager's pointer warping, remote control) is followed as well as one the mouse moves: the
// magnifier stands beside it, also flipped to the left of and above it near the bottom-right
// corner, and shows what lies under it. The jumps go onto and off a window, over the bare
// desktop, and within one window (no crossing event anywhere).
TEST_P(ToolsE2E, MagnifierFollowsAPointerThatWasWarped) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ASSERT_TRUE(StartPrograms(*session));
    ASSERT_TRUE(host->Send("level 5"));
    ASSERT_TRUE(host->Send("wake mag"));
    // Off the patch, moved as a mouse moves it, so the magnifier first stands somewhere else.
    ASSERT_TRUE(session->MovePointer(150, 150));
    ASSERT_TRUE(ShownAt(*session, "Magnifier", 170, 170)) << host->Output();
    struct Case {
        int x, y;       // where the pointer is warped to
        int left, top;  // where the 101 by 101 magnifier then stands
    } cases[] = {
        {kPatchX, kPatchY, kPatchX + 20, kPatchY + 20},
        {kPatchX + 50, kPatchY + 20, kPatchX + 70, kPatchY + 40},  // within the patch's window
        {600, 500, 620, 520},
        {1000, 740, 1000 - 100 - 20, 740 - 100 - 20},  // the session's screen is 1024 by 768
        {kPatchX, kPatchY, kPatchX + 20, kPatchY + 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "warped to " << c.x << "," << c.y);
        ASSERT_TRUE(session->WarpPointer(c.x, c.y));
        EXPECT_TRUE(ShownAt(*session, "Magnifier", c.left, c.top)) << host->Output();
        if (c.x != kPatchX || c.y != kPatchY) continue;
        EXPECT_TRUE(WaitFor([&] {
            std::optional<RootImage> image = session->probe().GrabRoot();
            return image && image->At(c.left + 50, c.top + 50) == 0x1a2b3cu;
        })) << "the magnifier shows the patch under the pointer";
    }
}

// The eyedropper copies the colour under the pointer at the click, also when the pointer was
// warped onto the patch just before it (the click comes at once, or once the eyedropper stands
// beside the pointer there), after it last stood over another colour.
TEST_P(ToolsE2E, EyedropperCopiesTheColourWhereAWarpedPointerClicks) {
    E2E_START_SESSION(session, .window_manager = GetParam());
    ASSERT_TRUE(StartPrograms(*session));
    ASSERT_TRUE(host->Send("hex 0"));
    const int slack = GetParam() == WindowManager::kI3 ? 4 : 0;
    int sleeps = 0;
    for (const bool clickAtOnce : {true, false}) {
        SCOPED_TRACE(clickAtOnce ? "click at once" : "click once the eyedropper followed");
        ASSERT_TRUE(host->Send("wake eye"));
        ASSERT_TRUE(session->MovePointer(150, 150));
        ASSERT_TRUE(ShownAt(*session, "Eyedropper", 150 + 17, 150 + 17, slack)) << host->Output();
        if (clickAtOnce) {
            const std::string x = std::to_string(kPatchX), y = std::to_string(kPatchY);
            ASSERT_EQ(session->Run({"xdotool", "mousemove", x, y, "click", "1"}).status, 0);
        } else {
            ASSERT_TRUE(session->WarpPointer(kPatchX, kPatchY));
            ASSERT_TRUE(ShownAt(*session, "Eyedropper", kPatchX + 17, kPatchY + 17))
                << host->Output();
            ASSERT_TRUE(session->Click());
        }
        ++sleeps;
        ASSERT_TRUE(WaitFor([&] { return host->CountLines("closed eyedropper") == sleeps; }))
            << host->Output();
        EXPECT_EQ(Clipboard(*session), "26 43 60") << host->Output();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ToolsE2E,
                         testing::Values(WindowManager::kOpenbox, WindowManager::kI3),
                         [](const testing::TestParamInfo<WindowManager>& info) {
                             return std::string(WindowManagerName(info.param));
                         });

}  // namespace
}  // namespace e2e
