// The tray view as a StatusNotifierItem, seen through the bus as a host sees it: a fake watcher
// (with or without a host) on a private session bus, the item hosted in this process on the
// headless display, and calls to it with sd-bus. What the item registers, every property it
// exports, its picture against the view's drawing in an XEmbed slot, NewIcon, the clicks it
// passes on, its coming back to a restarted watcher, and the choice between the bus and XEmbed.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "kit/app/messenger.h"
#include "kit/deskbar/local_tray_items.h"
#include "kit/deskbar/tray_item_window.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/view.h"
#include "settings/spyglint_settings.h"
#include "tests/support/fake_watcher.h"
#include "tests/support/headless.h"
#include "tests/support/scoped_env.h"
#include "tray/tray_view.h"

using kit::TrayItemWindow;

using testing_support::wait_for;
using testing_support::wait_until_shown;
using Kinds = TrayItemWindow::TrayKinds;

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

std::string source_dir() {
    if (const char* dir = std::getenv("SPYGLINT_SOURCE_DIR")) return dir;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

kit::HeadlessDisplay::WindowInfo window_info(const char* title) {
    kit::HeadlessDisplay::WindowInfo info;
    (void)testing_support::headless_display().FindWindow(title, &info);
    return info;
}
bool exists(const char* title) {
    kit::HeadlessDisplay::WindowInfo info;
    return testing_support::headless_display().FindWindow(title, &info);
}

struct Pixmap {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> argb;  // network order
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t* p = &argb[size_t(y * width + x) * 4];
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
};

// The test's own connection to the bus, as a host's: synchronous calls on the test's thread.
class Host {
public:
    Host() {
        int r = sd_bus_new(&fBus);
        if (r >= 0) r = sd_bus_set_address(fBus, std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        if (r >= 0) r = sd_bus_set_bus_client(fBus, 1);
        if (r >= 0) r = sd_bus_start(fBus);
        EXPECT_GE(r, 0) << "the host's bus connection";
    }
    ~Host() { sd_bus_flush_close_unref(fBus); }

    std::string String(const std::string& item, const char* property) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char* value = nullptr;
        const int r = sd_bus_get_property_string(fBus, item.c_str(), kItemPath, kItemInterface,
                                                 property, &error, &value);
        EXPECT_GE(r, 0) << property << ": " << (error.message ? error.message : "");
        sd_bus_error_free(&error);
        std::string text = value ? value : "";
        std::free(value);
        return text;
    }
    bool Bool(const std::string& item, const char* property) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int value = -1;
        EXPECT_GE(sd_bus_get_property_trivial(fBus, item.c_str(), kItemPath, kItemInterface,
                                              property, &error, 'b', &value),
                  0)
            << property;
        sd_bus_error_free(&error);
        return value == 1;
    }
    std::string ObjectPath(const std::string& item, const char* property) {
        sd_bus_message* reply = Get(item, property, "o");
        const char* path = nullptr;
        if (reply) {
            EXPECT_GE(sd_bus_message_read(reply, "o", &path), 0);
        }
        std::string text = path ? path : "";
        sd_bus_message_unref(reply);
        return text;
    }
    std::vector<Pixmap> Pixmaps(const std::string& item, const char* property = "IconPixmap") {
        std::vector<Pixmap> pixmaps;
        sd_bus_message* reply = Get(item, property, "a(iiay)");
        if (!reply) return pixmaps;
        ReadPixmaps(reply, &pixmaps);
        sd_bus_message_unref(reply);
        return pixmaps;
    }
    // (icon name, pixmaps, title, description)
    std::string ToolTipTitle(const std::string& item) {
        sd_bus_message* reply = Get(item, "ToolTip", "(sa(iiay)ss)");
        std::string title;
        const char *icon = nullptr, *text = nullptr, *description = nullptr;
        std::vector<Pixmap> pixmaps;
        if (reply && sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") >= 0 &&
            sd_bus_message_read(reply, "s", &icon) >= 0 && ReadPixmaps(reply, &pixmaps) &&
            sd_bus_message_read(reply, "ss", &text, &description) >= 0 && text)
            title = text;
        sd_bus_message_unref(reply);
        return title;
    }
    uint32_t MenuVersion(const std::string& item) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        uint32_t version = 0;
        EXPECT_GE(
            sd_bus_get_property_trivial(fBus, item.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                        "Version", &error, 'u', &version),
            0)
            << (error.message ? error.message : "");
        sd_bus_error_free(&error);
        return version;
    }
    int Call(const std::string& item, const char* method, int32_t x, int32_t y) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = sd_bus_call_method(fBus, item.c_str(), kItemPath, kItemInterface, method,
                                         &error, nullptr, "ii", x, y);
        sd_bus_error_free(&error);
        return r;
    }

