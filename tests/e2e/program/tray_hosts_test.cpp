// The tray item in the panels of two desktops, each on a private session bus: xfce4-panel's
// status tray, which hosts both XEmbed icons and StatusNotifierItems, and lxqt-panel's status
// notifier, which hosts StatusNotifierItems alone. In each the icon appears, a click wakes the
// magnifier, a secondary click shows the tray menu (the program's own in an XEmbed slot, the one
// the host draws from the exported menu for a StatusNotifierItem), the eyedropper picks, "Remove
// from tray" takes the icon away, and the persistent item comes back when the panel starts again.
// The icon shows its picture also where the settings file gives no folder that holds it.
//
// A StatusNotifierItem has no window to look for: its icon is found by its colours in a
// screenshot of the panel, and the item by its name on the bus.
//
// Pictures of the icon in each panel for the README, when asked:
//   SPYGLINT_SCREENSHOTS=docs/screenshots build/default/tests/test_e2e_program
//   --gtest_filter='*TrayHosts*TheIconAppears*'
#include <cstdlib>
#include <sstream>

#include "common/spyglint_signature.h"
#include "kit/deskbar/tray_item_command.h"
#include "tests/e2e/harness/panel_icon.h"
#include "tests/e2e/program/program_e2e.h"

namespace e2e {
namespace {

// Where a panel hosts both kinds, the program takes a StatusNotifierItem; this makes it take
// an XEmbed icon instead.
constexpr char kForceXEmbed[] = "SPYGLINT_TRAY=xembed";
constexpr char kItemNamePrefix[] = "org.kde.StatusNotifierItem-";

enum class IconKind { kXEmbed, kStatusNotifierItem };

struct Host {
    const char* name;  // for the test's name
    TrayPanel panel;
    IconKind kind;
    bool composite = true;  // the server's Composite extension (SessionOptions::composite)
};

std::string PrintHost(const testing::TestParamInfo<Host>& info) { return info.param.name; }
void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

// The pictures the icon is drawn from: the one of each tool.
const IconPalette& Palette() {
    static const IconPalette palette = [] {
        const char* source = std::getenv("SPYGLINT_SOURCE_DIR");
        const std::string icons = std::string(source ? source : ".") + "/icons/";
        return IconPalette::FromPngs({icons + "icon_magnifier.png", icons + "icon_eyedropper.png"});
    }();
    return palette;
}

class ProgramTrayHosts : public testing::TestWithParam<Host> {
protected:
    void SetUp() override {
        ASSERT_FALSE(Palette().empty()) << "the icon's pictures (SPYGLINT_SOURCE_DIR/icons)";
        std::string why = XSession::Unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
        session_ = XSession::Start(
            {.tray_panel = GetParam().panel, .composite = GetParam().composite}, &why);
        ASSERT_TRUE(session_) << why;
    }

    bool IsXEmbed() const { return GetParam().kind == IconKind::kXEmbed; }

    // The program's command line, with the kind of icon this case tests forced where the panel
    // would host either.
    CommandResult Add(const std::vector<std::string>& args = {"--deskbar"}) {
        return RunSpyglint(
            *session_, args,
            IsXEmbed() ? std::vector<std::string>{kForceXEmbed} : std::vector<std::string>{});
    }

    // The area of the screen the panel covers.
    std::optional<WindowGeometry> PanelPlace() {
        const uint32_t panel = session_->PanelWindow();
        return panel ? session_->probe().Geometry(panel) : std::nullopt;
    }

    // Where the icon is drawn now, as a screenshot of the panel shows it; nothing while the panel
    // shows no icon of the kind this case tests. An XEmbed icon is looked for inside its own
    // window, a StatusNotifierItem anywhere in the panel, once its name is on the bus and no
    // window of the item is docked there: xfce4-panel, restarting, may embed the item before its
    // host registers, and the item then leaves for the bus, so the embedded window's picture is
    // not the host's icon, and a click on it may arrive after it left.
    std::optional<WindowGeometry> IconPlace() {
        std::optional<WindowGeometry> area;
        if (IsXEmbed()) {
            const uint32_t icon = DockedIcon(*session_);
            area = icon ? session_->probe().Geometry(icon) : std::nullopt;
        } else if (session_->HasBusName(kItemNamePrefix) && !DockedIcon(*session_)) {
            area = PanelPlace();
        }
        auto screen = area ? session_->probe().GrabRoot() : std::nullopt;
        return screen ? FindIcon(*screen, *area, Palette()) : std::nullopt;
    }

