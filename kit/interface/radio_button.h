// BRadioButton: one choice of a group. The radio buttons that share a parent view form the
// group: turning one on (SetValue(B_CONTROL_ON), a click, or Space while it has the focus) turns
// every other radio button under the same parent off. A click or Space that turns a button on
// invokes its message ("be:value" 1); on a button that is already on they do nothing.
#pragma once

#include "kit/interface/control.h"

class BRadioButton : public BControl {
public:
    BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BRadioButton() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    // The circle, the gap and the label's width; the taller of the circle and the line.
    void GetPreferredSize(float* width, float* height) override;

    // Turning the button on turns its siblings off. Only 0 and 1 are stored (non-zero is 1).
    void SetValue(int32 value) override;

private:
    void _TurnOn();
};