private:
    sd_bus_message* Get(const std::string& item, const char* property, const char* type) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = sd_bus_get_property(fBus, item.c_str(), kItemPath, kItemInterface, property,
                                          &error, &reply, type);
        EXPECT_GE(r, 0) << property << ": " << (error.message ? error.message : "");
        sd_bus_error_free(&error);
        if (r < 0) return nullptr;
        return reply;
    }
    static bool ReadPixmaps(sd_bus_message* reply, std::vector<Pixmap>* pixmaps) {
        if (sd_bus_message_enter_container(reply, 'a', "(iiay)") < 0) return false;
        while (sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
            Pixmap pixmap;
            const void* bytes = nullptr;
            size_t size = 0;
            if (sd_bus_message_read(reply, "ii", &pixmap.width, &pixmap.height) < 0 ||
                sd_bus_message_read_array(reply, 'y', &bytes, &size) < 0)
                return false;
            pixmap.argb.assign(static_cast<const uint8_t*>(bytes),
                               static_cast<const uint8_t*>(bytes) + size);
            pixmaps->push_back(std::move(pixmap));
            (void)sd_bus_message_exit_container(reply);
        }
        return sd_bus_message_exit_container(reply) >= 0;
    }

    sd_bus* fBus = nullptr;
};

class StatusNotifierTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        SpyglintSettings settings;
        settings.SetAppPath(BPath(source_dir().c_str()));
    }
    void TearDown() override {
        (void)kit::LocalTrayItems::Default().End(fIds);
        EXPECT_TRUE(wait_for(
            [] { return !exists("Spyglint") && !exists("Magnifier") && !exists("Eyedropper"); }));
        fWatcher.Stop();
    }

    // A tray view hosted as an item of this process; false when it could not be.
    bool HostItem(bool persistent, Kinds kinds = Kinds::kEither,
                  kit::StatusNotifierItem::MenuExport menu = {}) {
        fView = new TrayView();
        int32 id = -1;
        bool waiting = false;
        if (kit::LocalTrayItems::Default().Host(fView, persistent, -1, {}, &id, &waiting, kinds,
                                                std::move(menu)) != B_OK)
            return false;
        fIds.push_back(id);
        kit::LocalTrayItems::Item item;
        if (!kit::LocalTrayItems::Default().Find(id, &item)) return false;
        fWindow = item.window;
        return true;
    }
    // Read from the item's window, with its lock.
    template <typename Read>
    auto Item(Read read) -> decltype(read(static_cast<TrayItemWindow*>(nullptr))) {
        using Result = decltype(read(static_cast<TrayItemWindow*>(nullptr)));
        if (!fWindow.LockTarget()) return Result();
        BLooper* looper = nullptr;
        (void)fWindow.Target(&looper);
        Result result = read(static_cast<TrayItemWindow*>(looper));
        looper->Unlock();
        return result;
    }
    std::string BusName() {
        return Item([](TrayItemWindow* window) { return window->BusName(); });
    }
    bool OnBus() {
        return Item([](TrayItemWindow* window) { return window->IsOnSessionBus(); });
    }
    size_t RegistrationsOf(const std::string& name) {
        const auto all = fWatcher.Registered();
        return size_t(std::count(all.begin(), all.end(), name));
    }
    bool RegisteredOnce() {
        const std::string name = BusName();
        return wait_for([&] { return RegistrationsOf(name) >= 1; });
    }
    void Tell(uint32 what) { (void)BMessenger(fView).SendMessage(what); }

    testing_support::FakeWatcher fWatcher{std::getenv("DBUS_SESSION_BUS_ADDRESS")};
    Host fHost;
    TrayView* fView = nullptr;  // owned by its window
    BMessenger fWindow;
    std::vector<int32> fIds;
};

