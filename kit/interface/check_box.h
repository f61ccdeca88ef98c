// BCheckBox: a box with a label that turns on and off. A click (press and release over the
// control) or Space while it has the focus toggles the value and invokes the message, whose
// "be:value" is the new value (B_CONTROL_ON 1 or B_CONTROL_OFF 0).
#pragma once

#include "kit/interface/control.h"

class BCheckBox : public BControl {
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    // The box, the gap and the label's width; the taller of the box and the line.
    void GetPreferredSize(float* width, float* height) override;
};
