// Menus through the real event path: a view opens a pop-up menu on a press, as a tray icon does,
// and the tests click, drag and type at it on the headless display; plus the layout and the
// placement on the screen.
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/app/message.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/menu_item.h"
#include "kit/interface/pop_up_menu.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "tests/support/headless.h"
#include "tests/support/locked.h"

using testing_support::HeadlessTest;
using testing_support::wait_for;
using testing_support::wait_until_idle;
using testing_support::wait_until_shown;

namespace {

constexpr const char* kHostTitle = "host";
constexpr const char* kMenuTitle = "test menu";
const BRect kHostFrame(100, 100, 399, 299);
const BPoint kHostPoint(150, 150);  // on the host view, screen coordinates
const BPoint kDesktopPoint(700, 700);

std::atomic<int> gMenusDeleted{0};

// Until no window of that title is on the screen (hidden, or gone altogether).
bool WaitUntilClosed(const char* title) {
    return wait_for([title] {
        kit::HeadlessDisplay::WindowInfo info;
        return !testing_support::headless_display().FindWindow(title, &info) || !info.shown;
    });
}

class CountedMenu : public BPopUpMenu {
public:
    CountedMenu() : BPopUpMenu(kMenuTitle, false, false) {}
    ~CountedMenu() override { gMenusDeleted++; }
};

// "One", "Two" (marked), a separator, "Three" (disabled) and "Four"; codes begin with 'T'.
CountedMenu* MakeMenu(BHandler* target) {
    auto* menu = new CountedMenu;
    menu->AddItem(new BMenuItem("One", new BMessage('Tone')));
    menu->AddItem(new BMenuItem("Two", new BMessage('Ttwo')));
    menu->AddSeparatorItem();
    menu->AddItem(new BMenuItem("Three", new BMessage('Tthr')));
    menu->AddItem(new BMenuItem("Four", new BMessage('Tfou')));
    menu->ItemAt(1)->SetMarked(true);
    menu->ItemAt(3)->SetEnabled(false);
    if (target) {
        EXPECT_EQ(menu->SetTargetForItems(target), B_OK);
    }
    return menu;
}

// Opens a self-deleting menu at every press, as a tray icon does, and records what comes back.
class HostView : public BView {
public:
    explicit HostView(BRect frame) : BView(frame, "host view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}

    void MouseDown(BPoint where) override {
        presses++;
        CountedMenu* menu = MakeMenu(this);
        menu->SetAsyncAutoDestruct(true);
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fMenu = menu;
        }
        (void)menu->Go(ConvertToScreen(where), true, openAnyway, ConvertToScreen(Bounds()), true);
    }

    void MessageReceived(BMessage* message) override {
        if ((message->what >> 24) != 'T') return BView::MessageReceived(message);
        std::lock_guard<std::mutex> lock(fMutex);
        fReceived.push_back(*message);
        if (find_thread(nullptr) != Window()->Thread()) fOffThread = true;
    }

    std::vector<BMessage> Received() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fReceived;
    }
    bool OffThread() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fOffThread;
    }
    // The last menu opened; only to be followed while it is open.
    CountedMenu* Menu() {
        std::lock_guard<std::mutex> lock(fMutex);
        return fMenu;
    }

    // Set and read with the host window locked.
    bool openAnyway = true;
    int presses = 0;

private:
    std::mutex fMutex;
    std::vector<BMessage> fReceived;
    bool fOffThread = false;
    CountedMenu* fMenu = nullptr;
};

class MenuTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        gMenusDeleted = 0;
        host = new BWindow(kHostFrame, kHostTitle, B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
        view = new HostView(host->Bounds());
        host->AddChild(view);
        host->Show();
        ASSERT_TRUE(wait_until_shown(kHostTitle));
        ASSERT_TRUE(wait_until_idle({host}));
    }

    void TearDown() override {
        host->Lock();
        host->Quit();
    }

    bool Settle() { return wait_until_idle({host}); }
    template <typename Read>
    auto Locked(Read read) {
        return testing_support::read_locked(host, read);
    }

    // A press on the host (held until the caller releases it) and the menu up.
    void PressOnHost(uint32 buttons = B_SECONDARY_MOUSE_BUTTON) {
        display().MovePointer(kHostPoint);
        display().PressButtons(buttons);
        ASSERT_TRUE(wait_until_shown(kMenuTitle));
    }
    // A whole click on the host; the menu stays open for a click.
    void ClickOnHost() {
        display().Click(kHostPoint, B_SECONDARY_MOUSE_BUTTON);
        ASSERT_TRUE(wait_until_shown(kMenuTitle));
        ASSERT_TRUE(Settle());
    }

    kit::HeadlessDisplay::WindowInfo MenuWindow() {
        kit::HeadlessDisplay::WindowInfo info;
        EXPECT_TRUE(display().FindWindow(kMenuTitle, &info));
        return info;
    }
    // The middle of the item, on the screen; the menu must be open.
    BPoint ItemPoint(int32 index) {
        CountedMenu* menu = view->Menu();
        EXPECT_TRUE(menu->LockLooper());
        const BRect frame = menu->ItemAt(index)->Frame();
        const BPoint point =
            menu->ConvertToScreen(BPoint(std::floor((frame.left + frame.right) / 2),
                                         std::floor((frame.top + frame.bottom) / 2)));
        menu->UnlockLooper();
        return point;
    }
    // The menu closed and deleted itself.
    bool MenuGone() {
        return WaitUntilClosed(kMenuTitle) && wait_for([] { return gMenusDeleted == 1; });
    }
    std::vector<uint32> Codes() {
        EXPECT_TRUE(Settle());
        std::vector<uint32> codes;
        for (const BMessage& message : view->Received()) codes.push_back(message.what);
        return codes;
    }

    BWindow* host = nullptr;
    HostView* view = nullptr;
};

TEST_F(MenuTest, ClickThenClickOnAnItemDeliversItsMessageOnTheTargetsThread) {
    ClickOnHost();
    const auto info = MenuWindow();
    EXPECT_TRUE(info.popup);
    EXPECT_EQ(info.frame.LeftTop(), kHostPoint);
    EXPECT_FALSE(info.active);
    EXPECT_EQ(display().ActiveWindowTitle(), kHostTitle);  // the menu takes no focus

    display().Click(ItemPoint(4));
    ASSERT_TRUE(MenuGone());
    ASSERT_EQ(Codes(), std::vector<uint32>{'Tfou'});
    const BMessage sent = view->Received()[0];
    EXPECT_EQ(sent.GetInt32("index", -1), 4);
    EXPECT_TRUE(sent.HasInt64("when"));
    EXPECT_TRUE(sent.HasPointer("source"));
    EXPECT_FALSE(view->OffThread());
}