TEST_F(StatusNotifierTest, RegistersWithTheWatcherAndExportsEveryProperty) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(false));
    const std::string name = BusName();
    EXPECT_TRUE(std::regex_match(name, std::regex("org\\.kde\\.StatusNotifierItem-" +
                                                  std::to_string(::getpid()) + "-[0-9]+")))
        << name;
    ASSERT_TRUE(RegisteredOnce());
    EXPECT_TRUE(OnBus());
    // Never both: the window stays out of the XEmbed tray, hidden.
    EXPECT_FALSE(window_info("Spyglint").docked);
    EXPECT_FALSE(window_info("Spyglint").shown);

    EXPECT_EQ(fHost.String(name, "Id"), "Spyglint");
    EXPECT_EQ(fHost.String(name, "Title"), "Spyglint");
    EXPECT_EQ(fHost.String(name, "Category"), "ApplicationStatus");
    EXPECT_EQ(fHost.String(name, "Status"), "Active");
    EXPECT_EQ(fHost.ToolTipTitle(name), "Spyglint");
    EXPECT_FALSE(fHost.Bool(name, "ItemIsMenu"));
    EXPECT_EQ(fHost.ObjectPath(name, "Menu"), "/MenuBar");
    EXPECT_EQ(fHost.String(name, "IconName"), "");
    EXPECT_TRUE(fHost.Pixmaps(name, "AttentionIconPixmap").empty());

    // The view's own size, then the squares hosts ask for.
    std::vector<std::pair<int32_t, int32_t>> sizes;
    const std::vector<Pixmap> pixmaps = fHost.Pixmaps(name);
    for (const Pixmap& pixmap : pixmaps) {
        sizes.emplace_back(pixmap.width, pixmap.height);
        EXPECT_EQ(pixmap.argb.size(), size_t(pixmap.width * pixmap.height * 4));
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<int32_t, int32_t>>{
                         {17, 16}, {16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}}));
}

// The picture is the view's drawing: over the tray's colour it gives the pixels an XEmbed slot
// shows; what the view fills in its parent's colour is transparent; the squares copy its pixels.
TEST_F(StatusNotifierTest, TheIconIsTheViewsDrawingWithItsBackgroundTransparent) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(false));
    const std::string name = BusName();
    ASSERT_TRUE(RegisteredOnce());
    const std::vector<Pixmap> pixmaps = fHost.Pixmaps(name);
    ASSERT_EQ(pixmaps.size(), 6u);
    const Pixmap& own = pixmaps[0];
    (void)kit::LocalTrayItems::Default().End(fIds);
    ASSERT_TRUE(wait_for([] { return !exists("Spyglint"); }));

    // The same view in an XEmbed slot.
    ASSERT_TRUE(HostItem(false, Kinds::kXEmbed));
    ASSERT_TRUE(wait_for([] { return window_info("Spyglint").docked; }));
    ASSERT_TRUE(wait_for([&] {
        auto pixels = display().WindowPixels("Spyglint");
        return pixels && pixels->Width() == own.width;
    }));
    // Once the window has taken the tray's colour (the screen's, beside its slot) and drawn
    // over it.
    const BRect frame = window_info("Spyglint").frame;
    const rgb_color tray = display().Screenshot()->PixelAt(int32(frame.left) - 1, int32(frame.top));
    std::unique_ptr<BBitmap> slot;
    int transparent = 0, opaque = 0;
    ASSERT_TRUE(wait_for([&] {
        const rgb_color background = Item(
            [](TrayItemWindow* window) { return window->FindView("trayBackground")->ViewColor(); });
        slot = display().WindowPixels("Spyglint");
        return background == tray && slot && slot->PixelAt(16, 0) == tray;
    }));
    for (int32_t y = 0; y < own.height; y++) {
        for (int32_t x = 0; x < own.width; x++) {
            const uint32_t p = own.At(x, y);
            const uint32_t a = p >> 24;
            transparent += a == 0;
            opaque += a == 255;
            auto over = [&](int shift, uint8 background) {
                return int((((p >> shift) & 0xff) * a + background * (255 - a) + 127) / 255);
            };
            const rgb_color shown = slot->PixelAt(x, y);
            // Exact where the view's pixel is its own or the tray's; within the rounding of
            // taking the cover out and putting it back in between.
            const int slack = (a == 0 || a == 255) ? 0 : 2;
            EXPECT_NEAR(over(16, tray.red), shown.red, slack) << x << "," << y;
            EXPECT_NEAR(over(8, tray.green), shown.green, slack) << x << "," << y;
            EXPECT_NEAR(over(0, tray.blue), shown.blue, slack) << x << "," << y;
        }
    }
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, 0);
    // The last column and row are the view's margin, all background.
    for (int32_t y = 0; y < own.height; y++) EXPECT_EQ(own.At(16, y) >> 24, 0u);

    // Each square copies the view's pixels (no blur): 16 leaves out the margin, 48 is the view
    // scaled by 48 / 17 and centred.
    const Pixmap& small = pixmaps[1];
    for (int32_t y = 0; y < 15; y++) {
        for (int32_t x = 0; x < 16; x++)
            EXPECT_EQ(small.At(x, y), own.At(x * 17 / 16, y * 17 / 16)) << x << "," << y;
    }
    const Pixmap& large = pixmaps[5];
    const int32_t height = 16 * 48 / 17, top = (48 - height) / 2;
    for (int32_t y = 0; y < 48; y++) {
        for (int32_t x = 0; x < 48; x++) {
            const bool inside = y >= top && y < top + height;
            EXPECT_EQ(large.At(x, y), inside ? own.At(x * 17 / 48, (y - top) * 17 / 48) : 0u)
                << x << "," << y;
        }
    }
}

