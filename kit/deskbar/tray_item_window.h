// TrayItemWindow: the window that holds one tray item's view in the desktop's tray.
//
// The item's view stands at the window's top-left, as large as the window, under a view whose
// colour is the tray's background: the colour the screen shows most around the tray's slot (the
// window where the tray gives it no larger one), read again whenever the window docks or moves,
// and a few times in the seconds after docking (a panel making room for the icon may not have
// painted itself yet). An item that draws its parent's colour (as tray items do)
// therefore blends into a light panel and a dark one alike. The window's contents are opaque, so
// this stands in for transparency also on trays that would composite their icons.
//
// The window is shown while it is docked and hidden while it is not. Where no tray runs it waits,
// hidden, and docks when one appears. A one-shot item's window ends when the tray it docked in goes
// away; a persistent item's window docks again in the next tray.
#pragma once

#include <functional>
#include <memory>

#include "kit/interface/window.h"

class BMessageRunner;

class TrayItemWindow : public BWindow {
public:
    // `item` is owned from now on; the window takes its size and its name as title.
    // `whenGone` runs as the window ends (on whichever thread ends it).
    TrayItemWindow(BView* item, bool persistent, std::function<void()> whenGone);
    ~TrayItemWindow() override;

    // Docks and starts the window; call once, from the thread that made it. B_NO_INIT when no
    // tray runs now: the window docks as soon as one appears.
    [[nodiscard]] status_t Start();

    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
    void FrameMoved(BPoint where) override;

private:
    void _DockChanged(const BMessage& message);
    void _FollowTrayBackground();

    BView* fBackground;  // owned by the window
    const bool fPersistent;
    bool fDocked = false;
    bool fHasDocked = false;
    BRect fSlot;  // the tray's slot in the window's coordinates; invalid: the window's bounds
    std::function<void()> fWhenGone;
    std::unique_ptr<BMessageRunner> fLookAgain;
};
