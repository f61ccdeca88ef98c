// BPopUpMenu: a menu that opens in a pop-up window of its own, at a point on the screen, for one
// round of use.
//
// Go opens the menu at the point (its top-left there; flipped to the other side of the point
// where it would leave the screen, and in any case kept on it). While it is open the pop-up holds
// the pointer and the keyboard without taking the focus from the application's windows: a click
// on an item chooses it, a click outside the menu or Escape closes it without a choice, the
// arrow keys and Enter work as in BMenu. The button press that opened the menu may also be
// dragged onto an item and released there. The menu closes after every round.
//
// Ownership: the caller owns a pop-up menu as any view, except that with SetAsyncAutoDestruct
// an asynchronous Go hands it over: the menu then deletes itself (with its items) when it closes,
// whether an item was chosen or not, and the caller must not touch it after Go. Otherwise delete
// the menu once it is closed (IsOpen() false): while open it is in use on its window's thread.
// As a last resort a BPopUpMenu deleted while open closes its window first; but by then the
// destructor of a class derived from it has already run, so such a class must never be deleted
// while open.
//
// Threads: Go and the constructor run on the caller's thread; while open, the menu belongs to
// its pop-up window's thread, where the chosen item is invoked (so its message reaches the
// target on the target's own thread).
#pragma once

#include <condition_variable>
#include <mutex>

#include "kit/app/messenger.h"
#include "kit/interface/menu.h"

class BPopUpMenu : public BMenu {
public:
    // The name is also the title of the pop-up window. `labelFromMarked` implies radio mode.
    explicit BPopUpMenu(const char* name, bool radioMode = true, bool labelFromMarked = true,
                        menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BPopUpMenu() override;

    // Opens the menu at `screenWhere` (with labelFromMarked, the marked item is put under it),
    // kept on the monitor that point is on.
    //   deliversMessage  the chosen item is invoked (its message sent to its target); without
    //                    it the choice is only returned (synchronous Go)
    //   openAnyway       a release of the opening press outside `clickToOpen` (and not on an
    //                    item) leaves the menu open instead of closing it
    //   clickToOpen      screen rectangle (the control that was clicked): releasing the opening
    //                    press inside it leaves the menu open for a click
    //   async            return at once (null); otherwise wait until the menu closes and return
    //                    the chosen item (null: none), which the menu still owns
    // Null at once, opening nothing, when the menu is open already or is attached elsewhere.
    BMenuItem* Go(BPoint screenWhere, bool deliversMessage = false, bool openAnyway = false,
                  bool async = false);
    BMenuItem* Go(BPoint screenWhere, bool deliversMessage, bool openAnyway, BRect clickToOpen,
                  bool async = false);

    // Between Go and the end of the round (the window letting go of the menu).
    bool IsOpen();

    void SetAsyncAutoDestruct(bool on) { fAutoDestruct = on; }
    bool AsyncAutoDestruct() const { return fAutoDestruct; }

    // Kit-internal: where a menu of that size opens for a click at `where` on `screen`.
    static BRect _PlaceOnScreen(BRect screen, BPoint where, float width, float height);

protected:
    void _RoundEnded(BMenuItem* chosen) override;

private:
    class MenuWindow;

    void _CloseFromOutside();
    // The window let go of the menu; wakes a waiting Go or destructor.
    void _Closed();

    bool fAutoDestruct = false;
    // Set by Go on the caller's thread before the window starts, read on the window's thread.
    bool fDeliversMessage = false;
    bool fAsync = false;
    BMessenger fWindow;  // the open pop-up window

    // Written on the window's thread, waited for by a synchronous Go and by a destructor on
    // another thread.
    std::mutex fLock;
    std::condition_variable fClosedChanged;
    bool fOpen = false;
    BMenuItem* fChosen = nullptr;
};
