// The kit's event messages, built in one place.
//
// A display knows the facts of an event (where the pointer is, which buttons are down, when it
// happened); these builders give them the message and field names that display.h lists, and
// ClickCounter applies the one rule of multiple clicks. The headless and the X11 display and
// the window's own synthesized events all build here, so a field is named once, below, and
// read by the same name wherever the kit handles an event.
#pragma once

#include <memory>
#include <optional>

#include "kit/graphics/device_scale.h"
#include "kit/support/point.h"
#include "kit/support/rect.h"
#include "kit/support/support_defs.h"

class BMessage;

namespace kit {

// The fields of the display's event messages (display.h gives their types and meaning).
namespace event_field {
inline constexpr char kWhere[] = "where";
inline constexpr char kScreenWhere[] = "screen_where";
inline constexpr char kButtons[] = "buttons";
inline constexpr char kModifiers[] = "modifiers";
inline constexpr char kDeviceWhere[] = "kit:device_where";
inline constexpr char kWhen[] = "when";
inline constexpr char kClicks[] = "clicks";
inline constexpr char kByte[] = "byte";
inline constexpr char kKey[] = "key";
inline constexpr char kBytes[] = "bytes";
inline constexpr char kActive[] = "active";
inline constexpr char kWidth[] = "width";
inline constexpr char kHeight[] = "height";
inline constexpr char kMinimize[] = "minimize";
inline constexpr char kDocked[] = "docked";
inline constexpr char kSlot[] = "slot";
inline constexpr char kWheelDeltaX[] = "be:wheel_delta_x";
inline constexpr char kWheelDeltaY[] = "be:wheel_delta_y";
inline constexpr char kCloseRequest[] = "kit:close_request";
}  // namespace event_field

// B_MOUSE_MOVED or B_MOUSE_UP (`what`): `where` in the window's coordinates, `screenWhere` in
// the screen's, `buttons` every button down after the event.
std::unique_ptr<BMessage> make_mouse_event(uint32 what, BPoint where, BPoint screenWhere,
                                           uint32 buttons, uint32 modifiers, bigtime_t when);
// B_MOUSE_DOWN: as above, with the press's place in a multiple click (ClickCounter::Press).
std::unique_ptr<BMessage> make_mouse_down(BPoint where, BPoint screenWhere, uint32 buttons,
                                          uint32 modifiers, bigtime_t when, int32 clicks);
// Adds the pointer's device pixel to a pointer event, where the scale is not 1x (at 1x it is the
// screen position itself, and the event carries no more than it always did).
void add_device_where(BMessage* event, BPoint deviceWhere, const DeviceScale& scale);
// The device pixel of a pointer event: its own field, else its screen position scaled.
BPoint device_where_of(const BMessage& event, const DeviceScale& scale);
// B_MOUSE_WHEEL_CHANGED: the wheel's steps, each -1, 0 or 1 a notch.
std::unique_ptr<BMessage> make_wheel_event(float deltaX, float deltaY, bigtime_t when);
// B_KEY_DOWN or B_KEY_UP (`what`): `bytes` the key's UTF-8 text (null counts as empty), `key`
// the display's code of the key.
std::unique_ptr<BMessage> make_key_event(uint32 what, const char* bytes, int32 key,
                                         uint32 modifiers, bigtime_t when);
// B_WINDOW_ACTIVATED.
std::unique_ptr<BMessage> make_activation_event(bool active, bigtime_t when);
// B_WINDOW_MOVED: the content area's new top-left, screen coordinates.
std::unique_ptr<BMessage> make_moved_event(BPoint leftTop, bigtime_t when);
// B_WINDOW_RESIZED: the frame's new Width() and Height().
std::unique_ptr<BMessage> make_resized_event(float width, float height, bigtime_t when);
// B_MINIMIZE: minimized (true) or restored from outside.
std::unique_ptr<BMessage> make_minimize_event(bool minimize, bigtime_t when);
// B_QUIT_REQUESTED from the window system (the user, or a tray, closing the window).
std::unique_ptr<BMessage> make_close_request();
// kMsgTrayDockChanged: docked or let go; `slot`, only where the tray's slot is larger than the
// content, in the content's coordinates.
std::unique_ptr<BMessage> make_dock_changed_event(bool docked,
                                                  std::optional<BRect> slot = std::nullopt);

// Counts multiple clicks: a press is the next click of the one before when it comes within
// kDoubleClickTime of it, within kDoubleClickDistance pixels of it on each axis, and with the
// same buttons; otherwise it starts again at 1. A display keeps one per source of presses. Not
// locked: its owner calls it from one thread at a time.
class ClickCounter {
public:
    static constexpr bigtime_t kDoubleClickTime = 500000;  // microseconds
    static constexpr float kDoubleClickDistance = 4;       // pixels

    // The press's count (1 for a single click, 2 for a double click...). `when` is in
    // microseconds on any clock that never goes back; an earlier `when` than the last press's
    // starts again. `buttons` is whatever the display compares presses by (the buttons of the
    // press, or all those held), the same each time.
    int32 Press(bigtime_t when, BPoint screenWhere, uint32 buttons);
    // Forgets the last press: the next one is a single click.
    void Reset() { fClicks = 0; }

private:
    int32 fClicks = 0;  // 0: no press to follow
    bigtime_t fLastWhen = 0;
    BPoint fLastWhere;
    uint32 fLastButtons = 0;
};

}  // namespace kit
