// BSlider: value and position, the geometry of label, bar, thumb, marks and limit labels, and
// the dragging and keys that send the two messages.
#include "kit/interface/slider.h"

#include <algorithm>
#include <cmath>

#include "kit/app/message.h"
#include "kit/graphics/color_utils.h"

namespace {
// The thumb's half width; the bar is inset by it and one pixel more, so that a thumb at either
// end stays inside the view.
constexpr float kThumbHalf = 6;
// With the thumb's centre on the bar's left end, column 7, the thumb covers columns 1 to 13.
constexpr float kBarInset = kThumbHalf + 1;
constexpr float kLabelGap = 3;  // below the label (its focus mark lives there)
constexpr float kMarkLength = 4;
constexpr float kLimitGap = 3;  // above the limit labels
// Counts in the preferred width only; a view made narrower gets a shorter bar.
constexpr float kMinBarPixels = 120;
}  // namespace

// Rows and columns of the parts, in view coordinates, for the current size and font.
struct BSlider::Geometry {
    BRect label;  // the label's line; invalid without a label
    BRect bar;    // the groove the thumb runs along
    float thumbTop;
    float thumbBottom;
    float topMarks;     // first row of the marks above the bar
    float bottomMarks;  // first row of the marks below it
    float limitTop;     // first row of the limit labels
};

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, thumb_style thumbType, uint32 resizingMode,
                 uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fMin(minValue),
      fMax(std::max(minValue, maxValue)),
      fStyle(thumbType),
      fFillColor(ui_color(B_CONTROL_HIGHLIGHT_COLOR)) {
    // The starting value must lie in the range, and fMin does even when the range is empty.
    SetValueNoUpdate(fMin);
}

BSlider::~BSlider() = default;

// --- Value

void BSlider::SetValue(int32 value) { BControl::SetValue(std::clamp(value, fMin, fMax)); }

float BSlider::Position() const {
    // An empty range would divide zero by zero below.
    if (fMax == fMin) return 0;
    // The subtraction is done in double because the span can exceed int32: from -2000000000 to
    // 2000000000 it is 4000000000.
    return float((double(Value()) - double(fMin)) / (double(fMax) - double(fMin)));
}

void BSlider::SetPosition(float position) {
    const double p = std::clamp(double(position), 0.0, 1.0);
    // In a range of 10 to 20, position 0.26 gives 2.6, rounded to 3, so the value becomes 13.
    SetValue(fMin + int32(std::lround(p * (double(fMax) - double(fMin)))));
}

void BSlider::SetLimits(int32 minValue, int32 maxValue) {
    fMin = minValue;
    fMax = std::max(minValue, maxValue);
    // Brings the old value into the new range: 50 becomes 10 when the limits change to 0 and 10.
    SetValue(Value());
    // The thumb's place depends on the limits too, so it can move even when the value stays the
    // same.
    Invalidate();
}

void BSlider::GetLimits(int32* minValue, int32* maxValue) const {
    if (minValue) *minValue = fMin;
    if (maxValue) *maxValue = fMax;
}

// --- Settings

void BSlider::SetLimitLabels(const char* minLabel, const char* maxLabel) {
    fMinLabel.SetTo(minLabel);
    fMaxLabel.SetTo(maxLabel);
    Invalidate();
}

// The previous message is deleted here, so a pointer obtained earlier from ModificationMessage
// must not be used afterwards.
void BSlider::SetModificationMessage(BMessage* message) { fModificationMessage.reset(message); }

void BSlider::SetHashMarks(hash_mark_location where) {
    fHashMarks = where;
    Invalidate();
}

void BSlider::SetHashMarkCount(int32 count) {
    fHashMarkCount = std::max(count, int32(0));
    Invalidate();
}

void BSlider::SetStyle(thumb_style style) {
    fStyle = style;
    Invalidate();
}

// A step of zero or less would make the arrow keys do nothing or run backwards.
void BSlider::SetKeyIncrementValue(int32 increment) { fKeyIncrement = std::max(increment, 1); }

void BSlider::UseFillColor(bool use, const rgb_color* color) {
    fUseFillColor = use;
    if (color) fFillColor = *color;
    Invalidate();
}

bool BSlider::FillColor(rgb_color* color) const {
    // The caller's colour is written only while filling is on; otherwise it keeps what it held.
    if (color && fUseFillColor) *color = fFillColor;
    return fUseFillColor;
}

