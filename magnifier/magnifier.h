// The magnifier: a borderless window that floats beside the pointer and shows the screen around
// the pointer enlarged, read again at every pointer move and ten times a second.
//
// MagnifyWindow is made once, hidden, by its owner (the tray view), and from then on only woken
// and put to sleep by messages; MagnifyView is the one view inside it, made at the first wake.
#pragma once

#include <memory>
#include <vector>

#include "common/tool_window_rules.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

class BBitmap;
class BMessageRunner;

// Follows the pointer anywhere on the main screen. At every pointer event and every refresh it
// centres its capture rectangle on the followed position (kept on that position's monitor),
// reads those screen pixels, moves its window kWindowOffset pixels right of and below the
// position (flipping to the left of or above it near the monitor's right and bottom edges;
// tool_placement.h) and draws the pixels stretched over
// the whole view inside a one-pixel sunken frame. A read that brings the very pixels already
// shown redraws nothing: under a resting pointer most refreshes find the screen unchanged.
//
// While shift is held the followed position is locked to the horizontal or vertical line through
// the place where shift was first seen held: whichever axis the pointer has moved less along, a
// tie locking to the horizontal line.
//
// Device pixels: on a scaled screen (BScreen::Scale) the capture is of device pixels, the
// pointer's own device pixel at its centre, so that the lens shows every pixel of the screen: at
// level 3 on a 2x screen each device pixel becomes 3 by 3 device pixels of the lens. The window
// still stands by the logical rules.
//
// Whole pixels: the capture bitmap holds the pixels the capture rectangle's size covers by the
// kit's coordinate rule (a size of 33.33 covers 34 pixels), and each read takes that many pixels
// from the pixel that the rectangle's left and top edges name. So a fractional rectangle always
// reads the same number of pixels wherever it stands, and no bitmap pixel is left stale.
//
// All of it runs on the window's thread.
class MagnifyView : public BView {
public:
    // The refresh runner's interval: ten reads a second while the view watches.
    static constexpr bigtime_t kRefreshInterval = 100000;
    // How far the window stands from the followed position.
    static constexpr float kWindowOffset = 20;
    // The level a new view starts with, until its window hands it the configured one.
    static constexpr double kInitialMagnification = 5.0;

    // Follows all four window edges, draws without an erase (the drawing covers the view), and
    // takes every pointer event wherever the pointer is, only the latest when several wait.
    explicit MagnifyView(BRect frame);
    ~MagnifyView() override;

    // MSG_UPDATE_MAGNIFIER (from the refresh runner) runs the pointer handling again on the last
    // position, unless a pointer event did so less than a quarter of the interval ago and
    // neither shift nor the window's place has changed since (a pointer on the move is read at
    // every frame anyway); everything else goes to BView.
    void MessageReceived(BMessage* message) override;
    // Copies pixels (B_OP_COPY) and starts watching.
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    // The pointer handling; `where` in view coordinates. The transit and the drag message are not
    // looked at.
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

    // Stores the level, derives the capture size from the view's bounds (bounds / level, kept
    // fractional) and makes a new capture bitmap of that size. It neither reads the screen nor
    // redraws: the next event or refresh does. A level that is not above 0 (or not a number)
    // is stored but sizes the capture as level 1 would, and a capture is never larger than the
    // screen, so that no level can ask for more pixels than there are to read.
    void SetMagnification(double level);
    double GetMagnification() const { return fMagnification; }

    // Starts the refresh runner if none runs, and takes the pointer's current position as the
    // last one, so that the first refresh follows a pointer that moved while the view was not
    // watching (the window is hidden then and hears no pointer events).
    void StartWatching();
    // Deletes the refresh runner if one runs. Refreshes already queued are still handled.
    void StopWatching();
    bool IsWatching() const { return fRefreshRunner != nullptr; }

