// The tray view through the real event path: a window holding it on a coloured panel, as the
// launcher window does, clicks and the pop-up menu on the headless display, the real tool and
// settings windows it owns, and its pixels; then its archive, and the trip through the tray host.
#include "tray/tray_view.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "common/spyglint_messages.h"
#include "kit/app/message.h"
#include "kit/app/message_filter.h"
#include "kit/deskbar/deskbar.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/menu_item.h"
#include "kit/interface/window.h"
#include "kit/interface/window_registry.h"
#include "kit/translation/translation_utils.h"
#include "settings/spyglint_settings.h"
#include "tests/support/file_system.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"
#include "tests/support/scoped_env.h"

using testing_support::read_locked;
using testing_support::wait_for;
using testing_support::wait_until_idle;
using testing_support::wait_until_shown;

namespace {

constexpr const char* kHostTitle = "tray host";
constexpr const char* kMenuTitle = "config_popup";
const BRect kHostFrame(300, 300, 379, 349);
const BPoint kTrayOrigin(10, 10);  // in the host window
constexpr rgb_color kPanelColor = {40, 90, 60, 255};
constexpr rgb_color kNoParentColor = {189, 186, 189, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};
const BPoint kDesktopPoint(900, 800);

// The source tree, whose icons/ folder the tests record as the application folder's.
std::string source_dir() {
    if (const char* dir = std::getenv("SPYGLINT_SOURCE_DIR")) return dir;
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

void record_app_folder(const std::string& folder) {
    SpyglintSettings settings;
    settings.SetAppPath(BPath(folder.c_str()));
}

std::unique_ptr<BBitmap> icon(const char* name) {
    return std::unique_ptr<BBitmap>(
        BTranslationUtils::GetBitmapFile((source_dir() + "/icons/" + name).c_str()));
}

// What the 17 by 16 pixels of a tray view should be: the background, the icon composited over
// it at the origin by its alpha, and the white badge (a plus, or a minus while active).
std::vector<rgb_color> expected_tray(const BBitmap* picture, rgb_color background, bool active) {
    std::vector<rgb_color> pixels(17 * 16, background);
    if (picture) {
        for (int32 y = 0; y < std::min<int32>(picture->Height(), 16); y++) {
            for (int32 x = 0; x < std::min<int32>(picture->Width(), 17); x++) {
                const rgb_color s = picture->PixelAt(x, y);
                rgb_color& d = pixels[size_t(y * 17 + x)];
                auto mix = [&](uint8 sc, uint8 dc) {
                    return uint8((sc * s.alpha + dc * (255 - s.alpha) + 127) / 255);
                };
                d = make_color(mix(s.red, d.red), mix(s.green, d.green), mix(s.blue, d.blue));
            }
        }
    }
    for (int32 x = 11; x <= 15; x++) pixels[size_t(12 * 17 + x)] = kWhite;
    if (!active) {
        for (int32 y = 10; y <= 14; y++) pixels[size_t(y * 17 + 13)] = kWhite;
    }
    return pixels;
}

// Counts the messages that reach the tray view (and lets them through).
class Recorder : public BMessageFilter {
public:
    explicit Recorder(std::vector<uint32>* codes, std::mutex* lock)
        : BMessageFilter(B_ANY_DELIVERY, B_ANY_SOURCE), fCodes(codes), fLock(lock) {}
    filter_result Filter(BMessage* message, BHandler**) override {
        if ((message->what >> 24) == 'y') {
            std::lock_guard<std::mutex> guard(*fLock);
            fCodes->push_back(message->what);
        }
        return B_DISPATCH_MESSAGE;
    }

private:
    std::vector<uint32>* fCodes;
    std::mutex* fLock;
};

kit::HeadlessDisplay::WindowInfo window_info(const char* title) {
    kit::HeadlessDisplay::WindowInfo info;
    (void)testing_support::headless_display().FindWindow(title, &info);
    return info;
}
bool is_shown(const char* title) { return window_info(title).shown; }
bool exists(const char* title) {
    kit::HeadlessDisplay::WindowInfo info;
    return testing_support::headless_display().FindWindow(title, &info);
}

class TrayTest : public testing_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ASSERT_FALSE(fConfig.Path().empty());
        record_app_folder(source_dir());
        magnifierIcon = icon("icon_magnifier.png");
        eyedropperIcon = icon("icon_eyedropper.png");
        ASSERT_TRUE(magnifierIcon && eyedropperIcon);
    }