// --- Geometry

BSlider::Geometry BSlider::_Geometry() const {
    const float textHeight = kit::TextLineHeight(this);
    const BRect bounds = Bounds();
    Geometry g;
    // y is the next free row, moved down past each part that is present. With a text height of 16,
    // a label, a block thumb and no marks, the label takes rows 0 to 15, the thumb 19 to 33 and
    // the bar 24 to 28, and the limit labels start at row 37.
    float y = 0;
    if (Label()[0]) {
        g.label = BRect(0, 0, bounds.right, textHeight - 1);
        y = textHeight + kLabelGap;
    } else {
        g.label = BRect(0, 0, -1, -1);
    }
    g.topMarks = y;
    // The marks' four rows and one blank row below them.
    if (fHashMarks & B_HASH_MARKS_TOP) y += kMarkLength + 1;
    // The block stands across the bar; the triangle hangs below it with its tip on the bar.
    float barTop = y;
    if (fStyle == B_BLOCK_THUMB) {
        g.thumbTop = y;
        // The block has 15 rows and the bar 5, so five rows of the block stand out on either side.
        barTop = y + 5;
        g.bar = BRect(kBarInset, barTop, bounds.right - kBarInset, barTop + 4);
        g.thumbBottom = y + 14;
    } else {
        g.bar = BRect(kBarInset, barTop, bounds.right - kBarInset, barTop + 5);
        // The tip lies inside the six-row bar, and the triangle's base ends up seven rows below
        // the bar's last row.
        g.thumbTop = barTop + 3;
        g.thumbBottom = barTop + 12;
    }
    // Leaves one blank row between the bar and the marks.
    g.bottomMarks = g.bar.bottom + 2;
    // The limit labels must clear whichever reaches lower, thumb or marks. With the present sizes
    // the marks do not pass the thumb: both end at y + 14 for the block, and for the triangle the
    // marks end at y + 10 and the thumb at y + 12.
    float bandBottom = g.thumbBottom;
    if (fHashMarks & B_HASH_MARKS_BOTTOM)
        bandBottom = std::max(bandBottom, g.bottomMarks + kMarkLength - 1);
    g.limitTop = bandBottom + 1 + kLimitGap;
    return g;
}

BRect BSlider::BarFrame() const { return _Geometry().bar; }

float BSlider::_ThumbCenter(const Geometry& g) const {
    // Snapped to a whole pixel so that the thumb's edges stay sharp. For a bar from 7 to 127,
    // position 0.33 gives 46.6 and the centre lands on 47. The hash marks round the same way, so a
    // thumb at a mark's position lines up with it.
    return std::floor(g.bar.left + Position() * g.bar.Width() + 0.5f);
}

BRect BSlider::ThumbFrame() const {
    const Geometry g = _Geometry();
    const float center = _ThumbCenter(g);
    return BRect(center - kThumbHalf, g.thumbTop, center + kThumbHalf, g.thumbBottom);
}

int32 BSlider::ValueForPoint(BPoint where) const {
    const BRect bar = BarFrame();
    // In a very narrow view the two insets use up the bar, and the division below needs a positive
    // width.
    if (bar.Width() <= 0) return fMin;
    // Points beyond either end choose that end's value, so a drag may leave the bar. For a bar
    // from 7 to 127 and a range of 0 to 10, x = 43 gives 0.3 and so the value 3.
    const double p = std::clamp(double(where.x - bar.left) / double(bar.Width()), 0.0, 1.0);
    return fMin + int32(std::lround(p * (double(fMax) - double(fMin))));
}

void BSlider::GetPreferredSize(float* width, float* height) {
    const float label = std::ceil(StringWidth(Label()));
    const float limits = std::ceil(StringWidth(MinLimitLabel())) +
                         std::ceil(StringWidth(MaxLimitLabel())) + 2 * kBarInset;
    const float pixelsAcross = std::max({label + 2, limits, kMinBarPixels + 2 * kBarInset});
    // Only the horizontal extents come from the current bounds. The rows used here depend on the
    // font, style, label and marks, so the preferred height does not change with the view's size.
    const Geometry g = _Geometry();
    // Undoes the last step of _Geometry to get the last row of the thumb and marks, where the view
    // can end when there are no limit labels.
    float bottom = g.limitTop - kLimitGap - 1;
    if (fMinLabel.Length() > 0 || fMaxLabel.Length() > 0)
        bottom = g.limitTop + kit::TextLineHeight(this) - 1;
    // Pixels less one: a view of width w covers w + 1 pixels. Down: rows 0 to bottom, and one
    // spare row.
    if (width) *width = pixelsAcross - 1;
    if (height) *height = bottom + 1;
}

