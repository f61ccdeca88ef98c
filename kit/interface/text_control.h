// BTextControl: a label followed by a one-line text field.
//
// The label stands left of the divider (an x in the control's coordinates), the text field, a
// BTextView child owned by the control, fills the rest of the width. This kit's text field only
// shows its text: typing does not change it. SetText changes it, and sends nothing.
#pragma once

#include "kit/interface/control.h"
#include "kit/interface/interface_defs.h"

class BTextView;

class BTextControl : public BControl {
public:
    // Takes ownership of `message` (may be null). The divider starts at the label's width
    // plus a gap in the plain font, or at 0 without a label.
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void FrameResized(float newWidth, float newHeight) override;
    // The label's width, the text's width with the field's frame, and a field's line height.
    void GetPreferredSize(float* width, float* height) override;

    void SetEnabled(bool enabled) override;

    void SetText(const char* text);
    // Never null.
    const char* Text() const;
    // The text field, a child of the control; owned by the control.
    BTextView* TextView() const { return fText; }

    // Where the label ends and the text field begins (negative values become 0).
    void SetDivider(float xCoordinate);
    float Divider() const { return fDivider; }

    void SetAlignment(alignment forLabel, alignment forText);
    void GetAlignment(alignment* forLabel, alignment* forText) const;

private:
    void _LayoutTextView();

    BTextView* fText;  // a child view: the view tree owns it
    float fDivider;
    alignment fLabelAlignment = B_ALIGN_LEFT;
    alignment fTextAlignment = B_ALIGN_LEFT;
};
