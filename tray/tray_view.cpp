// TrayView, ConfigMenu and the tray entry points.
#include "tray/tray_view.h"

#include <cstdio>

#include "common/app_folder.h"
#include "common/spyglint_messages.h"
#include "common/spyglint_signature.h"
#include "eyedropper/eyedropper.h"
#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/deskbar/deskbar.h"
#include "kit/graphics/bitmap.h"
#include "kit/interface/menu_item.h"
#include "kit/interface/window.h"
#include "kit/support/string.h"
#include "kit/support/thread.h"
#include "kit/translation/translation_utils.h"
#include "magnifier/magnifier.h"
#include "settings/settings_window.h"
#include "settings/spyglint_settings.h"

namespace {

// Runs a tray icon whose badge shows whether the current tool is awake, and which drives two tool
// windows and a settings window that live on their own threads. Each view builds its three windows
// hidden, reaches them afterwards through messengers, and quits them when it is destroyed. Clicks
// either toggle the current tool or open a menu, whose choices return to the view as messages, as
// do the tools' reports that they closed. What is painted depends on which tool is current and
// whether it is active, so a change to either is followed by a redraw.
constexpr const char* kViewName = "Spyglint";
constexpr const char* kEyedropperIconPath = "/icons/icon_eyedropper.png";
constexpr const char* kMagnifierIconPath = "/icons/icon_magnifier.png";
// BRect edges are inclusive, so this covers 17 by 16 pixels, while GetPreferredSize reports the
// spans 16 and 15.
const BRect kFrame(0, 0, 16, 15);
// The background where no parent lends its colour.
constexpr rgb_color kBackground = {189, 186, 189, 255};
constexpr rgb_color kBadgeColor = {255, 255, 255, 255};

// Locks the window `target` addresses and runs `step` on it; false, running nothing, when the
// window is gone (or quitting).
template <typename WindowClass, typename Step>
bool with_locked(const BMessenger& target, Step step) {
    // While the lock is held the looper cannot be deleted, which keeps the pointer fetched below
    // valid until Unlock. The cast is unchecked: the caller must name a class the target really
    // has.
    if (!target.LockTarget()) return false;
    BLooper* looper = nullptr;
    (void)target.Target(&looper);
    step(static_cast<WindowClass*>(looper));
    looper->Unlock();
    return true;
}

// Locks and quits the window `target` addresses, when it is still there.
void quit_window(const BMessenger& target) {
    if (!target.LockTarget()) return;
    BLooper* looper = nullptr;
    (void)target.Target(&looper);
    // Quit needs the lock held and deletes the window, so no Unlock may follow.
    looper->Quit();
}

}  // namespace

// --- Construction and destruction

TrayView::TrayView() : BView(kFrame, kViewName, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW) {
    _init();
}

// The archive restores only the BView part, such as name and frame. The folder comes from the
// settings again, so an archived "_appPath" has no influence on the icons, and the new view gets
// windows of its own.
TrayView::TrayView(BMessage* archive) : BView(archive) { _init(); }

void TrayView::_init() {
    {
        SpyglintSettings settings;
        fAppPath = settings.AppPath();
    }  // the store rewrites the settings file as it goes

    fMagnifyWindow = new MagnifyWindow();
    fSwatchWindow = new SwatchWindow();
    fMagnifyWindow->Run();
    fSwatchWindow->Run();

    fMagnifierMessenger = std::make_unique<BMessenger>(nullptr, fMagnifyWindow);
    fEyedropperMessenger = std::make_unique<BMessenger>(nullptr, fSwatchWindow);

    (void)fMagnifierMessenger->SendMessage(MSG_GO_AWAY);
    (void)fEyedropperMessenger->SendMessage(MSG_GO_AWAY);

    fSettingsWindow = new SettingsWindow(fEyedropperMessenger.get(), fMagnifierMessenger.get());
    fSettingsMessenger = BMessenger(fSettingsWindow);
    fSettingsWindow->Run();
    (void)with_locked<SettingsWindow>(fSettingsMessenger, [](SettingsWindow* window) {
        if (!window->IsHidden()) window->Hide();
    });

    fMagnifierIsCurrent = true;
    fToolActive = false;

    // The recorded folder wins while it holds the pictures. A settings file that is missing or
    // unreadable, or that names the folder of a program since moved or reinstalled, leaves the
    // folder of the program file this process runs, which is where the launcher looks.
    if (!_loadIcons(fAppPath)) {
        const BPath ownFolder = spyglint_app_folder();
        if (ownFolder.InitCheck() == B_OK && ownFolder != fAppPath) {
            if (_loadIcons(ownFolder))
                fAppPath = ownFolder;
            else
                (void)_loadIcons(fAppPath);  // what the recorded folder has of them
        }
    }

    SetDrawingMode(B_OP_ALPHA);
    SetFlags(Flags() | B_WILL_DRAW);
}

