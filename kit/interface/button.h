// BButton: a push button that invokes its message when it is clicked (pressed and released over
// it), when Space is pressed while it has the focus, and, as its window's default button, when
// Enter is pressed in the window.
//
// Its value is B_CONTROL_ON while it is held down and B_CONTROL_OFF otherwise, so "be:value" of
// the invoked message is 1 for a click and for a key.
#pragma once

#include "kit/interface/control.h"

class BButton : public BControl {
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    // Space and Enter press the button.
    void KeyDown(const char* bytes, int32 numBytes) override;
    // The label's width and line height, with the frame's padding (a little more for a default
    // button, whose frame is thicker).
    void GetPreferredSize(float* width, float* height) override;

    // Makes this button its window's default button (or stops it being one). Before the button
    // is attached the choice is remembered and takes effect when it joins a window.
    virtual void MakeDefault(bool isDefault);
    bool IsDefault() const { return fDefault; }

    // Sends the message with value B_CONTROL_ON, then the value returns to B_CONTROL_OFF.
    status_t Invoke(BMessage* message = nullptr) override;

private:
    bool fDefault = false;
};
