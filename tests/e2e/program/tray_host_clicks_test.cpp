// The tray icon's clicks with a tool awake, in the panels of two desktops: xfce4-panel's status
// tray (the icon as a StatusNotifierItem, and as an XEmbed icon, the way the other trays show
// it) and lxqt-panel's status notifier. The panel draws a StatusNotifierItem itself and tells
// the item of a click only after the release, so the press on its window is all the tools see
// at first; the icon must still do what it does in an XEmbed slot: a click on it wakes the
// current tool and the next puts it to sleep, whatever its click-to-quit setting, and neither
// copies a colour; the menu opens over an awake tool and leaves it as it is. A click on the
// panel beside the icon is a click elsewhere: the eyedropper copies the colour that lay under
// the pointer at the press.
#include <cstdio>
#include <cstdlib>
#include <set>

#include "kit/display/tray_host_press.h"
#include "tests/e2e/harness/panel_icon.h"
#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

constexpr char kForceXEmbed[] = "SPYGLINT_TRAY=xembed";
constexpr char kItemNamePrefix[] = "org.kde.StatusNotifierItem-";
constexpr char kSeed[] = "left by another program";

// How long a tool that went to sleep is watched for waking again: past the bound within which
// a host's call decides a press on its panel, with room for a loaded machine.
constexpr auto kStaysAsleep =
    std::chrono::duration_cast<std::chrono::milliseconds>(kit::HeldTrayHostPress::kAnswerBound) * 3;

struct Host {
    const char* name;
    TrayPanel panel;
    bool xembed;
};

void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

const IconPalette& Palette() {
    static const IconPalette palette = [] {
        const char* source = std::getenv("SPYGLINT_SOURCE_DIR");
        const std::string icons = std::string(source ? source : ".") + "/icons/";
        return IconPalette::FromPngs({icons + "icon_magnifier.png", icons + "icon_eyedropper.png"});
    }();
    return palette;
}

struct Tool {
    const char* title;
    int offset;  // how far the window stands from the pointer
};
constexpr Tool kMagnifier{"Magnifier", 20};
constexpr Tool kEyedropper{"Eyedropper", 17};

class ProgramTrayHostClicks : public testing::TestWithParam<Host> {
protected:
    void SetUp() override {
        ASSERT_FALSE(Palette().empty()) << "the icon's pictures (SPYGLINT_SOURCE_DIR/icons)";
        std::string why = XSession::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        // Without Composite, as tray_hosts_test.cpp runs its first XEmbed case; the panels
        // draw StatusNotifierItems alike either way.
        session_ = XSession::Start({.tray_panel = GetParam().panel, .composite = false}, &why);
        ASSERT_TRUE(session_) << why;
    }

    std::set<std::string> ItemNames() {
        std::set<std::string> names;
        for (const std::string& name : session_->BusNames())
            if (name.starts_with(kItemNamePrefix)) names.insert(name);
        return names;
    }

    uint32_t DockedPid() {
        const uint32_t icon = DockedIcon(*session_);
        const std::vector<uint32_t> pid =
            icon ? session_->probe().Property32(icon, "_NET_WM_PID") : std::vector<uint32_t>{};
        return pid.empty() ? 0 : pid[0];
    }

    // Starts the item anew (a start takes the running one out first) and waits until the new
    // one's icon is in the panel.
    testing::AssertionResult AddItem() {
        const std::set<std::string> before = ItemNames();
        const uint32_t pidBefore = DockedPid();
        CommandResult added = RunSpyglint(*session_, {"--deskbar"},
                                          GetParam().xembed ? std::vector<std::string>{kForceXEmbed}
                                                            : std::vector<std::string>{});
        if (added.status != 0) return testing::AssertionFailure() << added.out << added.err;
        const bool started = WaitFor([&] {
            if (GetParam().xembed) return DockedPid() != 0 && DockedPid() != pidBefore;
            const std::set<std::string> now = ItemNames();
            if (now.size() != 1) return false;
            return !before.contains(*now.begin());
        });
        if (!started) return testing::AssertionFailure() << "the new item did not start";
        if (!WaitFor([&] { return IconPlace().has_value(); }))
            return testing::AssertionFailure() << "no icon in the panel; the panel's log: "
                                               << session_->Log(TrayPanelName(GetParam().panel));
        return testing::AssertionSuccess();
    }