bool TrayView::_loadIcons(const BPath& folder) {
    // A folder without a path counts as empty text: the paths are then the bare suffixes.
    const char* text = folder.Path() ? folder.Path() : "";
    BString eyedropperPath(text);
    eyedropperPath << kEyedropperIconPath;
    BString magnifierPath(text);
    magnifierPath << kMagnifierIconPath;
    fEyedropperIcon.reset(BTranslationUtils::GetBitmapFile(eyedropperPath.String(), nullptr));
    fMagnifierIcon.reset(BTranslationUtils::GetBitmapFile(magnifierPath.String(), nullptr));
    return fEyedropperIcon && fMagnifierIcon;
}

// The windows go first because the tools hold this view as their owner.
TrayView::~TrayView() {
    quit_window(*fMagnifierMessenger);
    quit_window(*fEyedropperMessenger);
    quit_window(fSettingsMessenger);
    fMagnifierIcon.reset();
    fEyedropperIcon.reset();
    fMagnifierMessenger.reset();
    fEyedropperMessenger.reset();
}

// --- Archiving

BArchivable* TrayView::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "TrayView")) return nullptr;
    return new TrayView(archive);
}

status_t TrayView::Archive(BMessage* data, bool deep) const {
    (void)BView::Archive(data, deep);
    (void)data->AddString("add_on", SPYGLINT_SIGNATURE);
    (void)data->AddFlat("_appPath", &fAppPath, 1);
    return B_OK;
}

// --- Hooks

void TrayView::AttachedToWindow() {
    // Ownership is set on attachment because a view has no looper to receive messages before it is
    // in a window.
    if (BView* parent = Parent()) SetViewColor(parent->ViewColor());
    (void)with_locked<MagnifyWindow>(*fMagnifierMessenger,
                                     [this](MagnifyWindow* window) { window->SetOwner(this); });
    (void)with_locked<SwatchWindow>(*fEyedropperMessenger,
                                    [this](SwatchWindow* window) { window->SetOwner(this); });
}

void TrayView::GetPreferredSize(float* width, float* height) {
    if (width) *width = 16.0f;
    if (height) *height = 15.0f;
}

void TrayView::Draw(BRect) {
    const BRect bounds = Bounds();
    SetHighColor(Parent() ? Parent()->ViewColor() : kBackground);
    FillRect(bounds, B_SOLID_HIGH);

    if (const BBitmap* icon = fMagnifierIsCurrent ? fMagnifierIcon.get() : fEyedropperIcon.get())
        DrawBitmap(icon, BPoint(0, 0));

    // The badge: a 4 by 4 square in the bottom-right corner, one pixel in from the edges.
    BRect badge = bounds.InsetByCopy(1.0f, 1.0f);
    // With bounds 0,0 to 16,15 the inset ends at 15,14, so the badge spans x 11 to 15 and y 10 to
    // 14, with its strokes crossing at 13,12.
    badge.left = badge.right - 4.0f;
    badge.top = badge.bottom - 4.0f;
    const float midX = (badge.left + badge.right) * 0.5f;
    const float midY = (badge.top + badge.bottom) * 0.5f;
    SetHighColor(kBadgeColor);
    // Leaving out the upright turns the plus into a minus while the tool is active.
    if (!fToolActive) StrokeLine(BPoint(midX, badge.top), BPoint(midX, badge.bottom));
    StrokeLine(BPoint(badge.left, midY), BPoint(badge.right, midY));
}

void TrayView::MouseDown(BPoint where) {
    BMessage* message = Window() ? Window()->CurrentMessage() : nullptr;
    if (!message || message->what != B_MOUSE_DOWN) return;
    // The buttons are compared as a whole value below, not bit by bit, so pressing primary and
    // secondary together does nothing.
    const uint32 buttons = uint32(message->GetInt32("buttons", 0));
    // The modifiers ("modifiers") change nothing.
    if (buttons == B_PRIMARY_MOUSE_BUTTON)
        _toggleCurrentTool();
    else if (buttons == B_SECONDARY_MOUSE_BUTTON)
        _openMenu(where);
}

void TrayView::MessageReceived(BMessage* message) {
    switch (message->what) {
        case MSG_EYEDROPPER_CLOSED:
        case MSG_MAGNIFIER_CLOSED:
            _toolClosed();
            return;
        case MSG_OPEN_SETTINGS:
            _openSettings();
            return;
        case MSG_USE_EYEDROPPER:
            _useTool(false);
            return;
        case MSG_USE_MAGNIFIER:
            _useTool(true);
            return;
        case MSG_REMOVE_FROM_TRAY:
            _removeFromTray();
            return;
        default:
            BView::MessageReceived(message);
            return;
    }
}