    // A window with the tray view at kTrayOrigin on a panel (or, without one, as its top view).
    void OpenHost(bool onPanel = true) {
        host = new BWindow(kHostFrame, kHostTitle, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
        tray = new TrayView();
        tray->AddFilter(new Recorder(&fCodes, &fCodesLock));
        if (onPanel) {
            auto* panel = new BView(host->Bounds(), "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
            panel->SetViewColor(kPanelColor);
            host->AddChild(panel);
            panel->AddChild(tray);
        } else {
            host->AddChild(tray);
        }
        tray->MoveTo(kTrayOrigin);
        fSenders = {BMessenger(host)};
        for (const char* tool : {"Magnifier", "Eyedropper"}) {
            const std::vector<BMessenger> windows = testing_support::windows_titled(tool);
            ASSERT_EQ(windows.size(), 1u) << tool;
            fSenders.push_back(windows.front());
        }
        host->Show();
        ASSERT_TRUE(wait_until_shown(kHostTitle));
        ASSERT_TRUE(Settle());
        // The tools report the sleep the view orders as it is built only when they get to it
        // after the view became their owner; the tests count what comes after.
        std::lock_guard<std::mutex> guard(fCodesLock);
        fCodes.clear();
    }

    void TearDown() override {
        if (!host) return;
        host->Lock();
        host->Quit();
    }

    // Until nothing is left that could still reach the view: the display's events handed out,
    // and the host and the two tool windows (which report every sleep to the view, also one
    // ordered long before) done with their queues.
    bool Settle() { return wait_until_idle(fSenders); }

    BPoint TrayPoint() {
        return read_locked(tray, [&] { return tray->ConvertToScreen(BPoint(6, 6)); });
    }
    void ClickTray(uint32 buttons = B_PRIMARY_MOUSE_BUTTON) {
        display().Click(TrayPoint(), buttons);
        ASSERT_TRUE(Settle());
    }
    // Opens the tray menu and picks its `downs`-th selectable item with the arrow keys.
    void ChooseFromMenu(int downs) {
        ClickTray(B_SECONDARY_MOUSE_BUTTON);
        ASSERT_TRUE(wait_until_shown(kMenuTitle));
        for (int i = 0; i < downs; i++) display().TypeKey("\x1f");
        display().TypeKey("\n");
        ASSERT_TRUE(MenuClosed());
        ASSERT_TRUE(Settle());
    }
    static constexpr int kUseEyedropper = 1, kUseMag = 2, kSettings = 3, kRemove = 4;

    bool MenuClosed() {
        return wait_for([] { return !exists(kMenuTitle) || !is_shown(kMenuTitle); });
    }

    std::vector<uint32> Codes() {
        EXPECT_TRUE(Settle());
        std::lock_guard<std::mutex> guard(fCodesLock);
        return fCodes;
    }

    // Until the tray view's pixels are what `expected` says (a failure names the first pixel
    // that differs).
    void ExpectTray(const std::vector<rgb_color>& expected) {
        std::string mismatch;
        const bool same = wait_for(
            [&] {
                auto pixels = display().WindowPixels(kHostTitle);
                if (!pixels) return false;
                for (int32 y = 0; y < 16; y++) {
                    for (int32 x = 0; x < 17; x++) {
                        const rgb_color got =
                            pixels->PixelAt(int32(kTrayOrigin.x) + x, int32(kTrayOrigin.y) + y);
                        const rgb_color want = expected[size_t(y * 17 + x)];
                        if (got.red != want.red || got.green != want.green ||
                            got.blue != want.blue) {
                            mismatch = testing::PrintToString(x) + "," + testing::PrintToString(y) +
                                       ": got " + testing::PrintToString(int(got.red)) + " " +
                                       testing::PrintToString(int(got.green)) + " " +
                                       testing::PrintToString(int(got.blue));
                            return false;
                        }
                    }
                }
                return true;
            },
            {host}, testing_support::kWaitTimeout);
        EXPECT_TRUE(same) << mismatch;
    }

    testing_support::ScratchFolder fConfig;
    testing_support::ScopedEnv fConfigHome{"XDG_CONFIG_HOME", fConfig.Path()};
    std::unique_ptr<BBitmap> magnifierIcon;
    std::unique_ptr<BBitmap> eyedropperIcon;
    BWindow* host = nullptr;
    TrayView* tray = nullptr;
    std::vector<BMessenger> fSenders;  // the host and the view's tool windows
    std::mutex fCodesLock;
    std::vector<uint32> fCodes;
};

TEST_F(TrayTest, AFreshViewShowsTheMagnifierWithAPlusAndKeepsEveryWindowHidden) {
    OpenHost();
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, false));
    for (const char* title : {"Magnifier", "Eyedropper", "Settings"}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(exists(title));
        EXPECT_FALSE(is_shown(title));
    }
    float width = 0, height = 0;
    const BRect frame = read_locked(tray, [&] {
        tray->GetPreferredSize(&width, &height);
        return tray->Frame();
    });
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 15);
    EXPECT_EQ(frame, BRect(10, 10, 26, 25));
}

