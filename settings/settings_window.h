// SettingsWindow: the editor of the five tool settings.
//
// Its constructor reads the settings store and at once sends all five values to the two tool
// windows, which is how the tools learn the stored settings. From then on every change of a
// control updates the window's working copy and sends the one new value to the tool concerned,
// in a new message with exactly one field. Closing the window ("Okay", or the close button)
// writes all five values through a settings store and hides the window: a quit request never
// destroys it. The window ends when its owner, the tray view, quits it.
//
// Threads: the constructor runs on the creating thread, with the loop not yet running (the
// owner calls Run()); everything else runs on the window's own thread.
#pragma once

#include <memory>

#include "kit/app/messenger.h"
#include "kit/interface/window.h"
#include "kit/support/rect.h"

class BMessage;

class SettingsWindow : public BWindow {
public:
    // Copies both messengers (a null one stands for a tool that is not there); the eyedropper's
    // first. Builds the window hidden and centred on the monitor under the pointer (on a
    // single monitor, the main screen) at its preferred size.
    SettingsWindow(BMessenger* eyedropper, BMessenger* magnifier);
    ~SettingsWindow() override;

    // The controls' messages (codes MSG_*_CHANGED, MSG_HEX_MODE, MSG_RGB_MODE).
    void MessageReceived(BMessage* message) override;
    // Saves the five settings and hides the window; always false.
    bool QuitRequested() override;
    // A hidden window that opens while the pointer is on another monitor than the one it stands
    // on (with several monitors) is centred on the pointer's monitor first; on the same
    // monitor it opens where it was left.
    void Show() override;

    // Builds the view tree and fits the window to it; called once, by the constructor.
    void AssembleGui();
    // Sends every setting to its tool and sets the copy-mode buttons' enabled state; called once,
    // by the constructor.
    void InvokeSettings();

private:
    void _sendCopyMode();
    void _sendEyedropperClickToQuit();
    void _sendWindowSize();
    void _sendMagnifierClickToQuit();
    void _sendMagnification();
    // The copy mode matters only when the eyedropper copies on losing the focus.
    void _enableCopyModeButtons();
    // Centres the window on the monitor under the pointer.
    void _centerOnScreen();

    // The working copy: always what the tools were last told.
    bool fEyedropperUseHex = false;
    bool fEyedropperClickToQuit = true;
    double fMagnifyLevel = 3.0;
    BRect fMagnifyWindowSize = BRect(0, 0, 30, 30);
    bool fMagnifyClickToQuit = false;

    std::unique_ptr<BMessenger> fEyedropper;
    std::unique_ptr<BMessenger> fMagnifier;
};
