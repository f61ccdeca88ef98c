// ToolWindowRules: the steps of waking and sleeping that both tool windows share.
#include "common/tool_window_rules.h"

#include "kit/app/message.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

ToolWindowRules::ToolWindowRules(BWindow& window, uint32 closedCode, const char* clickToQuitKey,
                                 bool clickToQuit)
    : fWindow(window),
      fClosedCode(closedCode),
      fClickToQuitKey(clickToQuitKey),
      fClickToQuit(clickToQuit) {}

void ToolWindowRules::SetOwner(BView* owner) {
    if (!fWindow.Lock()) return;
    // Set under the window's lock because _hideAndReport reads fOwner on the window's thread, so a
    // sleep cannot meet a half-written messenger.
    fOwner = BMessenger(owner);
    fWindow.Unlock();
}

void ToolWindowRules::SetClickToQuit(const BMessage& message) {
    bool clickToQuit;
    if (message.FindBool(fClickToQuitKey, &clickToQuit) == B_OK) fClickToQuit = clickToQuit;
    if (!fWindow.IsHidden()) fWindow.Activate(true);
}

void ToolWindowRules::_hideAndReport() {
    // Hide calls nest in the Be API: hiding an already hidden window again would leave WakeUp's
    // single Show unable to bring it back.
    if (!fWindow.IsHidden()) fWindow.Hide();
    if (fOwner) (void)fOwner->SendMessage(fClosedCode);
}