    std::optional<WindowGeometry> PanelPlace() {
        const uint32_t panel = session_->PanelWindow();
        return panel ? session_->probe().Geometry(panel) : std::nullopt;
    }

    // Where the icon is drawn now (see tray_hosts_test.cpp).
    std::optional<WindowGeometry> IconPlace() {
        std::optional<WindowGeometry> area;
        if (GetParam().xembed) {
            const uint32_t icon = DockedIcon(*session_);
            area = icon ? session_->probe().Geometry(icon) : std::nullopt;
        } else if (!ItemNames().empty()) {
            area = PanelPlace();
        }
        auto screen = area ? session_->probe().GrabRoot() : std::nullopt;
        return screen ? FindIcon(*screen, *area, Palette()) : std::nullopt;
    }

    bool ClickIcon(int button = 1) {
        auto place = IconPlace();
        return place &&
               session_->ClickAt(place->x + place->width / 2, place->y + place->height / 2, button);
    }

    // Whether a menu is shown: a shown override-redirect window at the top that is no tool's
    // (an awake tool is one too, above everything).
    bool MenuShown() {
        XProbe& probe = session_->probe();
        for (uint32_t window : probe.Descendants()) {
            if (probe.Parent(window) != probe.Root() || !probe.IsOverrideRedirect(window)) continue;
            const std::string name = probe.PropertyBytes(window, "_NET_WM_NAME");
            if (name == kMagnifier.title || name == kEyedropper.title) continue;
            auto place = probe.Geometry(window);
            if (place && place->viewable && place->width >= 40 && place->height >= 40) return true;
        }
        return false;
    }

    // Opens the menu with a secondary click on the icon, presses `keys` once it holds the
    // keyboard and waits until it has closed.
    testing::AssertionResult UseMenu(const std::vector<std::string>& keys) {
        XProbe& probe = session_->probe();
        if (!ClickIcon(3) || !WaitFor([&] { return MenuShown() && !probe.CanGrabKeyboard(); }))
            return testing::AssertionFailure() << "no menu";
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        if (session_->Run(argv).status != 0) return testing::AssertionFailure() << "xdotool";
        if (!WaitFor([&] { return !MenuShown() && probe.CanGrabPointer(); }))
            return testing::AssertionFailure() << "the menu stayed";
        return testing::AssertionSuccess();
    }

    // Whether the tool stands beside the pointer, as it does once it follows it (on either
    // side: it flips near the screen's edges).
    bool Beside(const Tool& tool) {
        return WaitFor([&] {
            XProbe& probe = session_->probe();
            const uint32_t window = probe.FindWindowByName(tool.title);
            auto place = window ? probe.Geometry(window) : std::nullopt;
            if (!place || !place->viewable) return false;
            const WindowGeometry at = *place;
            const CommandResult where = session_->Run({"xdotool", "getmouselocation"});
            int x = 0, y = 0;
            if (std::sscanf(where.out.c_str(), "x:%d y:%d", &x, &y) != 2) return false;
            const bool besideX = at.x == x + tool.offset || at.x + at.width - 1 == x - tool.offset;
            const bool besideY = at.y == y + tool.offset || at.y + at.height - 1 == y - tool.offset;
            return besideX && besideY;
        });
    }

    // Whether the tool went to sleep and stays asleep past the time a host's word could wake
    // it again.
    testing::AssertionResult StaysAsleep(const Tool& tool) {
        if (!Hidden(*session_, tool.title))
            return testing::AssertionFailure() << tool.title << " still shown";
        if (WaitFor([&] { return IsShown(tool); }, kStaysAsleep))
            return testing::AssertionFailure() << tool.title << " woke again";
        return testing::AssertionSuccess();
    }

    bool IsShown(const Tool& tool) {
        XProbe& probe = session_->probe();
        const uint32_t window = probe.FindWindowByName(tool.title);
        auto place = window ? probe.Geometry(window) : std::nullopt;
        return place && place->viewable;
    }

    // Puts `text` on the clipboard, owned by a program of the session's own.
    bool SeedClipboard(const std::string& text) {
        const std::string command =
            "printf '%s' '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1";
        return session_->Run({"sh", "-c", command}).status == 0 &&
               WaitFor([&] { return Clipboard(*session_) == text; });
    }

