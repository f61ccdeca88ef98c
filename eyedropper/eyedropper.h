// The eyedropper: a borderless window that floats beside the pointer, fills itself with the
// colour of the screen pixel under the pointer and shows it as six hexadecimal digits and as
// decimal red, green and blue. Losing the focus (a click anywhere) copies the colour's text to
// the clipboard and puts it to sleep.
//
// SwatchWindow is made once, hidden, by its owner (the tray view), and from then on only woken
// and put to sleep by messages; SwatchView is the one view inside it, made at the first wake.
#pragma once

#include <memory>

#include "common/tool_window_rules.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/support/string.h"

class BBitmap;

// At every pointer event, wherever the pointer is on the main screen, reads the 5 by 5 pixels
// whose top-left is the pointer (pushed back onto the pointer's monitor near its right and
// bottom edges, so that there the pixel read is the one 4 columns or rows in), takes the
// top-left one as the colour, makes it the view colour, moves its window kWindowOffset pixels
// right of and below the pointer (flipping to the left of or above it near the monitor's right
// and bottom edges; tool_placement.h) and redraws: the swatch, a frame blended from the colour,
// and both text forms centred in inverted pixels.
//
// The pixels are the screen's device pixels: on a scaled screen (BScreen::Scale) the sample's
// top-left is the device pixel under the pointer's hot spot, and the edge rule counts device
// columns and rows; the window stands by the logical rules.
//
// Until the first pointer event the colour is opaque black, with the texts to match. The view
// colour is always opaque: the screen's alpha byte never reaches it.
//
// It has no timer: it changes only when the pointer moves. All of it runs on the window's thread.
class SwatchView : public BView {
public:
    // How far the window stands from the pointer.
    static constexpr float kWindowOffset = 17;

    // Follows all four window edges and takes every pointer event wherever the pointer is, only
    // the latest when several wait.
    explicit SwatchView(BRect frame);
    ~SwatchView() override;

    void MessageReceived(BMessage* message) override;
    // At every attachment (every wake): a fresh 5 by 5 sample bitmap, and the fixed-width font,
    // bold, at 12 points.
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    // The pointer handling; `where` in view coordinates. The transit and the drag message are not
    // looked at.
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

    // The colour as six lower-case hexadecimal digits, red, green, blue, no prefix ("1a2b3c").
    BString GetHEXString() const;
    // The colour as decimal red, green and blue, one space between them ("26 43 60").
    BString GetRGBString() const;

    // The colour last read; its alpha is always 255.
    rgb_color Color() const { return fColor; }
    // The rectangle last read, in the screen's device pixels (its coordinates at 1x).
    BRect SampleRect() const { return fSampleRect; }

private:
    // Sets the colour and both texts from a pixel word as the screen read delivers it
    // (0xaarrggbb).
    void _setColor(uint32 pixel);

    BRect fSampleRect;
    std::unique_ptr<BBitmap> fSampleBitmap;  // null until the view is first attached
    rgb_color fColor = {0, 0, 0, 255};
    char fRGBText[64];
    // The whole pixel word as "%.8lx", alpha first; only its last six digits are shown.
    char fHexText[64];
};

// The eyedropper's tool window: borderless, floating above the windows of all applications,
// 101 by 41 pixels at the screen's top-left corner, created hidden with its loop not running.
//
// Messages: MSG_WAKE_UP wakes it (the view is made at the first wake and added at every wake;
// the window shows and becomes active); MSG_GO_AWAY puts it to sleep without copying anything
// (the view is removed, the window hides, and MSG_EYEDROPPER_CLOSED goes to the owner, at every
// sleep, even one of an asleep window); MSG_SET_CLICK_TO_QUIT (bool "eye_click_to_quit") and
// MSG_SET_COPY_MODE (bool "eye_hex") set what the settings window chose. A message without its
// field changes nothing, except that MSG_SET_CLICK_TO_QUIT still activates a shown window.
//
// Picking: with click to quit on, the awake eyedropper that loses the focus puts the colour's
// text on the system clipboard, as the one field "text/plain" of type B_MIME_TYPE holding the
// text's bytes without a terminating NUL, and goes to sleep. It goes to sleep even when the
// clipboard cannot be written. With click to quit off, losing the focus does nothing.
class SwatchWindow : public BWindow {
public:
    SwatchWindow();
    ~SwatchWindow() override;

    void MessageReceived(BMessage* message) override;
    void WindowActivated(bool active) override;

    // On the window's thread.
    void WakeUp();
    void GoToSleep();
    // Sleep reports go to `owner` (as a handler, in whatever looper it belongs to) from now on.
    // Takes the window's lock; any thread.
    void SetOwner(BView* owner);

private:
    void _setCopyMode(BMessage* message);
    void _copyToClipboard();

    // The owner, click to quit (on at first) and asleep, and the steps of waking and sleeping
    // that the magnifier's window shares.
    ToolWindowRules fRules;
    // Owned here whether or not it is a child of the window (every sleep removes it); null until
    // the first wake.
    std::unique_ptr<SwatchView> fView;
    bool fCopyHex = true;
};
