// BControl: the base of the standard controls: a view with a label, an int32 value, an enabled
// state, and a message that Invoke sends to a target (BInvoker).
//
// The target defaults to the control's window: a control attached without a target addresses
// the window (its MessageReceived). Invoke sends a copy of the message with three fields added:
// int32 "be:value" (the value at the time of the call), int64 "when" (system_time()) and the
// pointer "source" (the control).
//
// Looks: a control takes its parent's view colour when it is attached, unless a colour was set
// before; text is drawn in the control text colour, greyed while disabled; the focus view shows
// a line in the keyboard navigation colour. Subclasses draw in Draw and measure themselves in
// GetPreferredSize from their font's metrics, so a layout gives them room for their whole label.
//
// Input: a disabled control ignores the pointer and keys, and loses B_NAVIGABLE (so Tab passes
// over it) until it is enabled again.
#pragma once

#include "kit/app/invoker.h"
#include "kit/interface/interface_defs.h"
#include "kit/interface/view.h"
#include "kit/support/string.h"

// Values of two-state controls.
enum : int32 {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker {
public:
    // Takes ownership of `message` (may be null). `label` may be null.
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    // Sets the target to the window when none was set; takes the parent's colours.
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    // Redraws so that the focus mark follows the focus.
    void MakeFocus(bool focus = true) override;
    // Space toggles the value and invokes (the two-state default; subclasses refine it).
    void KeyDown(const char* bytes, int32 numBytes) override;

    virtual void SetLabel(const char* label);
    // Never null; "" without a label.
    const char* Label() const { return fLabel.String(); }

    // Stores the value and redraws when it changed. Sends nothing.
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }

    // Redraws when it changed. Disabling gives up the focus.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // Sends a copy of `message` (or of the control's message) with "be:value", "when" and
    // "source" added. B_BAD_VALUE without a message, else as BInvoker::Invoke.
    status_t Invoke(BMessage* message = nullptr) override;

    // Default: the label's width and the font's line height.
    void GetPreferredSize(float* width, float* height) override;

protected:
    // Stores the value without redrawing (for a subclass that redraws by itself).
    void SetValueNoUpdate(int32 value) { fValue = value; }
    // True between a press on the control and its release (pointer tracking).
    bool IsTracking() const { return fTracking; }
    void SetTracking(bool tracking) { fTracking = tracking; }

    // Press-and-release tracking for the controls that act on a click. _BeginTracking (from
    // MouseDown) starts following the pointer until it is released, false when the control is
    // disabled; _FollowTracking (from MouseMoved) keeps IsPressedInside() current and redraws
    // when it changes; _EndTracking (from MouseUp) stops and answers whether the pointer was
    // released over the control, the one case where a click counts.
    bool _BeginTracking(BPoint where);
    void _FollowTracking(BPoint where);
    bool _EndTracking(BPoint where);
    bool IsPressedInside() const { return fTracking && fPressedInside; }

    // Drawing helpers shared by the controls.
    // The label colour: the control text colour, a grey while disabled.
    rgb_color _TextColor() const;
    // The colour controls' faces and borders are built from, by tint.
    rgb_color _BaseColor() const;
    // Line metrics of the view's font, rounded up to whole pixels.
    float _TextHeight() const;
    float _Ascent() const;
    // Draws `text` with its top-left at (x, top) in the label colour.
    void _DrawText(const char* text, float x, float top);
    // While the control has the focus: a line under `textRect` in the navigation colour.
    void _DrawFocusMark(BRect textRect);

    // The controls drawn as a small indicator (a box, a circle) followed by their label: the
    // indicator at the left, the label after a gap, both centred on the view's height, with a
    // row below the label for the focus mark.
    BRect _IndicatorFrame() const;
    // The label's rectangle (its line's height, its text's width).
    BRect _IndicatorLabelFrame() const;
    void _GetIndicatorPreferredSize(float* width, float* height) const;
    // Draws the label and, with the focus, its focus mark.
    void _DrawIndicatorLabel();
    // Colours of the controls' parts in their current state (enabled or not, pressed or not).
    rgb_color _FrameColor() const;
    rgb_color _FaceColor() const;
    rgb_color _MarkColor() const;

private:
    BString fLabel;
    int32 fValue = 0;
    bool fEnabled = true;
    bool fTracking = false;
    bool fPressedInside = false;
    // B_NAVIGABLE as it was before disabling, restored by enabling.
    bool fWasNavigable = false;
};

namespace kit {
// Gives `view` its parent's view colour (the panel colour for a top view) as view and low
// colour, when its view colour is still B_TRANSPARENT_COLOR, the mark of "not chosen" that the
// controls and string views start with.
void AdoptParentColors(BView* view);
// The view font's ascent, and its line height (ascent + descent), in whole pixels.
float TextAscent(const BView* view);
float TextLineHeight(const BView* view);
// The top-left corner at which `text`, in the view's font, sits inside `area`: across as
// `align` says, centred down (whole pixels).
BPoint TextPlacement(const BView* view, const char* text, BRect area, alignment align);
}  // namespace kit