TEST_F(StatusNotifierTest, AToolSwitchAndTheBadgeSendNewIcon) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(false));
    const std::string name = BusName();
    ASSERT_TRUE(RegisteredOnce());
    auto picture = [&] {
        const auto pixmaps = fHost.Pixmaps(name);
        return pixmaps.empty() ? Pixmap() : pixmaps[0];
    };
    const std::vector<uint8_t> magnifier = picture().argb;
    const int before = fWatcher.NewIcons();

    Tell(MSG_USE_EYEDROPPER);
    ASSERT_TRUE(wait_for([&] { return fWatcher.NewIcons() > before; }));
    const std::vector<uint8_t> eyedropper = picture().argb;
    EXPECT_NE(eyedropper, magnifier);

    // The magnifier reports its going to sleep, which (like any tool's report) would take the
    // badge's minus away again: it has to be in first.
    std::vector<BMessenger> loopers = testing_support::windows_titled("Magnifier");
    loopers.push_back(fWindow);
    ASSERT_TRUE(testing_support::wait_until_idle(loopers));
    // A message that changes nothing drawn sends nothing.
    const int afterSwitch = fWatcher.NewIcons();
    Tell(MSG_EYEDROPPER_CLOSED);
    ASSERT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_EQ(fWatcher.NewIcons(), afterSwitch);

    // Waking the tool turns the badge into a minus.
    ASSERT_GE(fHost.Call(name, "Activate", 0, 0), 0);
    ASSERT_TRUE(wait_until_shown("Eyedropper"));
    ASSERT_TRUE(wait_for([&] { return fWatcher.NewIcons() > afterSwitch; }));
    EXPECT_NE(picture().argb, eyedropper);
}

TEST_F(StatusNotifierTest, ActivateIsThePrimaryClickAndContextMenuOpensTheMenuThere) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(false));
    const std::string name = BusName();
    ASSERT_TRUE(RegisteredOnce());

    ASSERT_GE(fHost.Call(name, "Activate", 400, 300), 0);
    ASSERT_TRUE(wait_until_shown("Magnifier"));
    ASSERT_GE(fHost.Call(name, "Activate", 400, 300), 0);
    ASSERT_TRUE(wait_until_shown("Magnifier", false));

    // The middle click and the wheel do nothing.
    EXPECT_GE(fHost.Call(name, "SecondaryActivate", 400, 300), 0);
    ASSERT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_FALSE(window_info("Magnifier").shown);
    EXPECT_FALSE(exists("config_popup"));

    const std::vector<uint8_t> magnifier = fHost.Pixmaps(name)[0].argb;
    ASSERT_GE(fHost.Call(name, "ContextMenu", 500, 200), 0);
    ASSERT_TRUE(wait_until_shown("config_popup"));
    const BRect menu = window_info("config_popup").frame;
    EXPECT_NEAR(menu.left, 500, 20);
    EXPECT_NEAR(menu.top, 200, 20);
    // Its first item is "Use Eyedropper": choosing it comes back to the view.
    display().TypeKey("\x1f");
    display().TypeKey("\n");
    ASSERT_TRUE(
        wait_for([] { return !exists("config_popup") || !window_info("config_popup").shown; }));
    EXPECT_TRUE(wait_for([&] { return fHost.Pixmaps(name)[0].argb != magnifier; }));
    ASSERT_GE(fHost.Call(name, "Activate", 0, 0), 0);
    EXPECT_TRUE(wait_until_shown("Eyedropper"));
    EXPECT_FALSE(window_info("Magnifier").shown);
}