    testing::AssertionResult IconShown() {
        if (WaitFor([&] { return IconPlace().has_value(); })) return testing::AssertionSuccess();
        std::string names;
        for (const std::string& name : session_->BusNames()) names += " " + name;
        const uint32_t docked = DockedIcon(*session_);
        auto place = docked ? session_->probe().Geometry(docked) : std::nullopt;
        std::string seen = "no docked window";
        if (place)
            seen = "a docked window at " + std::to_string(place->x) + "," +
                   std::to_string(place->y) + " " + std::to_string(place->width) + "x" +
                   std::to_string(place->height);
        auto screen = session_->probe().GrabRoot();
        if (screen) screen->WritePng(session_->folder() + "/no-icon.png");
        return testing::AssertionFailure()
               << "no icon in the panel (" << seen << "; the screen in no-icon.png, kept with "
               << "SPYGLINT_E2E_KEEP); on the bus:" << names
               << "; the panel's log: " << session_->Log(TrayPanelName(GetParam().panel));
    }

    // Whether nothing of the item is left: no icon in the panel, no window or name of it.
    bool ItemGone() {
        return WaitFor([&] {
            return !AnyIconWindow(*session_) && !session_->HasBusName(kItemNamePrefix) &&
                   !IconPlace();
        });
    }

    bool ClickIcon(int button = 1) {
        auto place = IconPlace();
        return place &&
               session_->ClickAt(place->x + place->width / 2, place->y + place->height / 2, button);
    }

