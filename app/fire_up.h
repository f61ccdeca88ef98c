// FireUpApp: the program's application object, and FrontWindow, the launcher window it opens
// when started without arguments.
//
// Every start first takes a tray item of the program's name out of the tray and records the
// application folder (the folder that holds the program file) in the settings file, so that a
// tray item running in a process of its own finds the program's pictures. Then:
//   - no arguments: the launcher window opens and the usage text is printed;
//   - an argument containing "deskbar" (any case): the tray item is installed, persistent when
//     some argument also contains "persist", and the program quits; with status 1 when the item
//     could not be added (one line on standard error said why), 0 when it was, also when it
//     waits for a tray to appear;
//   - any other arguments: the usage text is printed and the program quits.
#pragma once

#include "common/spyglint_signature.h"  // SPYGLINT_SIGNATURE, for the users of this header
#include "kit/app/application.h"
#include "kit/interface/window.h"
#include "kit/storage/path.h"

class LogoView;
class TrayView;

// The console lines, exactly as printed.
inline constexpr char kSpyglintUsage[] =
    "\nUsage: Spyglint [options]\n"
    "\t--deskbar\twill not open window, will just put Spyglint into tray\n"
    "\t--persist will put Spyglint into tray such that it remains between bootings\n";
inline constexpr char kSpyglintOneShotLine[] = "Spyglint being put into Tray (one shot)...\n";
inline constexpr char kSpyglintPersistentLine[] = "Spyglint being put into Tray (persistant)...\n";

// Installs a new tray item: persistent (the program file, which the tray loads again after
// every restart) or one-shot (a tray view that lasts until the tray restarts). Prints the
// matching line first. B_OK when the item was added; otherwise the failure, of which one line on
// standard error has said why.
status_t spyglint_add_to_tray(bool persistent);

class FireUpApp : public BApplication {
public:
    // Removes a running tray item ("Unable to remove Spyglint from BDeskbar" when there was
    // none) and writes the settings file with the application folder.
    FireUpApp();
    ~FireUpApp() override;

    // Always true.
    bool QuitRequested() override;
    // Opens the front window and prints the usage text, unless the program was started with
    // arguments (it is then on its way out).
    void ReadyToRun() override;
    // Matches "deskbar" and "persist" anywhere in any argument, case-insensitively; installs the
    // item or prints the usage text, and in every case asks the application to quit.
    void ArgvReceived(int32 argc, char** argv) override;

    // What the process ends with: 1 when the command line asked for a tray item that could not
    // be added, otherwise 0.
    int ExitStatus() const { return fAddFailed ? 1 : 0; }

private:
    bool fTrayed = false;     // the command line installed a tray item
    bool fAddFailed = false;  // ... or tried to, and failed
    bool fQuitting = false;   // the command line was handled; the quit it asked for is queued
};

// The launcher: the animated logo, a working tray icon, "Settings..." (the settings window of
// that icon), "Add To Deskbar" and a check box that makes the installation persistent. The logo
// animates exactly while the window is active. Closing the window ends the program.
class FrontWindow : public BWindow {
public:
    // The pictures come from the application folder.
    FrontWindow();
    // The logo's picture from `appFolder` instead (its "icons/spyglint8.png").
    explicit FrontWindow(const BPath& appFolder);
    ~FrontWindow() override;

    // MSG_ADD_TO_TRAY installs a tray item, persistent by the check box; MSG_TOGGLE_PERSIST
    // ("be:value") sets the check box's flag.
    void MessageReceived(BMessage* message) override;
    // Stops the logo and asks the application to quit; always true.
    bool QuitRequested() override;
    // Starts the logo at 24 frames a second when active, stops it when not.
    void WindowActivated(bool active) override;
    void Show() override;
    // Hides the window and stops the logo.
    void Hide() override;

private:
    LogoView* fLogoView;   // owned by the view tree
    TrayView* fTrayView;   // owned by the view tree
    bool fPersist = true;  // "Add To Deskbar" installs a persistent item
};