TEST_F(StatusNotifierTest, APersistentItemRegistersAgainWithARestartedWatcher) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(true));
    const std::string name = BusName();
    ASSERT_TRUE(RegisteredOnce());

    fWatcher.Stop();  // the panel ends
    ASSERT_TRUE(wait_for([&] { return !OnBus(); }));
    EXPECT_TRUE(exists("Spyglint"));
    // The headless tray runs too: meanwhile the item shows there.
    EXPECT_TRUE(wait_for([] { return window_info("Spyglint").docked; }));

    ASSERT_TRUE(fWatcher.Start(true));  // and comes back
    // The host takes the item over from the XEmbed tray, which it leaves: never both.
    EXPECT_TRUE(wait_for([&] { return RegistrationsOf(name) == 2u && OnBus(); }));
    EXPECT_TRUE(wait_for([] { return !window_info("Spyglint").docked; }));
    fWatcher.Stop();

    // Without an XEmbed tray, the item waits for the next watcher, and registers with it.
    display().SetTrayAvailable(false);
    ASSERT_TRUE(wait_for([&] { return !OnBus() && !window_info("Spyglint").docked; }));
    ASSERT_TRUE(fWatcher.Start(true));
    EXPECT_TRUE(wait_for([&] { return RegistrationsOf(name) == 3u; }));
    EXPECT_TRUE(wait_for([&] { return OnBus(); }));
    EXPECT_FALSE(window_info("Spyglint").docked);
    // Each watcher hears of the item once: a host shows it again at every registration.
    fWatcher.Stop();
    ASSERT_TRUE(fWatcher.Start(true));
    EXPECT_TRUE(wait_for([&] { return RegistrationsOf(name) == 4u && OnBus(); }));
    EXPECT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_EQ(RegistrationsOf(name), 4u);
}

TEST_F(StatusNotifierTest, AOneShotItemEndsWithItsWatcher) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(false));
    ASSERT_TRUE(RegisteredOnce());
    fWatcher.Stop();
    EXPECT_TRUE(wait_for([] { return !exists("Spyglint") && !exists("Magnifier"); }));
}

// Where the item goes, by what runs when it starts and what starts later.
TEST_F(StatusNotifierTest, TheBusWhereAHostRunsXEmbedWhereOnlyATrayRunsNeverBoth) {
    // A watcher without a host, and an XEmbed tray: XEmbed, until a host registers, which
    // takes the item over (where both run, the bus has it): never both.
    ASSERT_TRUE(fWatcher.Start(false));
    ASSERT_TRUE(HostItem(false));
    EXPECT_TRUE(wait_for([] { return window_info("Spyglint").docked; }));
    EXPECT_FALSE(OnBus());
    EXPECT_TRUE(fWatcher.Registered().empty());
    fWatcher.RegisterHost();
    ASSERT_TRUE(RegisteredOnce());
    EXPECT_TRUE(OnBus());
    EXPECT_TRUE(wait_for([] { return !window_info("Spyglint").docked; }));
    // Leaving the XEmbed tray is no tray going away: the one-shot item lives on, and ends with
    // its new tray.
    EXPECT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_TRUE(exists("Spyglint"));
    EXPECT_TRUE(OnBus());
    fWatcher.Stop();
    ASSERT_TRUE(wait_for([] { return !exists("Spyglint"); }));

    // Neither: the item waits; the host that comes first has it.
    display().SetTrayAvailable(false);
    ASSERT_TRUE(fWatcher.Start(false));
    ASSERT_TRUE(HostItem(false));
    EXPECT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_FALSE(OnBus());
    EXPECT_FALSE(window_info("Spyglint").docked);
    fWatcher.RegisterHost();
    ASSERT_TRUE(RegisteredOnce());
    EXPECT_TRUE(OnBus());
    // The XEmbed tray that starts now gets nothing.
    display().SetTrayAvailable(true);
    EXPECT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_FALSE(window_info("Spyglint").docked);
}

