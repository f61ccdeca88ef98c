// SettingsWindow: the view tree, the first sending of every setting, the controls' messages and
// the save on closing.
#include "settings/settings_window.h"

#include "common/spyglint_messages.h"
#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/button.h"
#include "kit/interface/check_box.h"
#include "kit/interface/interface_defs.h"
#include "kit/interface/radio_button.h"
#include "kit/interface/screen.h"
#include "kit/interface/slider.h"
#include "kit/interface/string_view.h"
#include "layout/y_border_layout.h"
#include "layout/y_horizontal_layout.h"
#include "layout/y_layout_view.h"
#include "layout/y_spacer.h"
#include "layout/y_vertical_layout.h"
#include "settings/spyglint_settings.h"

namespace {

// Every view but the topmost starts with this frame; the layouts replace it.
const BRect kPlaceholder(0, 0, 100, 100);
constexpr uint32 kFollowTopLeft = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kSliderFlags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS;

// The tint that sets the two headings off from the panel.
constexpr float kHeadingTint = 1.07f;

// AssembleGui gives the radio buttons these names and _enableCopyModeButtons finds them again by
// the same constants; a button under another name would silently keep its enabled state.
const char* const kHexButton = "eyedropperHexMode";
const char* const kRgbButton = "eyedropperRgbMode";

// A new message with one field, sent without waiting for a reply, however long the wait for
// room in the tool's queue. A tool that is gone is not an error here: the value is still saved.
void send(const BMessenger& to, BMessage& message) {
    (void)to.SendMessage(&message, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void send_bool(const BMessenger& to, uint32 what, const char* name, bool value) {
    BMessage message(what);
    (void)message.AddBool(name, value);
    send(to, message);
}

BStringView* new_heading(const char* name, const char* text) {
    auto* heading = new BStringView(kPlaceholder, name, text, kFollowTopLeft, B_WILL_DRAW);
    heading->SetFont(be_bold_font, B_FONT_ALL);
    // Set after the font, because SetFont with B_FONT_ALL also takes over the bold font's own
    // size.
    heading->SetFontSize(14);
    return heading;
}

// The slider owns both of its messages, so each must be an object of its own; one shared between
// them would be deleted twice. As the codes are equal, MessageReceived handles a drag step and the
// final release alike.
BSlider* new_slider(const char* name, const char* label, uint32 what, int32 min, int32 max,
                    const char* minLabel, const char* maxLabel) {
    auto* slider = new BSlider(kPlaceholder, name, label, new BMessage(what), min, max,
                               B_TRIANGLE_THUMB, kFollowTopLeft, kSliderFlags);
    slider->SetLimitLabels(minLabel, maxLabel);
    // The same code while dragging, so that the magnifier follows the thumb.
    slider->SetModificationMessage(new BMessage(what));
    return slider;
}

}  // namespace

// The order of steps matters: the stored values come first because AssembleGui sets the controls
// from them, the messengers next because InvokeSettings sends through them, and the centring last
// because AssembleGui fits the window to its contents and so changes the size being centred.
SettingsWindow::SettingsWindow(BMessenger* eyedropper, BMessenger* magnifier)
    : BWindow(BRect(50, 50, 370, 430), "Settings", B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
              B_NOT_RESIZABLE | B_NO_WORKSPACE_ACTIVATION | B_NOT_ANCHORED_ON_ACTIVATE |
                  B_ASYNCHRONOUS_CONTROLS,
              B_CURRENT_WORKSPACE) {
    // A local store: reading it here and letting it go at the end rewrites the file with the
    // same values.
    SpyglintSettings settings;
    fEyedropperUseHex = settings.EyedropperUseHex();
    fEyedropperClickToQuit = settings.EyedropperClickToQuit();
    fMagnifyLevel = settings.MagnifyLevel();
    fMagnifyWindowSize = settings.MagnifyWindowSize();
    fMagnifyClickToQuit = settings.MagnifyClickToQuit();

    // A null pointer becomes an empty messenger, so the senders can dereference these members
    // without a test. Sending through an empty one fails, and `send` ignores the result.
    fEyedropper = std::make_unique<BMessenger>(eyedropper ? *eyedropper : BMessenger());
    fMagnifier = std::make_unique<BMessenger>(magnifier ? *magnifier : BMessenger());

    AssembleGui();
    InvokeSettings();
    _centerOnScreen();
}

SettingsWindow::~SettingsWindow() = default;

// Builds the two halves detached and hangs them under the border layout at the end: a centre
// column with both headings and groups, and a south column with the button row. Each view belongs
// to its parent once added, so nothing is deleted here. The setting fields must already be loaded.
void SettingsWindow::AssembleGui() {
    auto* top = new YLayoutView(Bounds(), "top", new YBorderLayout(0), B_FOLLOW_ALL_SIDES, 0);
    BWindow::AddChild(top);

    auto* center =
        new YLayoutView(kPlaceholder, "center", new YVerticalLayout(2, 2, 36), kFollowTopLeft, 0);
    BStringView* eyedropperHeading = new_heading("eyedropperSV", "Eyedropper");
    BStringView* magnifierHeading = new_heading("magnifySV", "Magnifier");

    // The eyedropper's group.
    auto* eyedropperGroup =
        new YLayoutView(kPlaceholder, "eyedropperSettings", new YVerticalLayout(10, 2, 36),
                        B_FOLLOW_ALL_SIDES, B_FULL_UPDATE_ON_RESIZE);
    center->AddChild(eyedropperHeading);
    center->AddChild(eyedropperGroup);

    auto* eyedropperQuit = new BCheckBox(
        kPlaceholder, "eyedropperQuitOnClick", "Quit Eyedropper on click (loss of focus)?",
        new BMessage(MSG_EYE_CLICK_TO_QUIT_CHANGED), kFollowTopLeft, kControlFlags);
    eyedropperQuit->SetValue(fEyedropperClickToQuit ? B_CONTROL_ON : B_CONTROL_OFF);
    auto* copyText =
        new BStringView(kPlaceholder, "eyedropperText", "Copy color to clipboard as hex or rgb?",
                        kFollowTopLeft, B_WILL_DRAW);
    auto* hex = new BRadioButton(kPlaceholder, kHexButton, "Hex", new BMessage(MSG_HEX_MODE),
                                 kFollowTopLeft, kControlFlags);
    auto* rgb = new BRadioButton(kPlaceholder, kRgbButton, "RGB", new BMessage(MSG_RGB_MODE),
                                 kFollowTopLeft, kControlFlags);
    // Just one button is switched on here. Once both are siblings in the group, choosing one turns
    // the other off, so they must stay under the same parent.
    if (fEyedropperUseHex)
        hex->SetValue(B_CONTROL_ON);
    else
        rgb->SetValue(B_CONTROL_ON);
    eyedropperGroup->AddChild(eyedropperQuit);
    eyedropperGroup->AddChild(copyText);
    eyedropperGroup->AddChild(rgb);
    eyedropperGroup->AddChild(hex);

    // The magnifier's group.
    auto* magnifierGroup =
        new YLayoutView(kPlaceholder, "magnififerSettings", new YVerticalLayout(10, 2, 36),
                        B_FOLLOW_ALL_SIDES, B_FULL_UPDATE_ON_RESIZE);
    center->AddChild(new YSeparator(kPlaceholder, "magnify_sep", 0, 0, 0));
    center->AddChild(magnifierHeading);
    center->AddChild(magnifierGroup);

    auto* magnifierQuit =
        new BCheckBox(kPlaceholder, "quitOnClick", "Quit Magnifier on click (loss of focus)?",
                      new BMessage(MSG_MAG_CLICK_TO_QUIT_CHANGED), kFollowTopLeft, kControlFlags);
    magnifierQuit->SetValue(fMagnifyClickToQuit ? B_CONTROL_ON : B_CONTROL_OFF);

    BSlider* level = new_slider("magnificationSlider", "Magnification:", MSG_MAG_LEVEL_CHANGED, 2,
                                10, "2.0", "10.0");
    // The range is 2..10, so this position makes the slider's value the level.
    level->SetPosition(float((fMagnifyLevel - 2) / 8));
    level->SetHashMarks(B_HASH_MARKS_BOTTOM);
    // Nine marks over the range 2..10 put one at each whole level.
    level->SetHashMarkCount(9);
    level->ResizeToPreferred();

    BSlider* size = new_slider("windowSizeSlider", "Window size (square):", MSG_WINDOW_SIZE_CHANGED,
                               20, 200, "20", "200");
    // The position is a fraction of the range 20..200: a stored height of 110 gives 90 / 180 =
    // 0.5, the middle. The width is not looked at, since the slider sets both sides to one value.
    size->SetPosition((fMagnifyWindowSize.Height() - 20) / 180);
    size->SetHashMarks(B_HASH_MARKS_BOTTOM);
    size->SetHashMarkCount(45);

    magnifierGroup->AddChild(magnifierQuit);
    magnifierGroup->AddChild(level);
    magnifierGroup->AddChild(size);

    // The bottom: a separator over a row with the name on the left and "Okay" on the right.
    auto* south =
        new YLayoutView(kPlaceholder, "south", new YVerticalLayout(2, 2, 36), kFollowTopLeft, 0);
    auto* row =
        new YLayoutView(kPlaceholder, "south", new YHorizontalLayout(2, 2, 36), kFollowTopLeft, 0);
    // The button's message reaches this window as a request to quit, so "Okay" takes the same path
    // as closing the window: QuitRequested saves and hides.
    auto* ok = new BButton(kPlaceholder, "ok", "Okay", new BMessage(B_QUIT_REQUESTED),
                           kFollowTopLeft, kControlFlags);
    ok->MakeDefault(true);
    auto* name =
        new BStringView(kPlaceholder, "spyglintSV", "Spyglint", kFollowTopLeft, B_WILL_DRAW);
    name->SetFont(be_bold_font, B_FONT_ALL);
    name->SetFontSize(24);
    row->AddChild(name);
    row->AddChild(ok);
    // The name is in slot 0 and the button in slot 1, so the spring moves the button alone to the
    // right. The cast relies on the layout type given to `row` above, and the slot number on the
    // order of the two AddChild calls.
    static_cast<YHorizontalLayout*>(row->LayoutManager())->PutSpring(1);
    south->AddChild(new YSeparator(kPlaceholder, "spyglint.separator", 0, 0, 0));
    south->AddChild(row);

    for (BStringView* heading : {eyedropperHeading, magnifierHeading}) {
        heading->SetViewColor(tint_color(top->ViewColor(), kHeadingTint));
        // Text is smoothed against the low colour, so it has to match the tinted background or the
        // letters would show a fringe.
        heading->SetLowColor(heading->ViewColor());
    }

    // `top` is already in the window, so these calls attach whole subtrees at once; that is when
    // each separator takes its parent's view colour.
    top->AddChildAt(center, BORDER_CENTER);
    top->AddChildAt(south, BORDER_SOUTH);
    // Comes last, since the preferred size depends on the children being in place.
    top->ResizeToPreferred();
}

// Hands both tools the loaded values once, as no control has been touched yet to send them. It
// must follow AssembleGui, because the last step looks for the radio buttons in the view tree.
void SettingsWindow::InvokeSettings() {
    _sendCopyMode();
    _sendEyedropperClickToQuit();
    _sendWindowSize();
    _sendMagnifierClickToQuit();
    _sendMagnification();
    _enableCopyModeButtons();
}

// Each case updates the field first and then calls the sender, which reads the field. The change
// reaches the tool at once but the settings file only on closing.
void SettingsWindow::MessageReceived(BMessage* message) {
    int32 value = 0;
    // Controls add "be:value" when they are invoked. Without it the value is 0, which switches a
    // check box setting off but leaves a slider setting as it was.
    if (message->FindInt32("be:value", &value) != B_OK) value = 0;
    switch (message->what) {
        case MSG_EYE_CLICK_TO_QUIT_CHANGED:
            fEyedropperClickToQuit = value > 0;
            // The choice between hex and RGB can be changed only while click to quit is on; the
            // chosen mode itself is kept either way.
            _enableCopyModeButtons();
            _sendEyedropperClickToQuit();
            break;
        case MSG_HEX_MODE:
            fEyedropperUseHex = true;
            _sendCopyMode();
            break;
        case MSG_RGB_MODE:
            fEyedropperUseHex = false;
            _sendCopyMode();
            break;
        case MSG_MAG_CLICK_TO_QUIT_CHANGED:
            fMagnifyClickToQuit = value > 0;
            _sendMagnifierClickToQuit();
            break;
        case MSG_MAG_LEVEL_CHANGED:
            // The slider reports whole numbers, so a fractional level from the settings lasts
            // until the slider is first used. A value of 0 keeps the old level, which is then sent
            // again.
            if (value > 0) fMagnifyLevel = double(value);
            _sendMagnification();
            break;
        case MSG_WINDOW_SIZE_CHANGED:
            // A value of 100 gives a rectangle whose Height() is 100, the same number AssembleGui
            // turns back into a slider position.
            if (value > 0) fMagnifyWindowSize = BRect(0, 0, float(value), float(value));
            _sendWindowSize();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

bool SettingsWindow::QuitRequested() {
    // The setters only fill this local store; the file is written when it goes out of scope on
    // return.
    SpyglintSettings settings;
    settings.SetEyedropperUseHex(fEyedropperUseHex);
    settings.SetEyedropperClickToQuit(fEyedropperClickToQuit);
    settings.SetMagnifyClickToQuit(fMagnifyClickToQuit);
    settings.SetMagnifyLevel(fMagnifyLevel);
    settings.SetMagnifyWindowSize(fMagnifyWindowSize);
    // Hiding is counted: a second Hide of a hidden window would take two Shows to undo, and
    // the tray view shows it once.
    if (!IsHidden()) Hide();
    // Refusing to quit keeps the window, its controls and its fields alive, so the next Show needs
    // no reloading.
    return false;
}

// Like the other senders, it takes the value from the field, so a caller must update the field
// beforehand.
void SettingsWindow::_sendCopyMode() {
    send_bool(*fEyedropper, MSG_SET_COPY_MODE, kEyeHexKey, fEyedropperUseHex);
}

void SettingsWindow::_sendEyedropperClickToQuit() {
    send_bool(*fEyedropper, MSG_SET_CLICK_TO_QUIT, kEyeClickToQuitKey, fEyedropperClickToQuit);
}

void SettingsWindow::_sendWindowSize() {
    BMessage message(MSG_SET_WINDOW_SIZE);
    (void)message.AddRect(kMagWindowKey, fMagnifyWindowSize);
    send(*fMagnifier, message);
}

void SettingsWindow::_sendMagnifierClickToQuit() {
    // Both tools get the same message code for click to quit; the messenger and the key tell them
    // apart.
    send_bool(*fMagnifier, MSG_SET_CLICK_TO_QUIT, kMagClickToQuitKey, fMagnifyClickToQuit);
}

void SettingsWindow::_sendMagnification() {
    BMessage message(MSG_SET_MAGNIFICATION);
    (void)message.AddDouble(kMagLevelKey, fMagnifyLevel);
    send(*fMagnifier, message);
}

void SettingsWindow::_enableCopyModeButtons() {
    for (const char* name : {kHexButton, kRgbButton}) {
        // The cast gives null both for a name that is not found and for a view that is no control,
        // and either is skipped.
        if (auto* button = dynamic_cast<BControl*>(FindView(name)))
            button->SetEnabled(fEyedropperClickToQuit);
    }
}

// Only a hidden window may be moved, and before it appears; one already on screen stays where it
// is.
void SettingsWindow::Show() {
    if (IsHidden()) {
        BPoint pointer;
        (void)get_mouse(&pointer, nullptr);
        const BScreen screen(B_MAIN_SCREEN_ID);
        const BRect frame = Frame();
        const BPoint middle((frame.left + frame.right) * 0.5f, (frame.top + frame.bottom) * 0.5f);
        // Monitors are compared by their frames. With two monitors side by side, each 1920 wide, a
        // window whose middle is at x = 900 is recentred when the pointer is at x = 2500, but
        // keeps its place when the pointer is at x = 300.
        if (screen.MonitorFrame(pointer) != screen.MonitorFrame(middle)) _centerOnScreen();
    }
    BWindow::Show();
}

void SettingsWindow::_centerOnScreen() {
    // The monitor the user works on: the one under the pointer.
    BPoint pointer;
    (void)get_mouse(&pointer, nullptr);
    const BRect screen = BScreen(B_MAIN_SCREEN_ID).MonitorFrame(pointer);
    const BRect frame = Frame();
    // The monitor's own left and top are added because it need not start at 0: for a monitor from
    // 1920 to 3839 and a window of width 300, the left edge is 1920 + 959.5 - 150 = 2729.5. A
    // window larger than the monitor sticks out equally on both sides.
    MoveTo(screen.left + screen.Width() * 0.5f - frame.Width() * 0.5f,
           screen.top + screen.Height() * 0.5f - frame.Height() * 0.5f);
}
