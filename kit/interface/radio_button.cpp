// BRadioButton: a circle with a dot; turning one on turns its siblings off.
#include "kit/interface/radio_button.h"

#include "kit/interface/window.h"

// Shows one choice of a group and keeps that group to a single lit button. A press, its moves and
// its release go in turn to the inherited tracking helpers, and a release that _EndTracking
// accepts leads to _TurnOn, as Space does. _TurnOn sets the value and then invokes the message,
// while SetValue called directly clears the siblings without calling Invoke here.
BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BRadioButton::~BRadioButton() = default;

void BRadioButton::Draw(BRect) {
    const BRect circle = _IndicatorFrame();
    SetHighColor(_FaceColor());
    FillEllipse(circle);
    SetHighColor(_FrameColor());
    StrokeEllipse(circle);
    if (Value() != B_CONTROL_OFF) {
        SetHighColor(_MarkColor());
        FillEllipse(circle.InsetByCopy(3, 3));
    }
    _DrawIndicatorLabel();
}

void BRadioButton::MouseDown(BPoint where) { (void)_BeginTracking(where); }

void BRadioButton::MouseMoved(BPoint where, uint32, const BMessage*) { _FollowTracking(where); }

void BRadioButton::MouseUp(BPoint where) {
    if (_EndTracking(where)) _TurnOn();
}

void BRadioButton::KeyDown(const char* bytes, int32 numBytes) {
    if (IsEnabled() && numBytes > 0 && bytes[0] == B_SPACE) {
        _TurnOn();
        return;
    }
    // Not BControl's: Space must never turn a radio button off.
    BView::KeyDown(bytes, numBytes);
}

void BRadioButton::GetPreferredSize(float* width, float* height) {
    _GetIndicatorPreferredSize(width, height);
}

void BRadioButton::SetValue(int32 value) {
    value = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
    if (value == B_CONTROL_ON) {
        // The group is the parent's children; a window's top views form one group too.
        const BView* parent = Parent();
        const int32 count =
            parent ? parent->CountChildren() : (Window() ? Window()->CountChildren() : 0);
        for (int32 i = 0; i < count; i++) {
            BView* sibling = parent ? parent->ChildAt(i) : Window()->ChildAt(i);
            auto* radio = dynamic_cast<BRadioButton*>(sibling);
            // The nested call passes the off value, which skips this loop, so the recursion stops
            // one level down.
            if (radio && radio != this) radio->SetValue(B_CONTROL_OFF);
        }
    }
    // Stored after the siblings are cleared, so two buttons of the group are not on together at
    // any step.
    BControl::SetValue(value);
}

void BRadioButton::_TurnOn() {
    // Returning before Invoke keeps a repeated click or Space from sending the message again.
    if (Value() == B_CONTROL_ON) return;
    SetValue(B_CONTROL_ON);
    (void)Invoke();
}