TEST_F(StatusNotifierTest, AForcedKindIsTheOnlyOne) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(false, Kinds::kXEmbed));
    EXPECT_TRUE(wait_for([] { return window_info("Spyglint").docked; }));
    EXPECT_TRUE(fWatcher.Registered().empty());
    (void)kit::LocalTrayItems::Default().End(fIds);
    ASSERT_TRUE(wait_for([] { return !exists("Spyglint"); }));
    fWatcher.Stop();

    // Only the bus: with no host there, the XEmbed tray is left alone.
    ASSERT_TRUE(fWatcher.Start(false));
    ASSERT_TRUE(HostItem(false, Kinds::kStatusNotifier));
    EXPECT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_FALSE(window_info("Spyglint").docked);
    fWatcher.RegisterHost();
    EXPECT_TRUE(RegisteredOnce());

    // The variable that forces it is named after the program file.
    const struct {
        const char* value;
        Kinds kinds;
    } cases[] = {{"xembed", Kinds::kXEmbed},
                 {"sni", Kinds::kStatusNotifier},
                 {"", Kinds::kEither},
                 {"both", Kinds::kEither}};
    for (const auto& c : cases) {
        const testing_support::ScopedEnv forced("MY_TOOL_2_TRAY", c.value);
        EXPECT_EQ(TrayItemWindow::KindsFromEnvironment("my-tool.2"), c.kinds) << c.value;
    }
    EXPECT_EQ(TrayItemWindow::KindsFromEnvironment("other"), Kinds::kEither);
}

