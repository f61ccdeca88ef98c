// BPopUpMenu: opening a menu in a pop-up window, ending its round, and who deletes what.
//
// Ownership while open: the pop-up window holds the menu as its only view. A window that closes
// hands a menu it does not own back (detaches it) before it goes; one that owns it (an
// asynchronous Go with auto-destruction) deletes it along with its views.
#include "kit/interface/pop_up_menu.h"

#include <algorithm>
#include <cmath>

#include "kit/display/display.h"
#include "kit/interface/menu_item.h"
#include "kit/interface/screen.h"
#include "kit/interface/window.h"

class BPopUpMenu::MenuWindow : public BWindow {
public:
    MenuWindow(BRect frame, BPopUpMenu* menu, bool ownsMenu)
        : BWindow(frame, menu->Name() ? menu->Name() : "", B_NO_BORDER_WINDOW_LOOK,
                  B_FLOATING_ALL_WINDOW_FEEL,
                  B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE |
                      B_NOT_MINIMIZABLE | B_AVOID_FOCUS,
                  B_CURRENT_WORKSPACE, kit::NativeWindowKind::kPopup),
          fMenu(menu),
          fOwnsMenu(ownsMenu) {}

    // Runs on the window's thread (or on a thread holding its lock) as the window quits: before
    // BWindow deletes the views, a menu that is not the window's to delete leaves it.
    ~MenuWindow() override {
        if (!fOwnsMenu && fMenu->Window() == this) RemoveChild(fMenu);
        fMenu->_Closed();  // last: a waiting Go may delete the menu at once
    }

    // The menu is being deleted by its owner: the window must not delete it too.
    void ForgetMenu() { fOwnsMenu = false; }

private:
    BPopUpMenu* fMenu;
    bool fOwnsMenu;
};

BPopUpMenu::BPopUpMenu(const char* name, bool radioMode, bool labelFromMarked, menu_layout layout)
    : BMenu(name, layout) {
    SetRadioMode(radioMode);
    SetLabelFromMarked(labelFromMarked);
}

BPopUpMenu::~BPopUpMenu() {
    if (IsOpen()) _CloseFromOutside();
}

// Deleted while its window is up. Under the window's lock the window is not handling anything,
// so the menu can leave it; then the window quits without it.
void BPopUpMenu::_CloseFromOutside() {
    if (fWindow.LockTarget()) {
        BLooper* looper = nullptr;
        (void)fWindow.Target(&looper);
        auto* window = static_cast<MenuWindow*>(looper);
        window->ForgetMenu();
        if (Window() == window) window->RemoveChild(this);
        window->Quit();
        return;
    }
    // The window is quitting by itself right now; its destructor lets go of the menu.
    std::unique_lock<std::mutex> lock(fLock);
    fClosedChanged.wait(lock, [this] { return !fOpen; });
}

bool BPopUpMenu::IsOpen() {
    std::lock_guard<std::mutex> lock(fLock);
    return fOpen;
}

void BPopUpMenu::_Closed() {
    std::lock_guard<std::mutex> lock(fLock);
    fOpen = false;
    fClosedChanged.notify_all();
}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool openAnyway, bool async) {
    return Go(screenWhere, deliversMessage, openAnyway, BRect(0, 0, -1, -1), async);
}

BMenuItem* BPopUpMenu::Go(BPoint screenWhere, bool deliversMessage, bool openAnyway,
                          BRect clickToOpen, bool async) {
    if (IsOpen() || Window()) return nullptr;

    float width = 0, height = 0;
    GetPreferredSize(&width, &height);
    MoveTo(0, 0);
    ResizeTo(width, height);
    _LayOutItems();  // the items' frames are known from the start
    const BPoint where(std::floor(screenWhere.x), std::floor(screenWhere.y));
    // The monitor the point is on: a menu never straddles two, nor hangs where none shows.
    const BRect screen = BScreen().MonitorFrame(where);
    BRect frame;
    BMenuItem* marked = IsLabelFromMarked() ? FindMarked() : nullptr;
    if (marked) {
        // The marked item's middle under the pointer, its label just right of it.
        const BRect item = marked->Frame();
        frame = BRect(0, 0, width, height);
        frame.OffsetTo(where.x - item.left - 4, where.y - std::floor((item.top + item.bottom) / 2));
        frame.OffsetTo(
            std::clamp(frame.left, screen.left, std::max(screen.left, screen.right - width)),
            std::clamp(frame.top, screen.top, std::max(screen.top, screen.bottom - height)));
    } else {
        frame = _PlaceOnScreen(screen, where, width, height);
    }

    fDeliversMessage = deliversMessage;
    fAsync = async;
    _BeginRound(kit::Display::Get().PointerButtons() != 0, clickToOpen, openAnyway);
    (void)SetEventMask(B_POINTER_EVENTS | B_KEYBOARD_EVENTS);
    {
        std::lock_guard<std::mutex> lock(fLock);
        fOpen = true;
        fChosen = nullptr;
    }
    auto* window = new MenuWindow(frame, this, async && fAutoDestruct);
    fWindow = BMessenger(window);
    window->AddChild(this);
    window->Show();
    // From here the menu belongs to the window's thread, and an auto-destructing one may be gone.
    if (async) return nullptr;

    std::unique_lock<std::mutex> lock(fLock);
    fClosedChanged.wait(lock, [this] { return !fOpen; });
    return fChosen;
}

BRect BPopUpMenu::_PlaceOnScreen(BRect screen, BPoint where, float width, float height) {
    BRect frame(where.x, where.y, where.x + width, where.y + height);
    // Where the menu would leave the screen it opens on the other side of the point; a menu
    // larger than either side is pushed back onto the screen.
    if (frame.right > screen.right) frame.OffsetTo(where.x - width, frame.top);
    if (frame.bottom > screen.bottom) frame.OffsetTo(frame.left, where.y - height);
    if (frame.left < screen.left) frame.OffsetTo(screen.left, frame.top);
    if (frame.top < screen.top) frame.OffsetTo(frame.left, screen.top);
    return frame;
}

void BPopUpMenu::_RoundEnded(BMenuItem* chosen) {
    if (chosen && fDeliversMessage) (void)chosen->Invoke();
    {
        std::lock_guard<std::mutex> lock(fLock);
        fChosen = chosen;
    }
    // On the window's own thread: the window (with an owned menu) goes after this message.
    if (BWindow* window = Window()) window->Quit();
}
