#include "kit/display/tray_docking.h"

namespace kit {

TrayDocking::Steps TrayDocking::Dock(bool redockOnNewTray, bool trayNow) {
    fRedock = redockOnNewTray;
    fWanted = trayNow || redockOnNewTray;
    Steps steps;
    steps.askTray = trayNow;
    return steps;
}

TrayDocking::Steps TrayDocking::Undock() {
    fWanted = false;
    fRedock = false;
    Steps steps;
    if (fDocked) {
        fDocked = false;
        steps.leaveTray = true;
        steps.changed = true;
    }
    return steps;
}

TrayDocking::Steps TrayDocking::TrayAppeared() const {
    Steps steps;
    steps.askTray = fWanted && fRedock && !fDocked;
    return steps;
}

TrayDocking::Steps TrayDocking::_LoseTray(bool anotherTrayNow) {
    fDocked = false;
    if (!fRedock) fWanted = false;
    Steps steps;
    steps.lostTray = true;
    steps.withdraw = true;
    steps.askTray = fWanted && anotherTrayNow;
    steps.changed = true;
    return steps;
}

TrayDocking::Steps TrayDocking::Reparented(Parent parent, bool anotherTrayNow) {
    const bool intoTray = fWanted && parent == Parent::kTray;
    Steps steps;
    if (intoTray && !fDocked) {
        fDocked = true;
        steps.adoptSlot = true;
        steps.changed = true;
    } else if (fDocked && !intoTray) {
        // The tray let the window go: back to the root (the tray's save-set when it died), or
        // into a window that is not the tray's.
        steps = _LoseTray(anotherTrayNow);
    } else if (fWanted && !fDocked && parent != Parent::kRoot) {
        // A window manager framed the waiting window (it was mapped on the root).
        steps.withdraw = true;
    } else if (!fWanted && !fDocked && parent == Parent::kTray) {
        // A tray carried out a request after the window stopped wanting to dock: it leaves again,
        // instead of standing in the tray as an icon that nobody serves.
        steps.leaveTray = true;
    }
    return steps;
}

TrayDocking::Steps TrayDocking::Embedded() {
    Steps steps;
    if (fWanted && !fDocked) {
        fDocked = true;
        steps.adoptSlot = true;
        steps.changed = true;
    }
    return steps;
}

TrayDocking::Steps TrayDocking::Mapped() const {
    Steps steps;
    steps.withdraw = fWanted && !fDocked;
    return steps;
}

TrayDocking::Steps TrayDocking::Unmapped(bool shown, bool trayGone, bool anotherTrayNow) {
    if (!fDocked || !shown || !trayGone) return Steps();
    return _LoseTray(anotherTrayNow);
}

TrayDocking::Steps TrayDocking::Destroyed() {
    Steps steps;
    steps.changed = fDocked;
    fDocked = false;
    if (!fRedock) fWanted = false;
    steps.askTray = fWanted;
    return steps;
}

}  // namespace kit