// --- Drawing

void BSlider::Draw(BRect) {
    // One geometry serves all the parts, so they agree within a drawing pass. The thumb comes last
    // because it covers the bar and may cover marks.
    const Geometry g = _Geometry();
    _DrawLabels(g);
    _DrawBar(g);
    _DrawHashMarks(g);
    _DrawThumb(g);
}

void BSlider::_DrawLabels(const Geometry& g) {
    if (g.label.IsValid()) {
        _DrawText(Label(), 0, g.label.top);
        // At least one pixel, so that the focus mark's rectangle stays valid for a label that
        // measures zero.
        const float width = std::max(std::ceil(StringWidth(Label())), 1.0f);
        _DrawFocusMark(BRect(0, g.label.top, width - 1, g.label.bottom));
    }
    if (fMinLabel.Length() > 0) _DrawText(MinLimitLabel(), 0, g.limitTop);
    if (fMaxLabel.Length() > 0) {
        const float width = std::ceil(StringWidth(MaxLimitLabel()));
        // The right edge is inclusive, hence the added pixel: in a view whose right is 99, a label
        // 30 pixels wide starts at 70 and ends at 99.
        _DrawText(MaxLimitLabel(), Bounds().right + 1 - width, g.limitTop);
    }
}

void BSlider::_DrawBar(const Geometry& g) {
    const rgb_color base = _BaseColor();
    const BRect bar = g.bar;
    SetHighColor(tint_color(base, IsEnabled() ? B_DARKEN_1_TINT : B_LIGHTEN_1_TINT));
    FillRect(bar);
    if (fUseFillColor && IsEnabled()) {
        SetHighColor(fFillColor);
        // The fill goes down before the edge lines, which would otherwise be painted over on the
        // left and along the top and bottom.
        FillRect(BRect(bar.left, bar.top, _ThumbCenter(g), bar.bottom));
    }
    // Sunken: dark above and left, light below and right.
    SetHighColor(tint_color(base, IsEnabled() ? B_DARKEN_3_TINT : B_DARKEN_1_TINT));
    StrokeLine(BPoint(bar.left, bar.bottom), BPoint(bar.left, bar.top));
    StrokeLine(BPoint(bar.left, bar.top), BPoint(bar.right, bar.top));
    SetHighColor(tint_color(base, B_LIGHTEN_MAX_TINT));
    // The light lines start one pixel in, leaving the bottom left and top right corners dark.
    StrokeLine(BPoint(bar.left + 1, bar.bottom), BPoint(bar.right, bar.bottom));
    StrokeLine(BPoint(bar.right, bar.bottom), BPoint(bar.right, bar.top + 1));
}

void BSlider::_DrawHashMarks(const Geometry& g) {
    // Besides having nothing to show, a count of one would make the step below divide by zero.
    if (fHashMarks == B_HASH_MARKS_NONE || fHashMarkCount < 2) return;
    SetHighColor(tint_color(_BaseColor(), IsEnabled() ? B_DARKEN_3_TINT : B_DARKEN_1_TINT));
    // Five marks on a bar of width 120 have four gaps, so they stand 30 apart with one on each
    // end.
    const float step = g.bar.Width() / float(fHashMarkCount - 1);
    for (int32 i = 0; i < fHashMarkCount; i++) {
        const float x = std::floor(g.bar.left + step * float(i) + 0.5f);
        if (fHashMarks & B_HASH_MARKS_TOP)
            StrokeLine(BPoint(x, g.topMarks), BPoint(x, g.topMarks + kMarkLength - 1));
        if (fHashMarks & B_HASH_MARKS_BOTTOM)
            StrokeLine(BPoint(x, g.bottomMarks), BPoint(x, g.bottomMarks + kMarkLength - 1));
    }
}