    std::unique_ptr<XSession> session_;
};

// Each tool with click to quit on and off: the icon wakes it and puts it to sleep again, the
// menu opens over it and leaves it awake, and nothing of it reaches the clipboard.
TEST_P(ProgramTrayHostClicks, TheIconTogglesEachToolAndLeavesTheClipboardAsItWas) {
    struct Case {
        const Tool& tool;
        bool clickToQuit;
    };
    for (const Case& c : {Case{kMagnifier, true}, Case{kMagnifier, false}, Case{kEyedropper, true},
                          Case{kEyedropper, false}}) {
        SCOPED_TRACE(testing::Message()
                     << c.tool.title << ", click to quit " << (c.clickToQuit ? "on" : "off"));
        WithSettings(*session_, [&](SpyglintSettings& settings) {
            settings.SetMagnifyClickToQuit(c.clickToQuit);
            settings.SetEyedropperClickToQuit(c.clickToQuit);
        });
        ASSERT_TRUE(AddItem());
        if (&c.tool == &kEyedropper) {
            ASSERT_TRUE(UseMenu({"Down", "Return"}));  // "Use Eyedropper", the first item
        }
        ASSERT_TRUE(SeedClipboard(kSeed));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first round" : "second round");
            ASSERT_TRUE(ClickIcon());
            ASSERT_TRUE(Beside(c.tool));
            ASSERT_TRUE(UseMenu({"Escape"}));
            EXPECT_TRUE(IsShown(c.tool)) << "the menu put the tool to sleep";
            ASSERT_TRUE(ClickIcon());
            EXPECT_TRUE(StaysAsleep(c.tool));
            EXPECT_EQ(Clipboard(*session_), kSeed);
        }
    }
}

// A click on the panel beside the icon is a click elsewhere: the eyedropper copies the colour
// under the pointer at the press, though the pointer goes on to another colour at once.
TEST_P(ProgramTrayHostClicks, AClickOnThePanelBesideTheIconPicksThePanelsColour) {
    ProgramUnderTest patch(
        *session_,
        {KitProgram(), "--window", "name=Patch,look=noborder,frame=300:300:200:200,color=1a2b3c"},
        false, "patch");
    ASSERT_TRUE(patch.WaitForLine("ready")) << patch.Output();
    WithSettings(*session_, [](SpyglintSettings& settings) { settings.SetEyedropperUseHex(true); });
    ASSERT_TRUE(AddItem());
    ASSERT_TRUE(UseMenu({"Down", "Return"}));  // "Use Eyedropper"
    auto panel = PanelPlace();
    auto icon = IconPlace();
    ASSERT_TRUE(panel && icon);
    // Half way between the icon and the panel's farther end.
    const int y = icon->y + icon->height / 2;
    const int x = icon->x < panel->x + panel->width / 2 ? (icon->x + panel->x + panel->width) / 2
                                                        : (panel->x + icon->x) / 2;
    auto screen = session_->probe().GrabRoot();
    ASSERT_TRUE(screen);
    char panelColour[8];
    std::snprintf(panelColour, sizeof panelColour, "%06x", screen->At(x, y) & 0xffffffu);
    ASSERT_NE(std::string(panelColour), "1a2b3c");

    ASSERT_TRUE(ClickIcon());
    ASSERT_TRUE(session_->MovePointer(x, y));
    ASSERT_TRUE(Beside(kEyedropper));
    // The press, and at once off to the patch.
    ASSERT_EQ(session_->Run({"xdotool", "click", "1", "mousemove", "400", "400"}).status, 0);
    EXPECT_TRUE(StaysAsleep(kEyedropper));
    EXPECT_TRUE(WaitFor([&] { return Clipboard(*session_) == panelColour; }))
        << Clipboard(*session_) << " for " << panelColour;
}

INSTANTIATE_TEST_SUITE_P(
    , ProgramTrayHostClicks,
    testing::Values(Host{"Xfce4PanelXEmbed", TrayPanel::kXfce4Panel, true},
                    Host{"Xfce4PanelStatusNotifierItem", TrayPanel::kXfce4Panel, false},
                    Host{"LxqtPanelStatusNotifierItem", TrayPanel::kLxqtPanel, false}),
    [](const testing::TestParamInfo<Host>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