// --- What the hooks do

void TrayView::_toggleCurrentTool() {
    // The tool cannot dispatch the message until the lock is released, so the hidden test and the
    // order belong together. If the window is gone, the flag keeps its value.
    const BMessenger& tool = fMagnifierIsCurrent ? *fMagnifierMessenger : *fEyedropperMessenger;
    (void)with_locked<BWindow>(tool, [&](BWindow* window) {
        if (window->IsHidden()) {
            (void)tool.SendMessage(MSG_WAKE_UP);
            fToolActive = true;
        } else {
            (void)tool.SendMessage(MSG_GO_AWAY);
            fToolActive = false;
        }
    });
    Invalidate();
}

BPopUpMenu* TrayView::MakeTrayMenu() { return new ConfigMenu(this, fMagnifierIsCurrent); }

// The indices follow the AddItem order in ConfigMenu, where the separator is 2, so reordering the
// items means changing this test.
bool TrayView::IsTrayMenuChoice(int32 index) const {
    // "Use Eyedropper" and "Use Mag", the first two.
    return index == 0 || index == 1;
}

void TrayView::_openMenu(BPoint where) {
    // The menu deletes itself when it closes; nobody keeps it.
    BPopUpMenu* menu = MakeTrayMenu();
    (void)menu->Go(ConvertToScreen(where), true, true, ConvertToScreen(Bounds()), true);
}

void TrayView::_toolClosed() {
    // A report that arrives when the tool already counts as inactive, such as the answer to a
    // sleep ordered here, needs no redraw.
    if (!fToolActive) return;
    fToolActive = false;
    Invalidate();
}

void TrayView::_openSettings() {
    (void)with_locked<SettingsWindow>(fSettingsMessenger, [](SettingsWindow* window) {
        // The three states are tested separately, since a window can be shown yet minimized or
        // inactive.
        if (window->IsHidden()) window->Show();
        if (!window->IsActive()) window->Activate(true);
        if (window->IsMinimized()) window->Minimize(false);
    });
}

void TrayView::_useTool(bool magnifier) {
    // The tool given up goes to sleep; the chosen one stays asleep until the next click.
    const BMessenger& other = magnifier ? *fEyedropperMessenger : *fMagnifierMessenger;
    (void)with_locked<BWindow>(other, [&](BWindow*) {
        (void)other.SendMessage(MSG_GO_AWAY);
        fToolActive = false;
    });
    // This happens even if the other window is gone, so the choice still takes effect.
    fMagnifierIsCurrent = magnifier;
    Invalidate();
}

void TrayView::_removeFromTray() {
    // Never on this thread: the removal ends the item, and with it this view's window.
    const thread_id thread =
        spawn_thread(removeFromDeskbar, "RemoveFromDeskbar", B_NORMAL_PRIORITY, nullptr);
    // A spawned thread stays suspended until resumed; a negative value is an error code, and the
    // item then remains.
    if (thread >= 0) (void)resume_thread(thread);
}

// --- ConfigMenu

ConfigMenu::ConfigMenu(TrayView* target, bool magnifierIsCurrent)
    : BPopUpMenu("config_popup", false, false, B_ITEMS_IN_COLUMN) {
    auto* useEyedropper = new BMenuItem("Use Eyedropper", new BMessage(MSG_USE_EYEDROPPER));
    auto* useMagnifier = new BMenuItem("Use Mag", new BMessage(MSG_USE_MAGNIFIER));
    // Radio mode is off, so the marks are set by hand, which suffices because each opening builds
    // a new menu.
    useMagnifier->SetMarked(magnifierIsCurrent);
    useEyedropper->SetMarked(!magnifierIsCurrent);
    AddItem(useEyedropper);
    AddItem(useMagnifier);
    AddSeparatorItem();
    AddItem(new BMenuItem("Settings...", new BMessage(MSG_OPEN_SETTINGS)));
    AddItem(new BMenuItem("Remove from tray", new BMessage(MSG_REMOVE_FROM_TRAY)));
    (void)SetTargetForItems(target);
    // The menu is opened asynchronously, so Go returns while it is still up and the caller could
    // not delete it.
    SetAsyncAutoDestruct(true);
}

ConfigMenu::~ConfigMenu() = default;

// --- Entry points

int32 removeFromDeskbar(void*) {
    BDeskbar deskbar;
    // The item is found by the name the constructor gives the view, so both use the same constant.
    if (deskbar.RemoveItem(kViewName) != B_OK) {
        std::printf("Unable to remove Spyglint from BDeskbar\n");
        std::fflush(stdout);
    }
    return 0;
}

// C linkage keeps the symbol unmangled, so it can be looked up by its plain name. The caller takes
// ownership of the view.
extern "C" BView* instantiate_deskbar_item() { return new TrayView(); }
