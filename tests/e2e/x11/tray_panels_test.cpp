// The tray panels the sessions run, as tests of items rely on them: ready for items when
// StartTray returns (an XEmbed tray's selection owned, a StatusNotifierWatcher with a host on
// the private session bus), nothing else on the screen (no first-run dialog), and all of it
// gone when the panel is stopped or killed, so that a panel started again starts clean.
#include <cstdlib>

#include "tests/e2e/harness/panel_icon.h"
#include "tests/e2e/x11/x11_e2e.h"

namespace e2e {
namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";

// The watcher's IsStatusNotifierHostRegistered as dbus-send prints it, empty when it cannot say.
std::string HostRegistered(const XSession& session) {
    return session
        .Run({"dbus-send", "--session", "--print-reply", std::string("--dest=") + kWatcher,
              "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
              std::string("string:") + kWatcher, "string:IsStatusNotifierHostRegistered"})
        .out;
}

// The shown windows that the window manager manages (a dialog would be one), besides `panel`.
std::vector<uint32_t> OtherManagedWindows(XProbe& probe, uint32_t panel) {
    std::vector<uint32_t> others;
    for (uint32_t window : probe.Descendants()) {
        if (window == panel || probe.Property32(window, "WM_STATE").empty()) continue;
        auto place = probe.Geometry(window);
        if (place && place->viewable) others.push_back(window);
    }
    return others;
}

class TrayPanels : public testing::TestWithParam<TrayPanel> {};

TEST_P(TrayPanels, StartReadyForItemsAloneOnTheScreenAndStopLeavingNothing) {
    const TrayPanel panel = GetParam();
    E2E_START_SESSION(session, .tray_panel = panel);
    XProbe& probe = session->probe();
    auto ready = [&] {
        SCOPED_TRACE(session->Log(TrayPanelName(panel)));
        EXPECT_EQ(probe.SelectionOwner("_NET_SYSTEM_TRAY_S0") != 0, HostsXEmbed(panel));
        if (!HostsStatusNotifierItems(panel)) return;
        EXPECT_TRUE(session->HasBusName(kWatcher));
        EXPECT_NE(HostRegistered(*session).find("boolean true"), std::string::npos)
            << HostRegistered(*session);
        const uint32_t window = session->PanelWindow();
        ASSERT_NE(window, 0u);
        EXPECT_EQ(OtherManagedWindows(probe, window), std::vector<uint32_t>{});
    };
    auto gone = [&] {
        EXPECT_EQ(probe.SelectionOwner("_NET_SYSTEM_TRAY_S0"), 0u);
        EXPECT_FALSE(session->HasBusName(kWatcher));
        EXPECT_EQ(session->PanelWindow(), 0u);
    };
    if (HostsStatusNotifierItems(panel)) {
        // The panel's bus is the session's, and every program of the session gets it.
        ASSERT_FALSE(session->bus_address().empty());
        const std::vector<std::string> env = session->Environment();
        EXPECT_NE(
            std::find(env.begin(), env.end(), "DBUS_SESSION_BUS_ADDRESS=" + session->bus_address()),
            env.end());
    }
    ready();
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "stopped");
        crash ? session->KillTray() : session->StopTray();
        gone();
        std::string why;
        ASSERT_TRUE(session->StartTray(&why)) << why;
        ready();
    }
}

INSTANTIATE_TEST_SUITE_P(, TrayPanels,
                         testing::Values(TrayPanel::kTrayer, TrayPanel::kTint2,
                                         TrayPanel::kXfce4Panel, TrayPanel::kLxqtPanel),
                         [](const testing::TestParamInfo<TrayPanel>& info) {
                             std::string name = TrayPanelName(info.param);
                             std::erase(name, '-');
                             return name;
                         });

#ifdef FAKE_STATUS_NOTIFIER_ITEM_PATH
// The harness's view of a StatusNotifierItem, with an item of its own: the panel draws the
// item's picture, FindIconInPanel finds it there, a click on it reaches the item as Activate, a
// secondary click as ContextMenu where the panel asks for the item's own menu, and the item
// comes back into a panel started again.
class StatusNotifierPanels : public testing::TestWithParam<TrayPanel> {};

TEST_P(StatusNotifierPanels, DrawTheItemsPictureWhereClicksOnItReachTheItem) {
    const char* source = std::getenv("SPYGLINT_SOURCE_DIR");
    const std::string picture = std::string(source ? source : ".") + "/icons/icon_magnifier.png";
    const IconPalette palette = IconPalette::FromPngs({picture});
    ASSERT_FALSE(palette.empty()) << picture;
    E2E_START_SESSION(session, .tray_panel = GetParam());
    ProgramUnderTest item(*session, {FAKE_STATUS_NOTIFIER_ITEM_PATH, picture}, false, "item");
    ASSERT_TRUE(item.WaitForLine("registered")) << item.Output();
    std::optional<WindowGeometry> icon;
    auto shown = [&] {
        return WaitFor([&] { return (icon = FindIconInPanel(*session, palette)).has_value(); });
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first panel" : "panel started again");
        ASSERT_TRUE(shown()) << session->Log(TrayPanelName(GetParam()));
        const int x = icon->x + icon->width / 2, y = icon->y + icon->height / 2;
        ASSERT_TRUE(session->ClickAt(x, y, 1));
        EXPECT_TRUE(item.WaitForLine("activate ", std::chrono::seconds(10), true)) << item.Output();
        ASSERT_TRUE(session->ClickAt(x, y, 3));
        if (GetParam() == TrayPanel::kLxqtPanel) {
            EXPECT_TRUE(item.WaitForLine("context-menu ", std::chrono::seconds(10), true))
                << item.Output();
        } else {
            // xfce4-panel's status tray never asks an item with ContextMenu: it shows the item's
            // exported menu, or, for an item without one, the panel's own menu of the plugin.
            std::optional<ShownMenu> menu;
            ASSERT_TRUE(
                WaitFor([&] { return (menu = FindShownMenu(session->probe())).has_value(); }));
            EXPECT_EQ(menu->program_class, "Wrapper-2.0");
            ASSERT_EQ(session->Run({"xdotool", "key", "Escape"}).status, 0);
            EXPECT_TRUE(WaitFor([&] { return !FindShownMenu(session->probe()); }));
            EXPECT_EQ(item.CountLines("context-menu ", true), 0) << item.Output();
        }
        if (round == 1) break;
        session->StopTray();
        EXPECT_FALSE(FindIconInPanel(*session, palette));
        std::string why;
        ASSERT_TRUE(session->StartTray(&why)) << why;
        ASSERT_TRUE(WaitFor([&] { return item.CountLines("registered") == 2; })) << item.Output();
    }
}

INSTANTIATE_TEST_SUITE_P(, StatusNotifierPanels,
                         testing::Values(TrayPanel::kXfce4Panel, TrayPanel::kLxqtPanel),
                         [](const testing::TestParamInfo<TrayPanel>& info) {
                             std::string name = TrayPanelName(info.param);
                             std::erase(name, '-');
                             return name;
                         });
#endif

}  // namespace
}  // namespace e2e
