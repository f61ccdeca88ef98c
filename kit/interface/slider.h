// BSlider: a horizontal bar with a thumb that chooses an int32 value in a range.
//
// From top to bottom: the label, the bar with its thumb and hash marks, and the two limit labels
// (the minimum's at the left end, the maximum's at the right end). The thumb's position p in 0..1
// stands for the value min + p * (max - min), rounded to the nearest integer.
//
// Messages: while the thumb is dragged, each change of value sends the modification message
// (InvokeNotify with B_CONTROL_MODIFIED); releasing the pointer sends the message. An arrow key
// (left and down lower, right and up raise, by the key increment), Home and End move the value,
// then send the modification message and the message. Both carry the control's "be:value",
// "when" and "source". SetValue and SetPosition send nothing.
#pragma once

#include <memory>

#include "kit/interface/control.h"

enum hash_mark_location : int32 {
    B_HASH_MARKS_NONE = 0,
    B_HASH_MARKS_TOP = 1,
    B_HASH_MARKS_LEFT = 1,
    B_HASH_MARKS_BOTTOM = 2,
    B_HASH_MARKS_RIGHT = 2,
    B_HASH_MARKS_BOTH = 3,
};

enum thumb_style : int32 {
    // A small upright block across the bar.
    B_BLOCK_THUMB = 0,
    // A triangle under the bar, its tip on the bar.
    B_TRIANGLE_THUMB = 1,
};

class BSlider : public BControl {
public:
    // Takes ownership of `message`. The value starts at `minValue`; `maxValue` below `minValue`
    // is taken as `minValue`.
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, thumb_style thumbType = B_BLOCK_THUMB,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    ~BSlider() override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    // The bar follows the new width.
    void FrameResized(float newWidth, float newHeight) override;
    // Wide enough for the label, for both limit labels side by side and for a usable bar; tall
    // enough for the label, the bar with its thumb and marks, and the limit labels.
    void GetPreferredSize(float* width, float* height) override;

    // Clamped into the range.
    void SetValue(int32 value) override;
    // The value's place in the range, 0..1 (0 for an empty range).
    float Position() const;
    // Clamped into 0..1; the value becomes min + position * (max - min), rounded.
    void SetPosition(float position);

    void SetLimits(int32 minValue, int32 maxValue);
    void GetLimits(int32* minValue, int32* maxValue) const;

    // Null or "" shows no label at that end.
    void SetLimitLabels(const char* minLabel, const char* maxLabel);
    const char* MinLimitLabel() const { return fMinLabel.String(); }
    const char* MaxLimitLabel() const { return fMaxLabel.String(); }

    // Sent while the value changes under the pointer and on keys; owned by the slider; null for
    // none.
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage.get(); }

    void SetHashMarks(hash_mark_location where);
    hash_mark_location HashMarks() const { return fHashMarks; }
    // Marks spread evenly from one end of the bar to the other, both ends included; fewer than
    // two draw none.
    void SetHashMarkCount(int32 count);
    int32 HashMarkCount() const { return fHashMarkCount; }

    void SetStyle(thumb_style style);
    thumb_style Style() const { return fStyle; }

    // The step of one arrow key; at least 1.
    void SetKeyIncrementValue(int32 increment);
    int32 KeyIncrementValue() const { return fKeyIncrement; }

    // With `use` the bar's part left of the thumb is filled with `color` (the highlight colour
    // when null).
    void UseFillColor(bool use, const rgb_color* color = nullptr);
    bool FillColor(rgb_color* color) const;

    // The bar's rectangle in the view (the thumb's centre runs from its left to its right end).
    BRect BarFrame() const;
    // The thumb's rectangle in the view, where Draw puts it.
    BRect ThumbFrame() const;
    // The value a pointer at `where` chooses.
    int32 ValueForPoint(BPoint where) const;

private:
    struct Geometry;
    Geometry _Geometry() const;
    float _ThumbCenter(const Geometry& g) const;
    void _DrawBar(const Geometry& g);
    void _DrawHashMarks(const Geometry& g);
    void _DrawThumb(const Geometry& g);
    void _DrawLabels(const Geometry& g);
    // Moves to `value` and sends the modification message when it changed.
    void _TrackTo(int32 value);

    int32 fMin;
    int32 fMax;
    thumb_style fStyle;
    BString fMinLabel;
    BString fMaxLabel;
    std::unique_ptr<BMessage> fModificationMessage;
    hash_mark_location fHashMarks = B_HASH_MARKS_NONE;
    int32 fHashMarkCount = 0;
    int32 fKeyIncrement = 1;
    bool fUseFillColor = false;
    rgb_color fFillColor;
    // While dragging: the thumb's centre minus the pointer's x at the press, so that a thumb
    // taken off-centre does not jump.
    float fGrabOffset = 0;
};