    // The rectangle last read, in the screen's device pixels, which at 1x are its coordinates
    // (before the first event, at the origin).
    BRect CaptureRect() const { return fCaptureRect; }

private:
    // The pointer's device pixel on the screen for a pointer handling at `screenWhere`: the
    // event's own, or for a refresh the last one.
    BPoint _deviceWhere(BPoint screenWhere) const;
    // The pointer handling's steps, each working on the position in the screen's device pixels.
    void _checkForShiftKey(BPoint* where);
    void _snapToOrthogonal(BPoint* where);
    void _positionMagnifyRect(BRect* screenFrame, BPoint* where);
    // The whole pixels a read takes, in device pixels.
    BRect _readRect() const;

    std::unique_ptr<BMessageRunner> fRefreshRunner;  // null while not watching
    bool fShiftLock = false;
    BPoint fShiftAnchor;  // device pixels, not snapped; meaningful while fShiftLock
    // Kept apart from the rectangle, so that moving a fractional rectangle again and again never
    // lets its size drift by rounding.
    float fCaptureWidth = -1;
    float fCaptureHeight = -1;
    BRect fCaptureRect;
    std::unique_ptr<BBitmap> fCaptureBitmap;  // made for the capture size
    // The capture's pixels as last drawn: a read that brings the same pixels redraws nothing.
    std::vector<uint8> fShownPixels;
    // As last handed to MouseMoved, in screen coordinates: a refresh after the window moved
    // still means the place the pointer was last seen.
    BPoint fLastPosition;
    // When a pointer event last read the screen, and whether shift was held then: a refresh
    // right after it is left out (see MessageReceived).
    bigtime_t fLastPointerRead = 0;
    uint32 fLastPointerShift = 0;
    BPoint fLastPointerPlace;  // where that event put the window
    bool fRefreshing = false;  // MouseMoved runs for a refresh
    BPoint fLastDevice;        // the device pixel of fLastPosition's event
    double fMagnification = kInitialMagnification;
};

// The magnifier's tool window: borderless, floating above the windows of all applications,
// 101 by 101 pixels at the screen's top-left corner, created hidden with its loop not running.
//
// Messages: MSG_WAKE_UP wakes it (the view is made at the first wake, watching starts, the window
// shows and becomes active); MSG_GO_AWAY puts it to sleep (watching stops, the window hides, and
// MSG_MAGNIFIER_CLOSED goes to the owner, at every sleep, even one of an asleep window);
// MSG_SET_CLICK_TO_QUIT (bool "mag_click_to_quit"), MSG_SET_MAGNIFICATION (double "mag_level")
// and MSG_SET_WINDOW_SIZE (BRect "mag_window", whose width and height the window takes) set what
// the settings window chose. A message without its field changes nothing, except that
// MSG_SET_CLICK_TO_QUIT still activates a shown window.
//
// With click to quit on, losing the focus puts the magnifier to sleep.
class MagnifyWindow : public BWindow {
public:
    // The level used until the first MSG_SET_MAGNIFICATION: the settings' own default.
    static constexpr double kDefaultMagnification = 3.0;

    MagnifyWindow();
    // The view goes with the window as its child.
    ~MagnifyWindow() override;

    void MessageReceived(BMessage* message) override;
    // Losing the focus with click to quit on puts the window to sleep, asleep or not.
    void WindowActivated(bool active) override;

    // On the window's thread.
    void WakeUp();
    void GoToSleep();
    // Sleep reports go to `owner` (as a handler, in whatever looper it belongs to) from now on.
    // Takes the window's lock; any thread.
    void SetOwner(BView* owner);

private:
    void _setMagnification(BMessage* message);
    void _setWindowSize(BMessage* message);

    // The owner, click to quit (off at first) and asleep, and the steps of waking and sleeping
    // that the eyedropper's window shares.
    ToolWindowRules fRules;
    MagnifyView* fView = nullptr;  // owned by the window as its child; null until first wake
    double fMagnification = kDefaultMagnification;
};
