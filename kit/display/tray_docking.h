// TrayDocking: the states of a window that docks into the desktop's tray, and what the display
// does at each change. Pure: the display passes what its tray protocol reports and applies the
// steps it gets back (for X11, the XEmbed system tray: a request to the tray's manager, the
// reparenting into the tray's window, the tray's going away).
//
//   not wanted --Dock (a tray runs)--> wanting --into the tray--> docked
//        ^          (no tray, redock: waits)    <--tray let it go--  |
//        |                                      (redock: asks a new tray that is there,
//        +------------------ Undock (leaves the tray) ----------------+  or waits for one)
//
// A window that waits for a tray must not stand on the desktop by itself: where a window manager
// maps or frames it, it is withdrawn again. A window that redocks asks every tray that appears;
// one that does not stops wanting once its tray lets it go.
#pragma once

namespace kit {

class TrayDocking {
public:
    // What the display does, in this order, after a change.
    struct Steps {
        // The window lost the tray it stood in: it is no longer shown, and stands nowhere.
        bool lostTray = false;
        // Take the window out of a tray that holds it (unmap it, back to the desktop's root).
        bool leaveTray = false;
        // Take the window off the desktop (it must not stand there by itself).
        bool withdraw = false;
        // The tray took the window: read the slot it gave.
        bool adoptSlot = false;
        // Ask the tray that runs now to dock the window (after Destroyed: if one runs).
        bool askTray = false;
        // Docked or not changed: the window's owner hears of it.
        bool changed = false;
    };

    // Where a reparenting put the window.
    enum class Parent { kTray, kRoot, kOther };

    bool Wanted() const { return fWanted; }
    bool Docked() const { return fDocked; }
    bool Redocks() const { return fRedock; }

    // Asked to dock, where `trayNow` says whether a tray runs. Without one the window waits
    // (with `redockOnNewTray`) or does not want to dock at all.
    Steps Dock(bool redockOnNewTray, bool trayNow);
    // Asked to be an ordinary window again: it leaves the tray that holds it.
    Steps Undock();
    // A tray appeared: a window that waits for one and redocks asks it.
    Steps TrayAppeared() const;
    // The window was put into `parent`. `anotherTrayNow` says whether a tray other than the one
    // the window stood in runs now (a panel that took over from another announced itself while
    // the old one still held the icon).
    Steps Reparented(Parent parent, bool anotherTrayNow);
    // The tray says it holds the window (it stands in the tray's windows, where the tray that was
    // asked put it): docked, where it was not yet.
    Steps Embedded();
    // The window was mapped by someone else (a tray that died hands its icons back mapped).
    Steps Mapped() const;
    // The window was unmapped by someone else while `shown`: with `trayGone` (its tray's manager
    // is no longer the one it docked with) it has lost its tray, even when nothing else says so.
    Steps Unmapped(bool shown, bool trayGone, bool anotherTrayNow);
    // The window was destroyed by someone else and is made anew; a window that still wants to
    // dock asks the tray that runs now, if one does.
    Steps Destroyed();

private:
    Steps _LoseTray(bool anotherTrayNow);

    bool fWanted = false;  // asked to be docked and not undocked since
    bool fDocked = false;  // in a tray now
    bool fRedock = false;  // docks into every tray that appears
};

}  // namespace kit
