// The launcher window on the headless display: its view tree and fitted size, the logo that
// animates exactly while the window is active, the settings button aimed at its own tray icon,
// and both ways of putting the icon into the tray, all through clicks on the display.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/fire_up.h"
#include "app/logoview.h"
#include "kit/app/application.h"
#include "kit/deskbar/deskbar.h"
#include "kit/deskbar/local_tray_items.h"
#include "kit/interface/button.h"
#include "kit/interface/check_box.h"
#include "kit/interface/window.h"
#include "tests/app/app_fixtures.h"
#include "tests/app/program_fixture.h"
#include "tray/tray_view.h"

namespace {

using app_testing::describe;
using app_testing::read_locked;
using testing_support::wait_for;
using testing_support::wait_until_shown;

// One colour whose red the blend of many frames brings one below (the average rounds down), but
// only from below: from the plain picture, or from a background lighter than it, it stays put.
constexpr rgb_color kPicture = {200, 40, 119, 255};
constexpr rgb_color kSettled = {199, 40, 119, 255};

std::vector<kit::LocalTrayItems::Item> tray_items() {
    return kit::LocalTrayItems::Default().Items();
}

class FrontWindowTest : public app_testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        app_testing::write_logo(pictures.Path(), 320, 120, kPicture);
        // The persistent installation finds the program file by the application's signature.
        application = std::make_unique<BApplication>(SPYGLINT_SIGNATURE);
    }
    void TearDown() override {
        if (window) {
            window->Lock();
            window->Quit();
        }
        (void)BDeskbar().RemoveItem("Spyglint");
        // The tray views' own windows end on their threads; the next test starts without them.
        EXPECT_TRUE(wait_for([&] { return display().Windows().empty(); }));
        application.reset();
        ProgramTest::TearDown();
    }

    void Open() {
        window = new FrontWindow(BPath(pictures.Path().c_str()));
        window->Show();
        ASSERT_TRUE(wait_until_shown("Spyglint"));
        logo = static_cast<LogoView*>(window->FindView("logoview"));
        ASSERT_NE(logo, nullptr);
    }

    // The view's frame in the window's coordinates.
    BRect InWindow(const char* name) {
        return read_locked(window, [&] {
            BView* view = window->FindView(name);
            EXPECT_NE(view, nullptr) << name;
            if (!view) return BRect();
            const BPoint origin = window->Frame().LeftTop();
            return view->ConvertToScreen(view->Bounds()).OffsetByCopy(-origin.x, -origin.y);
        });
    }
    void Click(const char* name) {
        const BRect frame = InWindow(name);
        const BPoint origin = read_locked(window, [&] { return window->Frame().LeftTop(); });
        display().Click(BPoint(origin.x + (frame.left + frame.right) / 2,
                               origin.y + (frame.top + frame.bottom) / 2));
    }
    bool Animating() {
        return read_locked(window, [&] { return logo->IsAnimating(); });
    }
    bool WaitForFrames(int32 count) {
        return wait_for(
            [&] { return read_locked(window, [&] { return logo->FrameCount() >= count; }); },
            {window});
    }
    // The colours of the logo's picture area.
    std::set<std::string> LogoColors() {
        return read_locked(window, [&] {
            std::set<std::string> colors;
            const BRect area = InWindow("logoview");
            const BBitmap* pixels = window->_BackBuffer();
            for (int32 y = int32(area.top); y < int32(area.top) + 120; y++)
                for (int32 x = int32(area.left); x < int32(area.left) + 320; x++)
                    colors.insert(describe(pixels->PixelAt(x, y)));
            return colors;
        });
    }

    app_testing::ScratchFolder pictures;
    std::unique_ptr<BApplication> application;
    FrontWindow* window = nullptr;
    LogoView* logo = nullptr;
};

