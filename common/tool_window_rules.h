// ToolWindowRules: what the two tool windows, the magnifier's and the eyedropper's, do alike as
// they wake, go to sleep, report their sleeps to their owner and keep their click-to-quit
// setting. Each window holds one and calls it from its own WakeUp, GoToSleep, SetOwner and
// click-to-quit handling, handing it the step that is its own: what becomes of its view.
//
// Waking: nothing when awake; otherwise asleep is cleared, the window's view step runs and the
// window shows (showing makes it the active window, so that a later loss of the focus reaches
// WindowActivated).
// Going to sleep, whatever the state (a sleep of a sleeping window reports once more): asleep is
// set, the window's view step runs, a shown window hides, and the owner, once there is one, gets
// the window's report code. A failed report is not an error: the owner may be gone.
//
// All of it runs on the window's thread, under its lock, except SetOwner, which takes the lock.
#pragma once

#include <optional>

#include "kit/app/messenger.h"
#include "kit/interface/window.h"
#include "kit/support/support_defs.h"

class BMessage;
class BView;

class ToolWindowRules {
public:
    // What every tool window is made with: no title bar and no border, floating above the
    // windows of all applications; the user neither closes nor zooms it, its activation neither
    // switches the workspace nor moves the window there, and its controls do not wait for its
    // thread. Created on the current workspace.
    static constexpr window_look kLook = B_NO_BORDER_WINDOW_LOOK;
    static constexpr window_feel kFeel = B_FLOATING_ALL_WINDOW_FEEL;
    static constexpr uint32 kFlags = B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NO_WORKSPACE_ACTIVATION |
                                     B_NOT_ANCHORED_ON_ACTIVATE | B_ASYNCHRONOUS_CONTROLS;
    static constexpr uint32 kWorkspace = B_CURRENT_WORKSPACE;

    // The rules of `window`, which holds them as a member. `closedCode` is the report of every
    // sleep; `clickToQuitKey` the bool field of the window's MSG_SET_CLICK_TO_QUIT (a string that
    // lives as long as the program); `clickToQuit` the setting until the first such message.
    ToolWindowRules(BWindow& window, uint32 closedCode, const char* clickToQuitKey,
                    bool clickToQuit);
    ToolWindowRules(const ToolWindowRules&) = delete;
    ToolWindowRules& operator=(const ToolWindowRules&) = delete;

    // True from construction until the first wake, and from every sleep to the next wake.
    bool IsAsleep() const { return fAsleep; }
    // While true, the awake tool goes to sleep when its window loses the focus.
    bool ClickToQuit() const { return fClickToQuit; }

    // `viewStep` readies the window's view for the wake, before the window shows.
    template <typename ViewStep>
    void WakeUp(ViewStep viewStep) {
        if (!fAsleep) return;
        fAsleep = false;
        viewStep();
        fWindow.Show();
    }
    // `viewStep` takes the window's view out of the wake, before the window hides.
    template <typename ViewStep>
    void GoToSleep(ViewStep viewStep) {
        fAsleep = true;
        viewStep();
        _hideAndReport();
    }

    // Sleep reports go to `owner` (as a handler, in whatever looper it belongs to) from now on.
    // Takes the window's lock; any thread. Nothing changes when the lock cannot be had.
    void SetOwner(BView* owner);
    // MSG_SET_CLICK_TO_QUIT: the setting from its field, when the field is there as a bool;
    // then, found or not, a shown window activates itself, so that it holds the focus whose loss
    // the setting watches.
    void SetClickToQuit(const BMessage& message);

private:
    void _hideAndReport();

    BWindow& fWindow;
    const uint32 fClosedCode;
    const char* const fClickToQuitKey;
    std::optional<BMessenger> fOwner;  // absent until SetOwner
    bool fClickToQuit;
    bool fAsleep = true;
};