TEST_F(TrayTest, PrimaryClicksWakeAndPutToSleepTheCurrentTool) {
    OpenHost();
    ClickTray();
    ASSERT_TRUE(wait_until_shown("Magnifier"));
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, true));

    ClickTray();
    ASSERT_TRUE(wait_for([] { return !is_shown("Magnifier"); }));
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, false));
    EXPECT_FALSE(is_shown("Eyedropper"));
}

TEST_F(TrayTest, OtherButtonCombinationsDoNothing) {
    OpenHost();
    for (uint32 buttons :
         {B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON, uint32(B_TERTIARY_MOUSE_BUTTON),
          B_SECONDARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON}) {
        SCOPED_TRACE(buttons);
        ClickTray(buttons);  // all pressed together, then released together
        EXPECT_FALSE(exists(kMenuTitle));
        EXPECT_FALSE(is_shown("Magnifier"));
        EXPECT_FALSE(is_shown("Eyedropper"));
    }
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, false));
    const std::vector<uint32> codes = Codes();
    EXPECT_TRUE(codes.empty()) << "first: " << std::hex << (codes.empty() ? 0 : codes.front());
}

TEST_F(TrayTest, TheMenuMarksTheCurrentToolAndTargetsTheView) {
    OpenHost();
    for (bool magnifierIsCurrent : {true, false}) {
        SCOPED_TRACE(magnifierIsCurrent);
        host->Lock();
        auto* menu = new ConfigMenu(tray, magnifierIsCurrent);
        host->Unlock();
        EXPECT_STREQ(menu->Name(), "config_popup");
        EXPECT_FALSE(menu->IsRadioMode());
        EXPECT_TRUE(menu->AsyncAutoDestruct());
        ASSERT_EQ(menu->CountItems(), 5);
        struct Row {
            const char* label;
            uint32 command;
            bool marked;
        };
        const Row rows[] = {
            {"Use Eyedropper", MSG_USE_EYEDROPPER, !magnifierIsCurrent},
            {"Use Mag", MSG_USE_MAGNIFIER, magnifierIsCurrent},
            {"", 0, false},
            {"Settings...", MSG_OPEN_SETTINGS, false},
            {"Remove from tray", MSG_REMOVE_FROM_TRAY, false},
        };
        for (int32 i = 0; i < 5; i++) {
            SCOPED_TRACE(i);
            BMenuItem* item = menu->ItemAt(i);
            EXPECT_STREQ(item->Label(), rows[i].label);
            EXPECT_EQ(item->IsMarked(), rows[i].marked);
            if (i == 2) {
                EXPECT_NE(dynamic_cast<BSeparatorItem*>(item), nullptr);
                continue;
            }
            EXPECT_TRUE(item->IsEnabled());
            EXPECT_EQ(item->Command(), rows[i].command);
            EXPECT_TRUE(item->Message()->IsEmpty());
            EXPECT_EQ(item->Messenger(), BMessenger(tray));
        }
        delete menu;
    }
}

TEST_F(TrayTest, ChoosingAToolPutsTheOtherToSleepAndLeavesTheChosenOneAsleep) {
    OpenHost();
    ClickTray();
    ASSERT_TRUE(wait_until_shown("Magnifier"));

    ChooseFromMenu(kUseEyedropper);
    ASSERT_TRUE(wait_for([] { return !is_shown("Magnifier"); }));
    EXPECT_FALSE(is_shown("Eyedropper"));
    ExpectTray(expected_tray(eyedropperIcon.get(), kPanelColor, false));

    // Now the primary click is the eyedropper's.
    ClickTray();
    ASSERT_TRUE(wait_until_shown("Eyedropper"));
    ExpectTray(expected_tray(eyedropperIcon.get(), kPanelColor, true));
    EXPECT_FALSE(is_shown("Magnifier"));

    ChooseFromMenu(kUseMag);
    ASSERT_TRUE(wait_for([] { return !is_shown("Eyedropper"); }));
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, false));
    // Choosing the tool that is already current still reaches the view.
    ChooseFromMenu(kUseMag);
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, false));

    const std::vector<uint32> codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), MSG_USE_EYEDROPPER), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), MSG_USE_MAGNIFIER), 2);
}

