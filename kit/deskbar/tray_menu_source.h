// TrayMenuSource: what a tray item's view with a menu of its own implements, so that the tray can
// show that menu also where the host draws an item's menu itself (a StatusNotifierItem host,
// from the menu exported on the session bus) instead of asking the item to open it.
//
// The tray window asks the view for a fresh menu whenever the view may have changed (after the
// window has handled its messages, and when a host is about to show the menu), exports its items
// (labels, enabled state, marks), and invokes the item a host chooses, on the window's thread,
// exactly as choosing it in the view's own pop-up would: its message goes to its target.
#pragma once

#include "kit/support/support_defs.h"

class BPopUpMenu;

namespace kit {

class TrayMenuSource {
public:
    virtual ~TrayMenuSource() = default;

    // A new menu with the items the view's secondary click would show now, each aimed at its
    // target; the caller owns it and never opens it. Called on the thread that owns the view
    // (its window's, with the window locked).
    virtual BPopUpMenu* MakeTrayMenu() = 0;

    // Whether the item at `index` of that menu is one of a group of choices of which one is
    // marked, which hosts show with a radio mark rather than a check mark. The kit's own pop-up
    // draws both the same way. None by default.
    virtual bool IsTrayMenuChoice(int32 index) const {
        (void)index;
        return false;
    }
};

}  // namespace kit