// The menu's exporter plugs into the item's own connection at the path the Menu property names,
// and ends with the item, on the bus's thread.
int menu_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    return sd_bus_message_append(reply, "u", uint32_t(3));
}
const sd_bus_vtable kMenuStandIn[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", menu_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

TEST_F(StatusNotifierTest, TheMenuExporterServesOnTheItemsConnectionAndEndsWithIt) {
    ASSERT_TRUE(fWatcher.Start(true));
    std::atomic<bool> ended{false};
    std::thread::id madeOn, endedOn;
    auto menu = [&](sd_bus* bus, const char* path) -> std::shared_ptr<void> {
        madeOn = std::this_thread::get_id();
        sd_bus_slot* slot = nullptr;
        if (sd_bus_add_object_vtable(bus, &slot, path, "com.canonical.dbusmenu", kMenuStandIn,
                                     nullptr) < 0)
            return nullptr;
        return std::shared_ptr<void>(slot, [&](void* slot) {
            sd_bus_slot_unref(static_cast<sd_bus_slot*>(slot));
            endedOn = std::this_thread::get_id();
            ended = true;
        });
    };
    ASSERT_TRUE(HostItem(false, Kinds::kEither, menu));
    const std::string name = BusName();
    ASSERT_TRUE(RegisteredOnce());
    EXPECT_EQ(fHost.ObjectPath(name, "Menu"), "/MenuBar");
    EXPECT_EQ(fHost.MenuVersion(name), 3u);
    (void)kit::LocalTrayItems::Default().End(fIds);
    ASSERT_TRUE(wait_for([&] { return ended.load(); }));
    EXPECT_NE(endedOn, std::this_thread::get_id());
    EXPECT_EQ(madeOn, std::this_thread::get_id());  // made before the bus's thread starts
}

// A host of the exported menu: counts LayoutUpdated and calls the menu, on a connection of its
// own that the test's thread processes while it waits.
class MenuHost {
public:
    explicit MenuHost(std::string item) : fItem(std::move(item)) {
        int r = sd_bus_new(&fBus);
        if (r >= 0) r = sd_bus_set_address(fBus, std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        if (r >= 0) r = sd_bus_set_bus_client(fBus, 1);
        if (r >= 0) r = sd_bus_start(fBus);
        if (r >= 0)
            r = sd_bus_match_signal(fBus, nullptr, fItem.c_str(), "/MenuBar",
                                    "com.canonical.dbusmenu", "LayoutUpdated", Counted, this);
        EXPECT_GE(r, 0) << "the menu host's connection";
    }
    ~MenuHost() { sd_bus_flush_close_unref(fBus); }

    // Whether LayoutUpdated has come more than `count` times, within the usual wait.
    bool UpdatedMoreThan(int count) {
        return wait_for([&] {
            while (sd_bus_process(fBus, nullptr) > 0) {}
            return fUpdates > count;
        });
    }
    int Updates() const { return fUpdates; }
    // The signals received so far, once handled.
    int ProcessedUpdates() {
        while (sd_bus_process(fBus, nullptr) > 0) {}
        return fUpdates;
    }
    int Click(int32_t id) {
        return sd_bus_call_method(fBus, fItem.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                                  "Event", nullptr, nullptr, "isvu", id, "clicked", "s", "",
                                  uint32_t(0));
    }
    // AboutToShow's answer: whether the layout needs to be fetched again; -1 on an error.
    int AboutToShow(int32_t id) {
        sd_bus_message* reply = nullptr;
        int needsUpdate = -1;
        if (sd_bus_call_method(fBus, fItem.c_str(), "/MenuBar", "com.canonical.dbusmenu",
                               "AboutToShow", nullptr, &reply, "i", id) >= 0)
            (void)sd_bus_message_read(reply, "b", &needsUpdate);
        sd_bus_message_unref(reply);
        return needsUpdate;
    }

private:
    static int Counted(sd_bus_message*, void* self, sd_bus_error*) {
        static_cast<MenuHost*>(self)->fUpdates++;
        return 0;
    }

    std::string fItem;
    sd_bus* fBus = nullptr;
    int fUpdates = 0;
};

// The tray view's menu on the bus follows the view, however the view changed, and a host's
// choice does what the view's own menu does.
TEST_F(StatusNotifierTest, TheExportedMenuFollowsTheViewAndAChoiceComesBackToIt) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(false));
    const std::string name = BusName();
    ASSERT_TRUE(RegisteredOnce());
    MenuHost menu(name);
    const std::vector<uint8_t> magnifier = fHost.Pixmaps(name)[0].argb;
    EXPECT_EQ(menu.AboutToShow(0), 0);  // nothing changed since it was exported

    // Changed from elsewhere than the menu: the marks move, and hosts hear of it.
    Tell(MSG_USE_EYEDROPPER);
    ASSERT_TRUE(menu.UpdatedMoreThan(0));
    ASSERT_TRUE(wait_for([&] { return fHost.Pixmaps(name)[0].argb != magnifier; }));

    // "Use Mag" (id 2) chosen through the bus: the view switches back, and the menu with it.
    const int before = menu.Updates();
    ASSERT_GE(menu.Click(2), 0);
    EXPECT_TRUE(wait_for([&] { return fHost.Pixmaps(name)[0].argb == magnifier; }));
    EXPECT_TRUE(menu.UpdatedMoreThan(before));
    ASSERT_GE(fHost.Call(name, "Activate", 0, 0), 0);
    EXPECT_TRUE(wait_until_shown("Magnifier"));

    // A choice that changes nothing of the menu sends nothing: "Settings..." (id 4).
    ASSERT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    const int settled = menu.Updates();
    ASSERT_GE(menu.Click(4), 0);
    EXPECT_TRUE(wait_until_shown("Settings"));
    ASSERT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    // What the item sent before its answer to the second call has come by then.
    (void)menu.AboutToShow(0);
    EXPECT_EQ(menu.AboutToShow(0), 0);
    EXPECT_EQ(menu.ProcessedUpdates(), settled);
}

// A tray may ask its icon's window to close as it lets go of it (xfce4-panel's status tray, for
// an icon that leaves it for the bus just after docking): the item lives on.
TEST_F(StatusNotifierTest, ACloseRequestFromTheWindowSystemLeavesTheItem) {
    ASSERT_TRUE(fWatcher.Start(true));
    ASSERT_TRUE(HostItem(true));
    ASSERT_TRUE(RegisteredOnce());
    display().RequestClose("Spyglint");
    // The display handles its input in order: once the pointer has moved after it, the request
    // has reached the window.
    const BPoint where(10, 700);
    display().MovePointer(where);
    ASSERT_TRUE(wait_for([&] { return display().PointerPosition() == where; }));
    ASSERT_TRUE(testing_support::wait_until_idle(std::vector<BMessenger>{fWindow}));
    EXPECT_TRUE(exists("Spyglint"));
    EXPECT_TRUE(OnBus());
}

TEST_F(StatusNotifierTest, WithoutASessionBusTheItemIsWhatItWas) {
    const testing_support::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    ASSERT_TRUE(HostItem(false));
    EXPECT_TRUE(wait_for([] { return window_info("Spyglint").docked; }));
    EXPECT_EQ(BusName(), "");
}

}  // namespace