TEST_F(TrayTest, AToolThatFallsAsleepByItselfBringsThePlusBack) {
    OpenHost();
    ChooseFromMenu(kUseEyedropper);
    ClickTray();
    ASSERT_TRUE(wait_until_shown("Eyedropper"));
    ExpectTray(expected_tray(eyedropperIcon.get(), kPanelColor, true));

    // The eyedropper copies and sleeps when it loses the focus (its click to quit is on).
    display().Click(kDesktopPoint);
    ASSERT_TRUE(wait_for([] { return !is_shown("Eyedropper"); }));
    ExpectTray(expected_tray(eyedropperIcon.get(), kPanelColor, false));
    const std::vector<uint32> codes = Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), MSG_EYEDROPPER_CLOSED), codes.end());
}

TEST_F(TrayTest, ClosingTheMenuWithoutAChoiceSendsNothing) {
    OpenHost();
    for (bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "escape" : "click elsewhere");
        ClickTray(B_SECONDARY_MOUSE_BUTTON);
        ASSERT_TRUE(wait_until_shown(kMenuTitle));
        if (byEscape)
            display().TypeKey("\x1b");
        else
            display().Click(kDesktopPoint);
        ASSERT_TRUE(MenuClosed());
    }
    EXPECT_TRUE(Codes().empty());
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, false));
    EXPECT_FALSE(is_shown("Settings"));
}

TEST_F(TrayTest, SettingsComesUpShownActiveAndRestored) {
    OpenHost();
    ChooseFromMenu(kSettings);
    ASSERT_TRUE(wait_until_shown("Settings"));
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "Settings"; }));
    EXPECT_EQ(Codes(), std::vector<uint32>{MSG_OPEN_SETTINGS});

    // Minimized and inactive: brought back. (While the settings window is up it is modal to this
    // process, so the message is sent as the menu item would send it.)
    BMessenger settings;
    ASSERT_TRUE(kit::window_registry().FrontModal(nullptr, &settings));
    ASSERT_TRUE(settings.LockTarget());
    BLooper* looper = nullptr;
    (void)settings.Target(&looper);
    auto* window = static_cast<BWindow*>(looper);
    window->Unlock();
    // Until the display and the window itself agree (the window hears of the focus later).
    auto settled_as = [&](bool active, bool minimized) {
        const auto info = window_info("Settings");
        return info.active == active && info.minimized == minimized && read_locked(window, [&] {
                   return window->IsActive() == active && window->IsMinimized() == minimized;
               });
    };
    // Heard first, or the gain of the focus could reach the window after its loss below.
    ASSERT_TRUE(wait_for([&] { return settled_as(true, false); }, {window}));
    ASSERT_TRUE(settings.LockTarget());
    window->Activate(false);
    window->Minimize(true);
    window->Unlock();
    ASSERT_TRUE(wait_for([&] { return settled_as(false, true); }, {window}));

    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "minimized" : "already up");
        ASSERT_EQ(BMessenger(tray).SendMessage(MSG_OPEN_SETTINGS), B_OK);
        ASSERT_TRUE(wait_for([] {
            const auto info = window_info("Settings");
            return info.shown && !info.minimized && info.active;
        }));
    }
}

TEST_F(TrayTest, WithoutIconsTheViewIsItsBackgroundAndTheBadge) {
    testing_support::ScratchFolder empty;
    record_app_folder(empty.Path());
    for (bool onPanel : {true, false}) {
        SCOPED_TRACE(onPanel ? "on a panel" : "without a parent");
        OpenHost(onPanel);
        ExpectTray(expected_tray(nullptr, onPanel ? kPanelColor : kNoParentColor, false));
        host->Lock();
        host->Quit();
        host = nullptr;
    }
}

