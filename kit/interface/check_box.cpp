// BCheckBox: a square with a tick, toggled by a click or Space.
#include "kit/interface/check_box.h"

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags) {}

BCheckBox::~BCheckBox() = default;

void BCheckBox::Draw(BRect) {
    const BRect box = _IndicatorFrame();
    SetHighColor(_FaceColor());
    FillRect(box.InsetByCopy(1, 1));
    SetHighColor(_FrameColor());
    StrokeRect(box);
    if (Value() != B_CONTROL_OFF) {
        // A tick drawn two pixels wide, from the left middle down and up to the top right.
        const float x = box.left;
        const float y = box.top;
        SetHighColor(_MarkColor());
        SetPenSize(2);
        StrokeLine(BPoint(x + 3, y + 6), BPoint(x + 5, y + 9));
        StrokeLine(BPoint(x + 5, y + 9), BPoint(x + 9, y + 3));
        SetPenSize(1);
    }
    _DrawIndicatorLabel();
}

void BCheckBox::MouseDown(BPoint where) { (void)_BeginTracking(where); }

void BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*) { _FollowTracking(where); }

void BCheckBox::MouseUp(BPoint where) {
    if (!_EndTracking(where)) return;
    SetValue(Value() ? B_CONTROL_OFF : B_CONTROL_ON);
    (void)Invoke();
}

void BCheckBox::GetPreferredSize(float* width, float* height) {
    _GetIndicatorPreferredSize(width, height);
}