    // Opens the tray menu with a secondary click on the icon and presses `keys` once the menu
    // holds the keyboard; `owner` gets the WM_CLASS class of the menu's program. True once the
    // menu has closed again.
    bool ChooseFromMenu(const std::vector<std::string>& keys, std::string* owner) {
        XProbe& probe = session_->probe();
        std::optional<ShownMenu> menu;
        if (!ClickIcon(3) || !WaitFor([&] {
                menu = FindShownMenu(probe);
                return menu && !probe.CanGrabKeyboard();
            }))
            return false;
        *owner = menu->program_class;
        // Off the menu, so that only the keys choose.
        if (!session_->MovePointer(20, 700)) return false;
        std::vector<std::string> argv = {"xdotool", "key", "--delay", "30"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        if (session_->Run(argv).status != 0) return false;
        return WaitFor([&] { return !FindShownMenu(probe) && probe.CanGrabPointer(); });
    }

    // The menu's program: the item's own for an XEmbed icon. For a StatusNotifierItem both
    // hosts draw the menu the item exports (lxqt-panel would ask the item with ContextMenu for
    // its own only where none is exported; xfce4-panel, its plugin process wrapper-2.0, never
    // does, and shows a menu of its own for the plugin where none is exported).
    void ExpectMenuOwner(const std::string& owner) {
        if (IsXEmbed())
            EXPECT_EQ(owner, "Spyglint");
        else if (GetParam().panel == TrayPanel::kLxqtPanel)
            EXPECT_EQ(owner, "lxqt-panel");
        else
            EXPECT_EQ(owner, "Wrapper-2.0");
    }

    // How many pixels of the StatusNotifierItem's first picture on the bus (the view's own
    // size) have the colours of the tools' pictures; -1 when the picture cannot be had.
    int PixmapPicturePixels() {
        std::string item;
        for (const std::string& name : session_->BusNames())
            if (name.starts_with(kItemNamePrefix)) item = name;
        if (item.empty()) return -1;
        CommandResult result =
            session_->Run({"busctl", "--address=" + session_->bus_address(), "get-property", item,
                           "/StatusNotifierItem", "org.kde.StatusNotifierItem", "IconPixmap"});
        // a(iiay) <count> <width> <height> <bytes> and the bytes (A, R, G, B a pixel), ...
        std::istringstream in(result.out);
        std::string signature;
        int count = 0, width = 0, height = 0, bytes = 0;
        if (result.status != 0 || !(in >> signature >> count >> width >> height >> bytes) ||
            count < 1 || bytes != width * height * 4)
            return -1;
        int matching = 0;
        for (int i = 0; i < width * height; ++i) {
            int a = 0, r = 0, g = 0, b = 0;
            if (!(in >> a >> r >> g >> b)) return -1;
            if (a == 255 && Palette().Matches(uint32_t(r << 16 | g << 8 | b), 24)) ++matching;
        }
        return matching;
    }

    // Saves the panel around the icon, twice as large, for the README.
    void SaveScreenshot(const WindowGeometry& icon) {
        const char* folder = std::getenv("SPYGLINT_SCREENSHOTS");
        auto panel = PanelPlace();
        auto screen = session_->probe().GrabRoot();
        if (!folder || !*folder || !panel || !screen) return;
        const int width = std::min(200, panel->width);
        const int left = std::clamp(icon.x + icon.width / 2 - width / 2, panel->x,
                                    panel->x + panel->width - width);
        const std::string path = std::string(folder) + "/tray-" + TrayPanelName(GetParam().panel) +
                                 (IsXEmbed() ? "-xembed" : "") + ".png";
        EXPECT_TRUE(screen->Crop(left, panel->y, width, panel->height, 2).WritePng(path)) << path;
    }

    std::unique_ptr<XSession> session_;
};

TEST_P(ProgramTrayHosts, TheIconAppearsAndAClickOnItWakesTheMagnifier) {
    CommandResult added = Add();
    ASSERT_EQ(added.status, 0) << added.out << added.err;
    EXPECT_EQ(added.out, std::string(kNoItemLine) + kNoSettingsLines + kOneShotLine);
    ASSERT_TRUE(IconShown());
    // Inside the panel, and of the size of a tray icon.
    auto icon = IconPlace();
    auto panel = PanelPlace();
    ASSERT_TRUE(icon && panel);
    EXPECT_GE(icon->x, panel->x);
    EXPECT_LE(icon->x + icon->width, panel->x + panel->width);
    EXPECT_GE(icon->y, panel->y);
    EXPECT_LE(icon->y + icon->height, panel->y + panel->height);
    EXPECT_GE(icon->height, 8);
    SaveScreenshot(*icon);

    ASSERT_TRUE(ClickIcon());
    ASSERT_TRUE(Shown(*session_, "Magnifier"));
    ASSERT_TRUE(session_->MovePointer(500, 400));
    EXPECT_TRUE(ShownAt(*session_, "Magnifier", 520, 420));
    ASSERT_TRUE(ClickIcon());
    EXPECT_TRUE(Hidden(*session_, "Magnifier"));
}

TEST_P(ProgramTrayHosts, UseEyedropperFromTheMenuThenClicksPutTheColourOnTheClipboard) {
    ProgramUnderTest patch(
        *session_,
        {KitProgram(), "--window", "name=Patch,look=noborder,frame=300:300:200:200,color=1a2b3c"},
        false, "patch");
    ASSERT_TRUE(patch.WaitForLine("ready")) << patch.Output();
    ASSERT_EQ(Add().status, 0);
    ASSERT_TRUE(IconShown());
    std::string owner;
    ASSERT_TRUE(ChooseFromMenu({"Down", "Return"}, &owner));  // "Use Eyedropper", the first
    ExpectMenuOwner(owner);
    ASSERT_TRUE(ClickIcon());
    ASSERT_TRUE(Shown(*session_, "Eyedropper"));
    ASSERT_TRUE(session_->MovePointer(400, 400));
    ASSERT_TRUE(ShownAt(*session_, "Eyedropper", 417, 417));
    ASSERT_TRUE(session_->Click());
    EXPECT_TRUE(Hidden(*session_, "Eyedropper"));
    EXPECT_TRUE(WaitFor([&] { return Clipboard(*session_) == "26 43 60"; }))
        << Clipboard(*session_);
}

TEST_P(ProgramTrayHosts, RemoveFromTrayTakesTheIconAway) {
    ASSERT_EQ(Add().status, 0);
    ASSERT_TRUE(IconShown());
    std::string owner;
    ASSERT_TRUE(ChooseFromMenu({"Up", "Return"}, &owner));  // "Remove from tray", the last
    ExpectMenuOwner(owner);
    EXPECT_TRUE(ItemGone());
    EXPECT_EQ(RunSpyglint(*session_, {"-h"}).out, std::string(kNoItemLine) + kUsage);
}

TEST_P(ProgramTrayHosts, ThePersistentItemComesBackWhenThePanelStartsAgain) {
    CommandResult added = Add({"--deskbar", "--persist"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.out, std::string(kNoItemLine) + kNoSettingsLines + kPersistentLine);
    ASSERT_TRUE(IconShown());
    // Ended as a user ends it, and as a crash ends it.
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "stopped");
        crash ? session_->KillTray() : session_->StopTray();
        EXPECT_FALSE(IconPlace());
        std::string why;
        ASSERT_TRUE(session_->StartTray(&why)) << why;
        EXPECT_TRUE(IconShown());
    }
    // And it still works.
    ASSERT_TRUE(ClickIcon());
    EXPECT_TRUE(Shown(*session_, "Magnifier"));
}

// The picture comes from the folder the settings file records while that folder holds it, and
// otherwise from the folder of the program file the item's process runs, as the launcher's does.
TEST_P(ProgramTrayHosts, TheIconShowsItsPictureAlsoWhereTheSettingsGiveNoFolderHoldingIt) {
    const std::string settingsFile = session_->config_home() + "/x-vnd.quorvane.Spyglint_settings";
    const std::string oldFolder = session_->folder() + "/old-install";  // a program since moved
    ASSERT_TRUE(std::filesystem::create_directories(oldFolder));
    enum class Settings { kMissing, kUnreadable, kFolderWithoutPictures };
    struct Case {
        const char* name;
        Settings settings;
        // As at login, from the autostart entry: nothing of the program's own start-up runs, so
        // nothing records the folder first.
        bool atLogin;
    };
    for (const Case& c : {Case{"no settings file, at login", Settings::kMissing, true},
                          // A directory in its place, which no start can read or replace, as a
                          // file without the right to read it (mode 0200) for a user not root.
                          Case{"unreadable settings file", Settings::kUnreadable, false},
                          Case{"settings naming a folder without the pictures, at login",
                               Settings::kFolderWithoutPictures, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(settingsFile);
        if (c.settings == Settings::kUnreadable) {
            ASSERT_TRUE(std::filesystem::create_directories(settingsFile));
        } else if (c.settings == Settings::kFolderWithoutPictures) {
            WithSettings(*session_, [&](SpyglintSettings& settings) {
                settings.SetAppPath(BPath(oldFolder.c_str()));
            });
        }

        std::optional<ChildProcess> item;
        if (c.atLogin) {
            kit::TrayItemCommand command;
            command.persistent = true;
            command.signature = SPYGLINT_SIGNATURE;
            item = session_->Spawn(
                kit::tray_item_arguments(Spyglint(), command), "item",
                IsXEmbed() ? std::vector<std::string>{kForceXEmbed} : std::vector<std::string>{});
            ASSERT_TRUE(item);
        } else {
            CommandResult added = Add();
            ASSERT_EQ(added.status, 0) << added.out << added.err;
        }
        EXPECT_TRUE(IconShown());
        if (!IsXEmbed()) {
            // The picture the host is given, not only what it draws of it.
            int pixels = -1;
            EXPECT_TRUE(WaitFor([&] { return (pixels = PixmapPicturePixels()) >= 8; }))
                << pixels << " pixels of the pictures' colours in IconPixmap";
        }
        // A start of the program takes the item out again.
        (void)RunSpyglint(*session_, {"-h"});
        ASSERT_TRUE(ItemGone());
    }
}

// The XEmbed case runs on a server without Composite, as trays that let the server draw their
// icons see it, and on one with Composite, where xfce4-panel's status tray composites the icon's
// 32-bit slot into the panel itself.
INSTANTIATE_TEST_SUITE_P(
    , ProgramTrayHosts,
    testing::Values(
        Host{"Xfce4PanelXEmbed", TrayPanel::kXfce4Panel, IconKind::kXEmbed, false},
        Host{"Xfce4PanelStatusNotifierItem", TrayPanel::kXfce4Panel, IconKind::kStatusNotifierItem},
        Host{"LxqtPanelStatusNotifierItem", TrayPanel::kLxqtPanel, IconKind::kStatusNotifierItem}),
    PrintHost);
INSTANTIATE_TEST_SUITE_P(CompositedSlot, ProgramTrayHosts,
                         testing::Values(Host{"Xfce4PanelXEmbed", TrayPanel::kXfce4Panel,
                                              IconKind::kXEmbed, true}),
                         PrintHost);

}  // namespace
}  // namespace e2e