TEST_F(TrayTest, TheArchiveNamesTheProgramAndRebuildsOnlyATrayView) {
    OpenHost();
    BMessage archive;
    host->Lock();
    EXPECT_EQ(tray->Archive(&archive, true), B_OK);
    host->Unlock();
    EXPECT_STREQ(archive.GetString("class", ""), "TrayView");
    EXPECT_STREQ(archive.GetString("_name", ""), "Spyglint");
    EXPECT_STREQ(archive.GetString("add_on", ""), "application/x-vnd.quorvane.spyglint");
    BPath archivedFolder;
    ASSERT_EQ(archive.FindFlat("_appPath", &archivedFolder), B_OK);
    EXPECT_STREQ(archivedFolder.Path(), BPath(source_dir().c_str()).Path());

    // An archive naming another folder still gets its icons from the folder the settings record.
    BPath elsewhere("/nonexistent/folder");
    ASSERT_EQ(archive.ReplaceFlat("_appPath", &elsewhere), B_OK);
    BArchivable* rebuilt = TrayView::Instantiate(&archive);
    auto* view = dynamic_cast<TrayView*>(rebuilt);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->Name(), "Spyglint");
    EXPECT_EQ(view->Frame(), BRect(10, 10, 26, 25));  // where the archived view stood
    host->Lock();
    tray->RemoveSelf();
    delete tray;
    tray = view;
    host->FindView("panel")->AddChild(tray);
    tray->MoveTo(kTrayOrigin);
    host->Unlock();
    ExpectTray(expected_tray(magnifierIcon.get(), kPanelColor, false));

    // Other archives build nothing.
    BMessage plainView;
    BView(BRect(0, 0, 5, 5), "plain", 0, 0).Archive(&plainView);
    BMessage foreign;
    foreign.AddString("class", "FrontWindow");
    for (BMessage* other : {&plainView, &foreign, static_cast<BMessage*>(nullptr)}) {
        EXPECT_EQ(TrayView::Instantiate(other), nullptr);
    }
}

// The view as the tray host builds it, in the headless display's virtual tray.
class TrayItemTest : public TrayTest {
protected:
    void TearDown() override {
        if (BDeskbar().HasItem("Spyglint")) (void)BDeskbar().RemoveItem("Spyglint");
        (void)wait_for([] { return !exists("Spyglint"); });
    }
    BPoint ItemPoint() {
        return wait_for([] { return is_shown("Spyglint"); })
                   ? window_info("Spyglint").frame.LeftTop() + BPoint(6, 6)
                   : BPoint();
    }
};

TEST_F(TrayItemTest, AnItemRebuiltFromItsArchiveWorksAndRemovesItself) {
    {
        TrayView original;
        ASSERT_EQ(BDeskbar().AddItem(&original), B_OK);
    }
    ASSERT_TRUE(BDeskbar().HasItem("Spyglint"));
    EXPECT_TRUE(window_info("Spyglint").docked);
    // The original view went with its windows; the item's view has its own.
    display().Click(ItemPoint());
    ASSERT_TRUE(wait_until_shown("Magnifier"));

    display().Click(ItemPoint(), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(wait_until_shown(kMenuTitle));
    for (int i = 0; i < kRemove; i++) display().TypeKey("\x1f");
    display().TypeKey("\n");
    // The removal thread ends the item; the view, going, quits its three windows.
    ASSERT_TRUE(wait_for([] { return !BDeskbar().HasItem("Spyglint"); }));
    EXPECT_TRUE(wait_for([] {
        return !exists("Spyglint") && !exists("Magnifier") && !exists("Eyedropper") &&
               !exists("Settings");
    }));

    testing::internal::CaptureStdout();
    EXPECT_EQ(removeFromDeskbar(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to remove Spyglint from BDeskbar\n");
}

TEST_F(TrayItemTest, ThePersistentItemsMakerIsExportedByItsPlainName) {
    using Maker = BView* (*)();
    auto make = reinterpret_cast<Maker>(::dlsym(RTLD_DEFAULT, "instantiate_deskbar_item"));
    ASSERT_NE(make, nullptr);
    BView* view = make();
    ASSERT_NE(dynamic_cast<TrayView*>(view), nullptr);
    EXPECT_STREQ(view->Name(), "Spyglint");
    EXPECT_TRUE(exists("Magnifier"));
    delete view;
    EXPECT_TRUE(wait_for([] { return !exists("Magnifier") && !exists("Settings"); }));
}

}  // namespace