TEST_F(FrontWindowTest, FitsItsRowsAboveTheLogo) {
    Open();
    const BRect bounds = read_locked(window, [&] {
        EXPECT_STREQ(window->Title(), "Spyglint");
        EXPECT_EQ(window->Look(), B_TITLED_WINDOW_LOOK);
        EXPECT_EQ(window->Flags() & (B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS),
                  uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS));
        EXPECT_EQ(window->Frame().LeftTop(), BPoint(50, 50));
        auto* persist = dynamic_cast<BCheckBox*>(window->FindView("persist"));
        EXPECT_TRUE(persist && persist->Value() == 1 &&
                    BString(persist->Label()) == "Stay in deskbar tray between bootings");
        auto* settings = dynamic_cast<BButton*>(window->FindView("settings"));
        auto* add = dynamic_cast<BButton*>(window->FindView("add_to_desk"));
        EXPECT_TRUE(settings && BString(settings->Label()) == "Settings...");
        EXPECT_TRUE(add && BString(add->Label()) == "Add To Deskbar");
        EXPECT_NE(dynamic_cast<TrayView*>(window->FindView("Spyglint")), nullptr);
        return window->Bounds();
    });

    const BRect top = InWindow("top");
    const BRect settings = InWindow("settings");
    const BRect add = InWindow("add_to_desk");
    const BRect separator = InWindow("sep0");
    const BRect persist = InWindow("persist");
    const BRect tray = InWindow("Spyglint");
    const BRect logoFrame = InWindow("logoview");
    const BRect optionsRow = read_locked(window, [&] {
        BView* row = window->FindView("Spyglint")->Parent();
        const BPoint origin = window->Frame().LeftTop();
        return row->ConvertToScreen(row->Bounds()).OffsetByCopy(-origin.x, -origin.y);
    });

    // The window is fitted to its contents: "top" covers it, the picture-sized logo fills the
    // center below the rows, and the rows are no wider than the picture here.
    EXPECT_EQ(top, bounds);
    EXPECT_EQ(logoFrame, BRect(0, bounds.bottom - 119, 319, bounds.bottom));
    EXPECT_EQ(bounds.Width(), 319);
    EXPECT_LT(persist.bottom, logoFrame.top);
    // The buttons side by side, then the line, then the check box with the icon at the far end.
    EXPECT_LT(settings.right, add.left);
    EXPECT_EQ(settings.top, add.top);
    EXPECT_LT(add.bottom, separator.top);
    EXPECT_LT(separator.bottom, persist.top);
    EXPECT_LT(persist.right, tray.left);
    EXPECT_EQ(tray.right, optionsRow.right - 2);
}

TEST_F(FrontWindowTest, TheLogoAnimatesExactlyWhileTheWindowIsActive) {
    Open();
    ASSERT_TRUE(wait_for([&] { return display().ActiveWindowTitle() == "Spyglint"; }));
    ASSERT_TRUE(wait_for([&] { return Animating(); }, {window}));
    ASSERT_TRUE(WaitForFrames(12));
    EXPECT_EQ(LogoColors(), std::set<std::string>{describe(kSettled)});

    // Another click elsewhere: the logo stops; a redraw shows the plain picture.
    display().Click(BPoint(900, 700));
    ASSERT_TRUE(wait_for([&] { return !Animating(); }, {window}));
    const int32 stillFrames = read_locked(window, [&] {
        logo->Invalidate();
        return logo->FrameCount();
    });
    ASSERT_TRUE(WaitForFrames(stillFrames + 1));
    EXPECT_EQ(LogoColors(), std::set<std::string>{describe(kPicture)});
    EXPECT_FALSE(Animating());

    // Back: the first frame clears the view, so the blend settles below the picture again. (Had
    // it not cleared, or had the window filled the logo with the panel's lighter grey before each
    // frame, the red would stay at or above the picture's.)
    Click("logoview");
    ASSERT_TRUE(wait_for([&] { return Animating(); }, {window}));
    ASSERT_TRUE(WaitForFrames(12));
    EXPECT_EQ(LogoColors(), std::set<std::string>{describe(kSettled)});

    read_locked(window, [&] {
        window->Hide();
        EXPECT_FALSE(logo->IsAnimating());
        return 0;
    });
}

TEST_F(FrontWindowTest, SettingsOpensTheSettingsWindowOfItsOwnTrayIcon) {
    // A tray item elsewhere has a settings window of its own.
    const std::unique_ptr<BView> other(instantiate_deskbar_item());
    ASSERT_EQ(BDeskbar().AddItem(other.get()), B_OK);
    Open();
    read_locked(window, [&] {
        auto* settings = dynamic_cast<BButton*>(window->FindView("settings"));
        EXPECT_TRUE(settings && settings->Messenger() == BMessenger(window->FindView("Spyglint")));
        return 0;
    });
    Click("settings");
    EXPECT_TRUE(wait_until_shown("Settings"));
}

TEST_F(FrontWindowTest, AddToDeskbarInstallsPersistentlyUntilTheBoxIsCleared) {
    Open();
    testing::internal::CaptureStdout();
    Click("add_to_desk");
    ASSERT_TRUE(wait_for([&] { return tray_items().size() == 1; }, {window}));
    EXPECT_TRUE(tray_items()[0].persistent);

    Click("persist");
    ASSERT_TRUE(wait_for(
        [&] {
            return read_locked(window, [&] {
                return static_cast<BCheckBox*>(window->FindView("persist"))->Value() == 0;
            });
        },
        {window}));
    Click("add_to_desk");
    ASSERT_TRUE(wait_for([&] { return tray_items().size() == 2; }, {window}));
    // Each click adds one more item; the window stays open.
    Click("add_to_desk");
    ASSERT_TRUE(wait_for([&] { return tray_items().size() == 3; }, {window}));
    const std::string printed = testing::internal::GetCapturedStdout();

    int persistent = 0;
    for (const auto& item : tray_items()) {
        EXPECT_EQ(item.name, "Spyglint");
        persistent += item.persistent;
    }
    EXPECT_EQ(persistent, 1);
    EXPECT_EQ(printed,
              std::string(kSpyglintPersistentLine) + kSpyglintOneShotLine + kSpyglintOneShotLine);
    EXPECT_FALSE(read_locked(window, [&] { return window->IsHidden(); }));
}

}  // namespace
