// The event messages' builders and the rule of multiple clicks.
#include "kit/display/display_events.h"

#include <cmath>
#include <initializer_list>
#include <type_traits>
#include <variant>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display.h"

namespace kit {

namespace {

// One field of an event: its name and a value of one of the types the events carry.
struct Field {
    const char* name;
    // The string alternative only borrows its pointer, so a Field must not outlive the text it
    // names. The builders below create and consume their fields within one call.
    std::variant<bool, int8, int32, float, BPoint, BRect, const char*> value;
};

void add_field(BMessage& event, const Field& field) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // The branch is picked at compile time from the exact type held, so each field is
            // stored under the type its readers ask for. A type added to the variant needs its own
            // branch here, because whatever is left over goes to AddString.
            if constexpr (std::is_same_v<T, bool>)
                event.AddBool(field.name, value);
            else if constexpr (std::is_same_v<T, int8>)
                event.AddInt8(field.name, value);
            else if constexpr (std::is_same_v<T, int32>)
                event.AddInt32(field.name, value);
            else if constexpr (std::is_same_v<T, float>)
                event.AddFloat(field.name, value);
            else if constexpr (std::is_same_v<T, BPoint>)
                event.AddPoint(field.name, value);
            else if constexpr (std::is_same_v<T, BRect>)
                event.AddRect(field.name, value);
            else
                event.AddString(field.name, value);
        },
        field.value);
}

// A message `what` with `fields`, in their order, then the time of the event.
std::unique_ptr<BMessage> timed_event(uint32 what, bigtime_t when,
                                      std::initializer_list<Field> fields) {
    auto event = std::make_unique<BMessage>(what);
    for (const Field& field : fields) add_field(*event, field);
    // The time is added here and not as a Field, since the variant has no 64-bit alternative.
    event->AddInt64(event_field::kWhen, when);
    return event;
}

}  // namespace

std::unique_ptr<BMessage> make_mouse_event(uint32 what, BPoint where, BPoint screenWhere,
                                           uint32 buttons, uint32 modifiers, bigtime_t when) {
    // Field has no unsigned alternative, so both masks are cast to int32, which keeps their bits.
    return timed_event(what, when,
                       {{event_field::kWhere, where},
                        {event_field::kScreenWhere, screenWhere},
                        {event_field::kButtons, int32(buttons)},
                        {event_field::kModifiers, int32(modifiers)}});
}

void add_device_where(BMessage* event, BPoint deviceWhere, const DeviceScale& scale) {
    // A null event is tolerated and left alone.
    if (event && scale.pixels != 1) event->AddPoint(event_field::kDeviceWhere, deviceWhere);
}

BPoint device_where_of(const BMessage& event, const DeviceScale& scale) {
    BPoint device;
    // The event's own field wins because it is exact; the fallback below cannot tell apart the
    // device pixels within one logical pixel.
    if (event.FindPoint(event_field::kDeviceWhere, &device) == B_OK) return device;
    BPoint screen = event.GetPoint(event_field::kScreenWhere, BPoint());
    float pixels = float(scale.pixels);
    // Rounds to the nearest whole logical pixel, halves upward, before scaling: at 2 device pixels
    // a logical pixel, x = 10.6 becomes 11, then 22.
    return BPoint(std::floor(screen.x + 0.5f) * pixels, std::floor(screen.y + 0.5f) * pixels);
}

std::unique_ptr<BMessage> make_mouse_down(BPoint where, BPoint screenWhere, uint32 buttons,
                                          uint32 modifiers, bigtime_t when, int32 clicks) {
    auto event = make_mouse_event(B_MOUSE_DOWN, where, screenWhere, buttons, modifiers, when);
    event->AddInt32(event_field::kClicks, clicks);
    return event;
}

std::unique_ptr<BMessage> make_wheel_event(float deltaX, float deltaY, bigtime_t when) {
    return timed_event(B_MOUSE_WHEEL_CHANGED, when,
                       {{event_field::kWheelDeltaX, deltaX}, {event_field::kWheelDeltaY, deltaY}});
}

std::unique_ptr<BMessage> make_key_event(uint32 what, const char* bytes, int32 key,
                                         uint32 modifiers, bigtime_t when) {
    // Must come before bytes[0] is read below; an empty text then yields its terminator, so the
    // byte field is 0.
    if (!bytes) bytes = "";
    // The first byte is stored signed: for a two-byte character starting with 0xC3 it is -61.
    return timed_event(what, when,
                       {{event_field::kByte, int8(bytes[0])},
                        {event_field::kKey, key},
                        {event_field::kModifiers, int32(modifiers)},
                        {event_field::kBytes, bytes}});
}

std::unique_ptr<BMessage> make_activation_event(bool active, bigtime_t when) {
    return timed_event(B_WINDOW_ACTIVATED, when, {{event_field::kActive, active}});
}

// This reuses the field name of the mouse events, but here the point is in screen coordinates, not
// the window's.
std::unique_ptr<BMessage> make_moved_event(BPoint leftTop, bigtime_t when) {
    return timed_event(B_WINDOW_MOVED, when, {{event_field::kWhere, leftTop}});
}

std::unique_ptr<BMessage> make_resized_event(float width, float height, bigtime_t when) {
    return timed_event(B_WINDOW_RESIZED, when,
                       {{event_field::kWidth, width}, {event_field::kHeight, height}});
}

std::unique_ptr<BMessage> make_minimize_event(bool minimize, bigtime_t when) {
    return timed_event(B_MINIMIZE, when, {{event_field::kMinimize, minimize}});
}

std::unique_ptr<BMessage> make_close_request() {
    // Built without timed_event, so this message has no time field.
    auto event = std::make_unique<BMessage>(B_QUIT_REQUESTED);
    event->AddBool(event_field::kCloseRequest, true);
    return event;
}

// The tray gives no time for its changes, and nothing reads one.
std::unique_ptr<BMessage> make_dock_changed_event(bool docked, std::optional<BRect> slot) {
    auto event = std::make_unique<BMessage>(kMsgTrayDockChanged);
    event->AddBool(event_field::kDocked, docked);
    // Without a slot the field is left out altogether, so a reader must handle its absence.
    if (slot) event->AddRect(event_field::kSlot, *slot);
    return event;
}

int32 ClickCounter::Press(bigtime_t when, BPoint screenWhere, uint32 buttons) {
    const bigtime_t elapsed = when - fLastWhen;
    // The count test keeps a first press, or one after Reset, from matching leftover values. Both
    // limits are inclusive: presses at 0, 400000 and 900000 in one place count 1, 2, 3, and one at
    // 1400001 starts again at 1.
    const bool again = fClicks > 0 && elapsed >= 0 && elapsed <= kDoubleClickTime &&
                       buttons == fLastButtons &&
                       std::fabs(screenWhere.x - fLastWhere.x) <= kDoubleClickDistance &&
                       std::fabs(screenWhere.y - fLastWhere.y) <= kDoubleClickDistance;
    fClicks = again ? fClicks + 1 : 1;
    // Recorded for every press, even one that starts again, so time and distance are measured from
    // the latest press and not from the first of the series.
    fLastWhen = when;
    fLastWhere = screenWhere;
    fLastButtons = buttons;
    return fClicks;
}

}  // namespace kit
