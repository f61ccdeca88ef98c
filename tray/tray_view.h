// The tray icon: the view that owns the two screen tools and the settings window, its pop-up
// menu, and the entry points by which the tray host builds and removes it.
//
// TrayView is a 16 by 15 view named "Spyglint" that lives in the desktop's tray (in a tray item's
// process of its own) or inside the launcher window. It shows the current tool's icon with a
// white badge in its bottom-right corner: a plus while the tool sleeps, a minus while it is
// awake. A primary click wakes the current tool or puts it to sleep; a secondary click opens the
// ConfigMenu, whose items come back to the view as messages.
//
// Its state is the pair (current tool, tool active), (magnifier, not active) at first:
//   primary click, tool window hidden    MSG_WAKE_UP to it          -> (tool, active)
//   primary click, tool window shown     MSG_GO_AWAY to it          -> (tool, not active)
//   MSG_MAGNIFIER_CLOSED / _EYEDROPPER_CLOSED (any tool's sleep)    -> (tool, not active)
//   MSG_USE_EYEDROPPER                   MSG_GO_AWAY to magnifier   -> (eyedropper, not active)
//   MSG_USE_MAGNIFIER                    MSG_GO_AWAY to eyedropper  -> (magnifier, not active)
// The view asks the window whether it is hidden rather than trusting its flag; the flag follows
// that answer and decides the badge. A window that cannot be locked (it is gone) is skipped: no
// message, the flag unchanged (the tool choice still changes).
//
// Threads: the hooks run on the thread of the window holding the view. The view locks one of
// its windows at a time, briefly, and addresses them through messengers, never holding two
// window locks together. Each owned window runs its own loop, started when the view is built.
#pragma once

#include <memory>

#include "kit/app/messenger.h"
#include "kit/deskbar/tray_menu_source.h"
#include "kit/interface/pop_up_menu.h"
#include "kit/interface/view.h"
#include "kit/storage/path.h"

class BBitmap;
class BMessage;
class MagnifyWindow;
class SettingsWindow;
class SwatchWindow;

class TrayView : public BView, public kit::TrayMenuSource {
public:
    // A new view, frame (0, 0, 16, 15), named "Spyglint". Builds and starts the magnifier, the
    // eyedropper and the settings window (all hidden), puts both tools to sleep once, and loads
    // the icons from the application folder that the settings file records, or, where that one
    // does not hold them, from the folder of the running program file.
    TrayView();
    // A view restored from its archive (frame, name...). The archived "_appPath" is not read:
    // the icons come from where a new view takes them.
    explicit TrayView(BMessage* archive);
    // Quits the three windows (the settings window without asking it, so nothing is saved).
    ~TrayView() override;

    // Null unless the archive names the class "TrayView"; otherwise a view built from it.
    // Exported from the program file, where the tray host looks it up by the class name.
    static BArchivable* Instantiate(BMessage* archive);
    // The base view's fields, then "add_on" (the application signature, by which the host finds
    // the program file) and "_appPath" (the application folder, flattened). Always B_OK.
    status_t Archive(BMessage* data, bool deep = true) const override;

    // MSG_EYEDROPPER_CLOSED, MSG_MAGNIFIER_CLOSED, MSG_OPEN_SETTINGS, MSG_USE_EYEDROPPER,
    // MSG_USE_MAGNIFIER, MSG_REMOVE_FROM_TRAY; everything else goes to BView.
    void MessageReceived(BMessage* message) override;
    // Takes the parent's view colour, and becomes the owner of both tool windows (they report
    // every sleep to it from then on).
    void AttachedToWindow() override;
    // The whole view: background, the current tool's icon at the origin, the badge.
    void Draw(BRect updateRect) override;
    // Buttons exactly primary: toggle the current tool. Exactly secondary: the ConfigMenu at
    // the click, asynchronous and self-deleting. Anything else: nothing.
    void MouseDown(BPoint where) override;
    // 16 by 15.
    void GetPreferredSize(float* width, float* height) override;

    // The ConfigMenu a secondary click opens now, for trays that draw the menu themselves; in
    // it "Use Eyedropper" and "Use Mag" are the choice of the current tool.
    BPopUpMenu* MakeTrayMenu() override;
    bool IsTrayMenuChoice(int32 index) const override;

private:
    void _init();
    // Loads both icons from `folder`'s "icons" folder; true when both loaded. A picture that does
    // not load leaves its pointer null.
    bool _loadIcons(const BPath& folder);
    void _toggleCurrentTool();
    void _openMenu(BPoint where);
    void _toolClosed();
    void _openSettings();
    void _useTool(bool magnifier);
    void _removeFromTray();

    // The windows quit themselves (Quit deletes them); the view only quits them. They are
    // reached through the messengers, so that a window already gone (the application quitting
    // everything) is never touched.
    SettingsWindow* fSettingsWindow = nullptr;
    std::unique_ptr<BMessenger> fMagnifierMessenger;
    std::unique_ptr<BMessenger> fEyedropperMessenger;
    MagnifyWindow* fMagnifyWindow = nullptr;
    SwatchWindow* fSwatchWindow = nullptr;
    bool fMagnifierIsCurrent = true;
    bool fToolActive = false;
    std::unique_ptr<BBitmap> fEyedropperIcon;  // null when its file did not load
    std::unique_ptr<BBitmap> fMagnifierIcon;
    BPath fAppPath;  // where the icons came from; the recorded folder where neither held both
    BMessenger fSettingsMessenger;
};

// The tray view's pop-up menu: "Use Eyedropper", "Use Mag" (one of the two marked: the current
// tool), a separator, "Settings..." and "Remove from tray", each sending its bare message to the
// view. Made for every secondary click; it deletes itself when it closes after an asynchronous Go.
class ConfigMenu : public BPopUpMenu {
public:
    ConfigMenu(TrayView* target, bool magnifierIsCurrent);
    ~ConfigMenu() override;
};

// Removes the tray item "Spyglint"; prints "Unable to remove Spyglint from BDeskbar\n" when
// there was none to remove (or the removal failed). A thread entry: `data` is not used, and it
// always returns 0.
int32 removeFromDeskbar(void* data);

// The tray host's maker of the persistent item's view: a new TrayView. Exported from the program
// file under this plain name.
extern "C" BView* instantiate_deskbar_item();