TEST_F(MenuTest, TheOpeningPressDraggedOntoAnItemChoosesItOnRelease) {
    PressOnHost();
    display().MovePointer(ItemPoint(0));
    display().ReleaseButtons(B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(MenuGone());
    EXPECT_EQ(Codes(), std::vector<uint32>{'Tone'});
}

TEST_F(MenuTest, ChoosingTheMarkedItemStillSendsItsMessage) {
    ClickOnHost();
    display().Click(ItemPoint(1));
    ASSERT_TRUE(MenuGone());
    EXPECT_EQ(Codes(), std::vector<uint32>{'Ttwo'});
}

TEST_F(MenuTest, ClosingWithoutAChoiceSendsNothingAndLeavesNoMenu) {
    struct Case {
        const char* name;
        bool openAnyway;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"escape", true,
         [this] {
             ClickOnHost();
             display().TypeKey("\x1b");
         }},
        {"click on the desktop", true,
         [this] {
             ClickOnHost();
             display().Click(kDesktopPoint);
         }},
        {"click on the host window", true,
         [this] {
             ClickOnHost();
             display().Click(BPoint(kHostFrame.right - 5, kHostFrame.bottom - 5));
         }},
        {"opening press released off the menu and the host", false,
         [this] {
             PressOnHost();
             display().MovePointer(kDesktopPoint);
             display().ReleaseButtons(B_SECONDARY_MOUSE_BUTTON);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gMenusDeleted = 0;
        Locked([&] {
            view->openAnyway = c.openAnyway;
            view->presses = 0;
        });
        c.close();
        ASSERT_TRUE(MenuGone());
        EXPECT_TRUE(Codes().empty());
        // The press that closed the menu did not also reach the window under it.
        EXPECT_EQ(Locked([&] { return view->presses; }), 1);
    }
}

TEST_F(MenuTest, ReleasesThatDoNotChooseLeaveTheMenuOpen) {
    // openAnyway keeps it open after a release far off; a click on a disabled item or on the
    // separator chooses nothing.
    PressOnHost();
    display().MovePointer(kDesktopPoint);
    display().ReleaseButtons(B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(Settle());
    display().Click(ItemPoint(3));
    display().Click(ItemPoint(2));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(MenuWindow().shown);
    EXPECT_TRUE(Codes().empty());

    display().Click(ItemPoint(0));
    ASSERT_TRUE(MenuGone());
    EXPECT_EQ(Codes(), std::vector<uint32>{'Tone'});
}

TEST_F(MenuTest, ArrowKeysSkipWhatCannotBeChosenAndWrap) {
    struct Case {
        const char* keys;
        uint32 chosen;
    };
    const Case cases[] = {
        {"\x1f\n", 'Tone'},              // down: the first item
        {"\x1f\x1f\x1f\n", 'Tfou'},      // past the separator and the disabled item
        {"\x1f\x1f\x1f\x1f\n", 'Tone'},  // round again
        {"\x1e ", 'Tfou'},               // up from nothing: the last; Space chooses too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        gMenusDeleted = 0;
        const size_t before = view->Received().size();
        ClickOnHost();
        for (const char* key = c.keys; *key; key++) display().TypeKey(std::string(1, *key).c_str());
        ASSERT_TRUE(MenuGone());
        const auto codes = Codes();
        ASSERT_EQ(codes.size(), before + 1);
        EXPECT_EQ(codes.back(), c.chosen);
    }
}

TEST_F(MenuTest, DrawsMarksSeparatorAndHighlight) {
    ClickOnHost();
    display().MovePointer(ItemPoint(4));
    ASSERT_TRUE(Settle());
    CountedMenu* menu = view->Menu();
    ASSERT_TRUE(wait_for([&] {
        if (!menu->LockLooper()) return false;
        const bool drawn = menu->ItemAt(4)->IsSelected() && !menu->Window()->NeedsUpdate();
        menu->UnlockLooper();
        return drawn;
    }));
    ASSERT_TRUE(menu->LockLooper());
    BRect frames[5];
    for (int32 i = 0; i < 5; i++) frames[i] = menu->ItemAt(i)->Frame();
    menu->UnlockLooper();
    auto pixels = display().WindowPixels(kMenuTitle);
    ASSERT_NE(pixels, nullptr);

    const rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
    const rgb_color selected = ui_color(B_MENU_SELECTED_BACKGROUND_COLOR);
    auto count = [&](BRect area, std::function<bool(rgb_color)> match) {
        int n = 0;
        for (int32 y = int32(area.top); y <= int32(area.bottom); y++)
            for (int32 x = int32(area.left); x <= int32(area.right); x++)
                if (match(pixels->PixelAt(x, y))) n++;
        return n;
    };
    auto dark = [](rgb_color c) { return c.red < 80 && c.green < 80 && c.blue < 80; };
    auto markColumn = [](BRect item) {
        return BRect(item.left, item.top, item.left + 17, item.bottom);
    };
    auto labelArea = [](BRect item) {
        return BRect(item.left + 20, item.top, item.right, item.bottom);
    };

    EXPECT_GT(count(markColumn(frames[1]), dark), 8) << "the marked item has its tick";
    EXPECT_EQ(count(markColumn(frames[0]), dark), 0) << "an unmarked item has none";
    EXPECT_GT(count(labelArea(frames[0]), dark), 10) << "labels are drawn";
    // The disabled label is grey, not black.
    EXPECT_EQ(count(labelArea(frames[3]), dark), 0);
    EXPECT_GT(count(labelArea(frames[3]), [&](rgb_color c) { return c != background; }), 10);
    // The separator: one shadow row across, background above and below.
    const BRect sep = frames[2];
    const float lineY = std::floor((sep.top + sep.bottom) / 2);
    const rgb_color shadow = tint_color(background, B_DARKEN_2_TINT);
    EXPECT_EQ(count(BRect(sep.left + 2, lineY, sep.right - 2, lineY),
                    [&](rgb_color c) { return c == shadow; }),
              int(sep.Width()) - 3);
    EXPECT_EQ(count(BRect(sep.left, sep.top, sep.right, lineY - 1),
                    [&](rgb_color c) { return c != background; }),
              0);
    // The item under the pointer is highlighted, and only that one.
    EXPECT_EQ(pixels->PixelAt(int32(frames[4].right) - 1, int32(frames[4].top)), selected);
    EXPECT_EQ(pixels->PixelAt(int32(frames[0].right) - 1, int32(frames[0].top)), background);

    display().TypeKey("\x1b");
    ASSERT_TRUE(MenuGone());
}

TEST_F(MenuTest, OpensBesideThePointerAndStaysOnTheScreen) {
    const BRect screen = display().ScreenFrame();
    struct Case {
        BPoint where;
        bool flippedLeft;
        bool flippedUp;
    };
    const Case cases[] = {
        {BPoint(300, 300), false, false},
        {BPoint(screen.right - 3, 300), true, false},
        {BPoint(300, screen.bottom - 3), false, true},
        {BPoint(screen.right, screen.bottom), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where.x << "," << c.where.y);
        const BRect frame = BPopUpMenu::_PlaceOnScreen(screen, c.where, 80, 60);
        EXPECT_TRUE(screen.Contains(frame));
        EXPECT_EQ(frame.Width(), 80);
        EXPECT_EQ(frame.Height(), 60);
        EXPECT_EQ(frame.left, c.flippedLeft ? c.where.x - 80 : c.where.x);
        EXPECT_EQ(frame.top, c.flippedUp ? c.where.y - 60 : c.where.y);
    }
    // Larger than the room on either side of the point: pushed onto the screen.
    const BRect huge = BPopUpMenu::_PlaceOnScreen(BRect(0, 0, 99, 99), BPoint(50, 50), 80, 80);
    EXPECT_EQ(huge.LeftTop(), BPoint(0, 0));

    // Through Go, in the screen's bottom-right corner.
    CountedMenu* menu = MakeMenu(nullptr);
    menu->SetAsyncAutoDestruct(true);
    display().MovePointer(BPoint(0, 0));
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    (void)menu->Go(screen.RightBottom(), false, true, true);
    ASSERT_TRUE(wait_until_shown(kMenuTitle));
    EXPECT_TRUE(screen.Contains(MenuWindow().frame));
    EXPECT_EQ(MenuWindow().frame.RightBottom(), screen.RightBottom());
    display().TypeKey("\x1b");
    ASSERT_TRUE(MenuGone());
}

// With several monitors the menu stays on the one under the point: by the right edge of the
// taller left one it opens leftwards instead of reaching onto the right one, and near the
// bottom of the shorter right one it opens upwards instead of hanging below it.
TEST_F(MenuTest, StaysOnTheMonitorOfThePoint) {
    const BRect left(0, 0, 1279, 1023), right(1280, 0, 2559, 799);
    display().SetMonitors({left, right});
    display().MovePointer(BPoint(0, 0));
    ASSERT_TRUE(display().WaitUntilIdle(testing_support::kWaitTimeout));
    const struct {
        BPoint where;
        BRect monitor;
    } cases[] = {{BPoint(1276, 300), left}, {BPoint(2000, 796), right}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where.x << "," << c.where.y);
        CountedMenu* menu = MakeMenu(nullptr);
        menu->SetAsyncAutoDestruct(true);
        (void)menu->Go(c.where, false, true, true);
        ASSERT_TRUE(wait_until_shown(kMenuTitle));
        const BRect frame = MenuWindow().frame;
        EXPECT_TRUE(c.monitor.Contains(frame));
        EXPECT_TRUE(frame.Contains(c.where));
        const int deleted = gMenusDeleted;
        display().TypeKey("\x1b");
        ASSERT_TRUE(WaitUntilClosed(kMenuTitle));
        ASSERT_TRUE(wait_for([&] { return gMenusDeleted == deleted + 1; }));
    }
}

TEST_F(MenuTest, SynchronousGoReturnsTheChoiceAndRadioModeMovesTheMark) {
    BPopUpMenu menu("sync menu", true, false);
    menu.AddItem(new BMenuItem("A", new BMessage('Taaa')));
    menu.AddItem(new BMenuItem("B", new BMessage('Tbbb')));
    menu.ItemAt(0)->SetMarked(true);
    ASSERT_EQ(menu.SetTargetForItems(view), B_OK);

    for (bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen" : "escaped");
        BMenuItem* result = reinterpret_cast<BMenuItem*>(1);
        std::thread opener([&] { result = menu.Go(BPoint(500, 500), false, true); });
        ASSERT_TRUE(wait_until_shown("sync menu"));
        if (choose) {
            ASSERT_TRUE(menu.LockLooper());
            const BPoint where =
                menu.ConvertToScreen(menu.ItemAt(1)->Frame().LeftTop() + BPoint(30, 3));
            menu.UnlockLooper();
            display().Click(where);
        } else {
            display().TypeKey("\x1b");
        }
        opener.join();
        EXPECT_EQ(result, choose ? menu.ItemAt(1) : nullptr);
        EXPECT_TRUE(WaitUntilClosed("sync menu"));
    }
    // Radio mode moved the mark; without deliversMessage nothing was sent.
    EXPECT_FALSE(menu.ItemAt(0)->IsMarked());
    EXPECT_TRUE(menu.ItemAt(1)->IsMarked());
    EXPECT_EQ(menu.Window(), nullptr);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(MenuTest, AnOpenMenuThatIsDeletedClosesItsWindowFirst) {
    // Not auto-destructing: the test owns it, and deletes it while it is open.
    auto* menu = new BPopUpMenu("owned menu", false, false);
    menu->AddItem(new BMenuItem("One", new BMessage('Tone')));
    (void)menu->Go(BPoint(500, 500), true, true, true);
    ASSERT_TRUE(wait_until_shown("owned menu"));
    EXPECT_TRUE(menu->IsOpen());
    delete menu;
    EXPECT_TRUE(WaitUntilClosed("owned menu"));
}

class LaidOutMenu : public BMenu {
public:
    explicit LaidOutMenu(const char* name) : BMenu(name) {}
    using BMenu::_LayOutItems;
};

TEST(MenuLayoutTest, ItemsTileTheMenuAndTheWidestLabelSetsTheWidth) {
    testing_support::headless_display();
    LaidOutMenu column("column");
    column.AddItem(new BMenuItem("Short", nullptr));
    column.AddSeparatorItem();
    column.AddItem(new BMenuItem("A much longer label", nullptr));
    float width = 0, height = 0;
    column.GetPreferredSize(&width, &height);
    column.ResizeTo(width, height);
    column._LayOutItems();

    const float longest = std::ceil(column.StringWidth("A much longer label"));
    EXPECT_GE(width, longest + 20);
    float y = 1;
    for (int32 i = 0; i < column.CountItems(); i++) {
        const BRect frame = column.ItemAt(i)->Frame();
        EXPECT_EQ(frame.top, y) << i;
        EXPECT_EQ(frame.left, 1) << i;
        EXPECT_EQ(frame.right, width - 1) << i;
        y = frame.bottom + 1;
    }
    EXPECT_EQ(y, height);                              // the last item ends at the border
    EXPECT_EQ(column.ItemAt(1)->Frame().Height(), 8);  // separators are thin
    EXPECT_EQ(column.ItemAt(0)->Frame().Height(), column.ItemAt(2)->Frame().Height());

    // Ownership: an item in one menu is refused by another; removing hands it back.
    BMenu other("other");
    BMenuItem* item = column.ItemAt(0);
    EXPECT_FALSE(other.AddItem(item));
    EXPECT_TRUE(column.RemoveItem(item));
    EXPECT_EQ(item->Menu(), nullptr);
    EXPECT_TRUE(other.AddItem(item));
    EXPECT_EQ(other.FindItem("Short"), item);
}

}  // namespace