void BSlider::_DrawThumb(const Geometry& g) {
    const float center = _ThumbCenter(g);
    const rgb_color base = _BaseColor();
    const rgb_color face = IsEnabled() ? (IsTracking() ? tint_color(base, B_LIGHTEN_1_TINT)
                                                       : ui_color(B_CONTROL_BACKGROUND_COLOR))
                                       : tint_color(base, B_LIGHTEN_1_TINT);
    // Without a label the focus mark has nowhere else to go: the thumb's outline shows it.
    const bool focusOnThumb = IsFocus() && IsEnabled() && !g.label.IsValid();
    const rgb_color outline = focusOnThumb ? ui_color(B_KEYBOARD_NAVIGATION_COLOR) : _FrameColor();
    if (fStyle == B_BLOCK_THUMB) {
        const BRect block(center - kThumbHalf + 1, g.thumbTop, center + kThumbHalf - 1,
                          g.thumbBottom);
        SetHighColor(face);
        FillRect(block);
        SetHighColor(outline);
        StrokeRect(block);
        StrokeLine(BPoint(center, block.top + 3), BPoint(center, block.bottom - 3));
    } else {
        const BPoint tip(center, g.thumbTop);
        const BPoint left(center - kThumbHalf, g.thumbBottom);
        const BPoint right(center + kThumbHalf, g.thumbBottom);
        SetHighColor(face);
        FillTriangle(tip, left, right);
        SetHighColor(outline);
        StrokeTriangle(tip, left, right);
    }
}

// --- Input

void BSlider::MouseDown(BPoint where) {
    if (!IsEnabled()) return;
    SetTracking(true);
    (void)SetMouseEventMask(B_POINTER_EVENTS);
    const BRect thumb = ThumbFrame();
    // Pressing at x = 47 on a thumb centred at 50 gives an offset of 3, so the position used is
    // still 50. A press elsewhere gets 0 and brings the thumb's centre to the pointer.
    fGrabOffset = thumb.Contains(where) ? (thumb.left + kThumbHalf) - where.x : 0;
    _TrackTo(ValueForPoint(BPoint(where.x + fGrabOffset, where.y)));
    // _TrackTo does nothing when the value is unchanged, but the thumb's face has to change for
    // tracking either way.
    Invalidate();
}

void BSlider::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (IsTracking()) _TrackTo(ValueForPoint(BPoint(where.x + fGrabOffset, where.y)));
}

void BSlider::MouseUp(BPoint where) {
    // A release without a press taken here, such as one on a disabled slider, must not send the
    // message.
    if (!IsTracking()) return;
    // Takes in the release point before the drag ends, since the pointer may have moved after the
    // last move event.
    _TrackTo(ValueForPoint(BPoint(where.x + fGrabOffset, where.y)));
    SetTracking(false);
    // Restores the untracked face. The message that follows is sent even when the drag ended on
    // the value it started from.
    Invalidate();
    (void)Invoke();
}

void BSlider::KeyDown(const char* bytes, int32 numBytes) {
    if (!IsEnabled() || numBytes <= 0) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    // Wider than the stored value, so that a step past the int32 limits is clamped below instead
    // of overflowing: 2147483647 plus 1 is still representable here.
    int64 value = Value();
    switch (bytes[0]) {
        case B_LEFT_ARROW:
        case B_DOWN_ARROW:
            value = value - fKeyIncrement;
            break;
        case B_RIGHT_ARROW:
        case B_UP_ARROW:
            value = value + fKeyIncrement;
            break;
        case B_HOME:
            value = fMin;
            break;
        case B_END:
            value = fMax;
            break;
        default:
            // Not BControl's toggle: Space means nothing to a slider.
            BView::KeyDown(bytes, numBytes);
            return;
    }
    value = std::clamp(value, int64(fMin), int64(fMax));
    // A key pressed at the end of the range, or Home when already there, sends neither message.
    if (value == Value()) return;
    SetValue(int32(value));
    if (fModificationMessage) (void)InvokeNotify(fModificationMessage.get(), B_CONTROL_MODIFIED);
    (void)Invoke();
}

// Bar, thumb, marks and the right limit label are all placed from the bounds, so a new width moves
// them and the whole view must be redrawn.
void BSlider::FrameResized(float, float) { Invalidate(); }

void BSlider::_TrackTo(int32 value) {
    value = std::clamp(value, fMin, fMax);
    // Many pointer moves fall on the same value; stopping here gives one modification message per
    // change.
    if (value == Value()) return;
    // Stored before the notification, so code that reads the slider in response finds the new
    // value.
    SetValue(value);
    if (fModificationMessage) (void)InvokeNotify(fModificationMessage.get(), B_CONTROL_MODIFIED);
}
