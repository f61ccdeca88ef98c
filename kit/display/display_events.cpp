// The event messages' builders and the rule of multiple clicks.
#include "kit/display/display_events.h"

#include <cmath>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/display/display.h"

namespace kit {

std::unique_ptr<BMessage> make_mouse_event(uint32 what, BPoint where, BPoint screenWhere,
                                           uint32 buttons, uint32 modifiers, bigtime_t when) {
    auto event = std::make_unique<BMessage>(what);
    event->AddPoint(event_field::kWhere, where);
    event->AddPoint(event_field::kScreenWhere, screenWhere);
    event->AddInt32(event_field::kButtons, int32(buttons));
    event->AddInt32(event_field::kModifiers, int32(modifiers));
    event->AddInt64(event_field::kWhen, when);
    return event;
}

std::unique_ptr<BMessage> make_mouse_down(BPoint where, BPoint screenWhere, uint32 buttons,
                                          uint32 modifiers, bigtime_t when, int32 clicks) {
    auto event = make_mouse_event(B_MOUSE_DOWN, where, screenWhere, buttons, modifiers, when);
    event->AddInt32(event_field::kClicks, clicks);
    return event;
}

std::unique_ptr<BMessage> make_wheel_event(float deltaX, float deltaY, bigtime_t when) {
    auto event = std::make_unique<BMessage>(B_MOUSE_WHEEL_CHANGED);
    event->AddFloat(event_field::kWheelDeltaX, deltaX);
    event->AddFloat(event_field::kWheelDeltaY, deltaY);
    event->AddInt64(event_field::kWhen, when);
    return event;
}

std::unique_ptr<BMessage> make_key_event(uint32 what, const char* bytes, int32 key,
                                         uint32 modifiers, bigtime_t when) {
    if (!bytes) bytes = "";
    auto event = std::make_unique<BMessage>(what);
    event->AddInt8(event_field::kByte, int8(bytes[0]));
    event->AddInt32(event_field::kKey, key);
    event->AddInt32(event_field::kModifiers, int32(modifiers));
    event->AddString(event_field::kBytes, bytes);
    event->AddInt64(event_field::kWhen, when);
    return event;
}

std::unique_ptr<BMessage> make_activation_event(bool active, bigtime_t when) {
    auto event = std::make_unique<BMessage>(B_WINDOW_ACTIVATED);
    event->AddBool(event_field::kActive, active);
    event->AddInt64(event_field::kWhen, when);
    return event;
}

std::unique_ptr<BMessage> make_moved_event(BPoint leftTop, bigtime_t when) {
    auto event = std::make_unique<BMessage>(B_WINDOW_MOVED);
    event->AddPoint(event_field::kWhere, leftTop);
    event->AddInt64(event_field::kWhen, when);
    return event;
}

std::unique_ptr<BMessage> make_resized_event(float width, float height, bigtime_t when) {
    auto event = std::make_unique<BMessage>(B_WINDOW_RESIZED);
    event->AddFloat(event_field::kWidth, width);
    event->AddFloat(event_field::kHeight, height);
    event->AddInt64(event_field::kWhen, when);
    return event;
}

std::unique_ptr<BMessage> make_minimize_event(bool minimize, bigtime_t when) {
    auto event = std::make_unique<BMessage>(B_MINIMIZE);
    event->AddBool(event_field::kMinimize, minimize);
    event->AddInt64(event_field::kWhen, when);
    return event;
}

std::unique_ptr<BMessage> make_dock_changed_event(bool docked, std::optional<BRect> slot) {
    auto event = std::make_unique<BMessage>(kMsgTrayDockChanged);
    event->AddBool(event_field::kDocked, docked);
    if (slot) event->AddRect(event_field::kSlot, *slot);
    return event;
}

int32 ClickCounter::Press(bigtime_t when, BPoint screenWhere, uint32 buttons) {
    const bigtime_t elapsed = when - fLastWhen;
    const bool again = fClicks > 0 && elapsed >= 0 && elapsed <= kDoubleClickTime &&
                       buttons == fLastButtons &&
                       std::fabs(screenWhere.x - fLastWhere.x) <= kDoubleClickDistance &&
                       std::fabs(screenWhere.y - fLastWhere.y) <= kDoubleClickDistance;
    fClicks = again ? fClicks + 1 : 1;
    fLastWhen = when;
    fLastWhere = screenWhere;
    fLastButtons = buttons;
    return fClicks;
}

}  // namespace kit
