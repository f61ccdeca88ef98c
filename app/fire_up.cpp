#include "app/fire_up.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "app/logoview.h"
#include "common/app_folder.h"
#include "common/spyglint_messages.h"
#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/app/roster.h"
#include "kit/deskbar/deskbar.h"
#include "kit/interface/button.h"
#include "kit/interface/check_box.h"
#include "kit/storage/entry.h"
#include "kit/support/string.h"
#include "layout/y_border_layout.h"
#include "layout/y_horizontal_layout.h"
#include "layout/y_layout_view.h"
#include "layout/y_spacer.h"
#include "layout/y_vertical_layout.h"
#include "settings/spyglint_settings.h"
#include "tray/tray_view.h"

namespace {

// Console lines go out at once, also when standard output is a pipe and the program goes on.
void print_line(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

status_t spyglint_add_to_tray(bool persistent) {
    BDeskbar deskbar;
    if (!persistent) {
        print_line(kSpyglintOneShotLine);
        // The tray takes an archive of the view; this object is not used again.
        const std::unique_ptr<BView> item(new TrayView());
        return deskbar.AddItem(item.get());
    }
    print_line(kSpyglintPersistentLine);
    BRoster roster;
    entry_ref ref;
    // The file is looked up by signature, not taken from the running process, so the roster
    // decides which program file the tray gets.
    if (status_t status = roster.FindApp(SPYGLINT_SIGNATURE, &ref); status != B_OK) {
        std::fprintf(stderr,
                     "%s: the tray item could not be added: the program file was not found (%s)\n",
                     program_invocation_short_name, strerror_status(status));
        return status;
    }
    int32 id = 0;
    return deskbar.AddItem(&ref, &id);
}

// --- FireUpApp

FireUpApp::FireUpApp() : BApplication(SPYGLINT_SIGNATURE) {
    removeFromDeskbar(nullptr);
    fTrayed = false;
    SpyglintSettings settings;
    settings.SetAppPath(spyglint_app_folder());
}

FireUpApp::~FireUpApp() = default;

bool FireUpApp::QuitRequested() { return true; }

void FireUpApp::ArgvReceived(int32 argc, char** argv) {
    bool deskbar = false;
    bool persist = false;
    // Starts at 1 to skip the program name. A match at offset 0 counts, hence >= 0. One argument
    // can set both flags, as "--deskbar-persist" does, while "--persist" alone only prints the
    // usage text.
    for (int32 i = 1; i < argc; i++) {
        const BString argument(argv[i]);
        if (argument.IFindFirst("deskbar") >= 0) deskbar = true;
        if (argument.IFindFirst("persist") >= 0) persist = true;
    }
    if (deskbar) {
        fAddFailed = spyglint_add_to_tray(persist) != B_OK;
        fTrayed = true;
    } else {
        print_line(kSpyglintUsage);
    }
    // Set before the quit is queued, because ReadyToRun still runs ahead of that message and must
    // see it.
    fQuitting = true;
    (void)be_app_messenger.SendMessage(B_QUIT_REQUESTED);
}

void FireUpApp::ReadyToRun() {
    // The quit asked for by the arguments comes after this hook: a program started with
    // arguments opens no window on its way out.
    if (fTrayed || fQuitting) return;
    FrontWindow* window = new FrontWindow();
    window->Show();
    print_line(kSpyglintUsage);
}

// --- FrontWindow

namespace {

constexpr uint32 kControlMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;
const BRect kUnsized(0, 0, 100, 100);

}  // namespace

FrontWindow::FrontWindow() : FrontWindow(spyglint_app_folder()) {}

FrontWindow::FrontWindow(const BPath& appFolder)
    : BWindow(BRect(50, 50, 380, 200), "Spyglint", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE) {
    // First, so that it covers the window exactly and is the layout view that sizes it.
    YLayoutView* top =
        new YLayoutView(Bounds(), "top", new YBorderLayout(0), B_FOLLOW_ALL_SIDES, 0);
    AddChild(top);

    fTrayView = new TrayView();
    fLogoView = new LogoView(appFolder, kUnsized);

    // This button is pointed at the tray view at the end of the constructor, once that view
    // belongs to the window. The other button and the check box get no target, so their messages
    // reach MessageReceived here.
    BButton* settings = new BButton(kUnsized, "settings", "Settings...",
                                    new BMessage(MSG_OPEN_SETTINGS), kControlMode, kControlFlags);
    BButton* addToDeskbar = new BButton(kUnsized, "add_to_desk", "Add To Deskbar",
                                        new BMessage(MSG_ADD_TO_TRAY), kControlMode, kControlFlags);
    BCheckBox* persist =
        new BCheckBox(kUnsized, "persist", "Stay in deskbar tray between bootings",
                      new BMessage(MSG_TOGGLE_PERSIST), kControlMode, kControlFlags);
    // SetValue sends no message, so fPersist is set by hand to agree with the box.
    persist->SetValue(1);
    fPersist = true;

    // The three nested layout views share the name "north"; nothing looks them up by name.
    YLayoutView* north =
        new YLayoutView(kUnsized, "north", new YVerticalLayout(2, 2, 36), kControlMode, 0);
    YLayoutView* buttons =
        new YLayoutView(kUnsized, "north", new YHorizontalLayout(2, 2, 36), kControlMode, 0);
    YLayoutView* options =
        new YLayoutView(kUnsized, "north", new YHorizontalLayout(2, 2, 36), kControlMode, 0);

    buttons->AddChild(settings);
    buttons->AddChild(addToDeskbar);
    options->AddChild(persist);
    options->AddChild(fTrayView);
    // The tray icon stands at the right end of its row.
    static_cast<YBoxLayout*>(options->LayoutManager())->PutSpring(1);

    north->AddChild(buttons);
    north->AddChild(new YSeparator(kUnsized, "sep0", 0, 0.0f, 0));
    north->AddChild(options);

    top->AddChildAt(north, BORDER_NORTH);
    top->AddChildAt(fLogoView, BORDER_CENTER);
    // Comes after all children are in place, since the preferred size is worked out from them.
    top->ResizeToPreferred();

    (void)settings->SetTarget(fTrayView, nullptr);
}

FrontWindow::~FrontWindow() = default;

void FrontWindow::MessageReceived(BMessage* message) {
    switch (message->what) {
        case MSG_ADD_TO_TRAY:
            // A failure has said why on standard error; the launcher stays open either way.
            (void)spyglint_add_to_tray(fPersist);
            break;
        case MSG_TOGGLE_PERSIST: {
            // Stays 0 when the message carries no "be:value", which turns persistence off.
            int32 value = 0;
            (void)message->FindInt32("be:value", &value);
            fPersist = value != 0;
            break;
        }
        default:
            BWindow::MessageReceived(message);
    }
}

bool FrontWindow::QuitRequested() {
    fLogoView->StopAnimation();
    if (be_app) (void)be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

void FrontWindow::WindowActivated(bool active) {
    // Activation is what starts the logo; Show alone does not. At 24 frames a second the timer
    // ticks every 1000000 / 24 = 41666 microseconds.
    if (active)
        fLogoView->StartAnimation(24);
    else
        fLogoView->StopAnimation();
    BWindow::WindowActivated(active);
}

void FrontWindow::Show() { BWindow::Show(); }

void FrontWindow::Hide() {
    BWindow::Hide();
    fLogoView->StopAnimation();
}
