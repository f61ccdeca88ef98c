// What the program's end-to-end tests share: the built program run as a user runs it from a
// terminal in a private X desktop, the tray icon found and clicked in the panel, the tray
// menu driven by its keys, and the settings file read and written as the program keeps it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/spyglint_settings.h"
#include "tests/e2e/harness/wait.h"
#include "tests/e2e/harness/watched_program.h"
#include "tests/e2e/harness/x_session.h"
#include "tests/e2e/x11/x11_e2e.h"
#include "tests/support/scoped_env.h"

namespace e2e {

inline std::string Spyglint() { return SPYGLINT_PROGRAM_PATH; }

// The console lines, as the program prints them.
inline constexpr char kNoItemLine[] = "Unable to remove Spyglint from BDeskbar\n";
inline constexpr char kNoSettingsLines[] =
    "SpyglintSettings::SpyglintSettings()\n"
    "Unable to open settings file (either corrupted or doesn't exist), using defaults.\n";
inline constexpr char kSaveFailedLine[] = "Error occurred writing settings\n";
inline constexpr char kOneShotLine[] = "Spyglint being put into Tray (one shot)...\n";
inline constexpr char kPersistentLine[] = "Spyglint being put into Tray (persistant)...\n";
inline constexpr char kUsage[] =
    "\nUsage: Spyglint [options]\n"
    "\t--deskbar\twill not open window, will just put Spyglint into tray\n"
    "\t--persist will put Spyglint into tray such that it remains between bootings\n";

// The session's environment with `changes` ("NAME=value") in place of the entries they name.
inline std::vector<std::string> EnvironmentWith(const XSession& session,
                                                const std::vector<std::string>& changes) {
    std::vector<std::string> environment = session.Environment();
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('=') + 1);
        std::erase_if(environment,
                      [&](const std::string& entry) { return entry.starts_with(name); });
        environment.push_back(change);
    }
    return environment;
}

// The program run to its end with `args`, as from a terminal (its output captured).
inline CommandResult RunSpyglint(const XSession& session, const std::vector<std::string>& args,
                                 const std::vector<std::string>& changes = {}) {
    std::vector<std::string> argv = {Spyglint()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, EnvironmentWith(session, changes), std::chrono::seconds(20));
}

// The tray icon's window: named "Spyglint" like the launcher, but embedded in the panel rather
// than a top-level window, and shown there; 0 while there is none.
inline uint32_t DockedIcon(XSession& session) {
    XProbe& probe = session.probe();
    if (!probe.SelectionOwner("_NET_SYSTEM_TRAY_S0")) return 0;
    const uint32_t launcher = probe.FindWindowByName("Spyglint");
    for (uint32_t window : probe.Descendants()) {
        if (window == launcher || probe.Parent(window) == probe.Root() ||
            probe.PropertyBytes(window, "_NET_WM_NAME") != "Spyglint")
            continue;
        auto geometry = probe.Geometry(window);
        if (geometry && geometry->viewable) return window;
    }
    return 0;
}

// Whether any window of the tray item is left at all (its process has ended when none is).
inline bool AnyIconWindow(XSession& session) {
    XProbe& probe = session.probe();
    const uint32_t launcher = probe.FindWindowByName("Spyglint");
    for (uint32_t window : probe.Descendants())
        if (window != launcher && probe.PropertyBytes(window, "_NET_WM_NAME") == "Spyglint")
            return true;
    return false;
}

// Clicks the middle of the docked icon with X button `button`.
inline bool ClickIcon(XSession& session, int button = 1) {
    const uint32_t icon = DockedIcon(session);
    auto place = icon ? session.probe().Geometry(icon) : std::nullopt;
    return place &&
           session.ClickAt(place->x + place->width / 2, place->y + place->height / 2, button);
}

// The window of that title shown with its top-left at (x, y).
inline bool ShownAt(XSession& session, const char* title, int x, int y) {
    return WaitFor([&] {
        XProbe& probe = session.probe();
        const uint32_t window = probe.FindWindowByName(title);
        auto place = window ? probe.Geometry(window) : std::nullopt;
        return place && place->viewable && place->x == x && place->y == y;
    });
}

inline bool Shown(XSession& session, const char* title) {
    return WaitFor([&] {
        XProbe& probe = session.probe();
        const uint32_t window = probe.FindWindowByName(title);
        auto place = window ? probe.Geometry(window) : std::nullopt;
        return place && place->viewable;
    });
}

inline bool Hidden(XSession& session, const char* title) {
    return WaitFor([&] {
        XProbe& probe = session.probe();
        const uint32_t window = probe.FindWindowByName(title);
        auto place = window ? probe.Geometry(window) : std::nullopt;
        return !place || !place->viewable;
    });
}

// Opens the tray menu with a secondary click on the icon, moves the pointer off it (so that
// only the keys choose) and presses `keys` (xdotool names: "Down", "Up", "Return"); true once
// the menu has closed again.
inline bool ChooseFromMenu(XSession& session, const std::vector<std::string>& keys) {
    XProbe& probe = session.probe();
    // The menu is open once it holds both the pointer and the keyboard: keys sent before would
    // go elsewhere.
    if (!ClickIcon(session, 3) ||
        !WaitFor([&] { return !probe.CanGrabPointer() && !probe.CanGrabKeyboard(); }))
        return false;
    if (!session.MovePointer(20, 700)) return false;
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    if (session.Run(argv).status != 0) return false;
    return WaitFor([&] { return probe.CanGrabPointer(); });
}

inline std::string Clipboard(XSession& session) {
    return session.Run({"xclip", "-selection", "clipboard", "-o"}).out;
}

// With the docked icon: chooses the eyedropper from the tray menu, wakes it, holds it over
// (400, 400) and clicks there, which copies the colour under it and closes it. For
// ASSERT_NO_FATAL_FAILURE.
inline void PickAt400WithTheEyedropper(XSession& session) {
    ASSERT_TRUE(ChooseFromMenu(session, {"Down", "Return"}));  // "Use Eyedropper"
    ASSERT_TRUE(ClickIcon(session));
    ASSERT_TRUE(Shown(session, "Eyedropper"));
    ASSERT_TRUE(session.MovePointer(400, 400));
    ASSERT_TRUE(ShownAt(session, "Eyedropper", 417, 417));
    ASSERT_TRUE(session.Click());
}

// The settings folder of the session for the length of one store, which reads the file when
// made and writes it back whole when it goes.
inline void WithSettings(const XSession& session,
                         const std::function<void(SpyglintSettings&)>& use) {
    const testing_support::ScopedEnv configHome("XDG_CONFIG_HOME", session.config_home());
    // A first store says that there was no file yet; that is the test's business, not its log's.
    testing::internal::CaptureStdout();
    {
        SpyglintSettings settings;
        use(settings);
    }
    (void)testing::internal::GetCapturedStdout();
}

inline std::string AutostartEntry(const XSession& session) {
    return session.config_home() + "/autostart/Spyglint.desktop";
}

}  // namespace e2e
