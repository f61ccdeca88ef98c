// BControl: value, label, enabled state, the invoked message's fields, and the drawing and
// tracking helpers that the standard controls share.
#include "kit/interface/control.h"

#include <algorithm>
#include <cmath>

#include "kit/app/message.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/window.h"

namespace kit {

// A view that already has a colour is left alone, so one adopted earlier also stays when the view
// is attached again. If the parent is itself transparent, the view remains transparent and
// _BaseColor supplies the panel colour.
void AdoptParentColors(BView* view) {
    if (view->ViewColor() != B_TRANSPARENT_COLOR) return;
    const rgb_color color =
        view->Parent() ? view->Parent()->ViewColor() : ui_color(B_PANEL_BACKGROUND_COLOR);
    view->SetViewColor(color);
    view->SetLowColor(color);
}

float TextAscent(const BView* view) {
    font_height metrics;
    view->GetFontHeight(&metrics);
    return std::ceil(metrics.ascent);
}

float TextLineHeight(const BView* view) {
    font_height metrics;
    view->GetFontHeight(&metrics);
    // The sum is rounded once: 9.3 + 2.4 gives 12, where rounding each part would give 13.
    return std::ceil(metrics.ascent + metrics.descent);
}

// The + 1 turns an edge difference into a pixel count. Text 21 pixels wide in an area from 0 to 59
// has 60 pixels to sit in: centred it starts at floor(19.5) = 19, right-aligned at 39, ending on
// column 59.
BPoint TextPlacement(const BView* view, const char* text, BRect area, alignment align) {
    const float width = std::ceil(view->StringWidth(text));
    float left = area.left;
    if (align == B_ALIGN_RIGHT)
        left = area.right + 1 - width;
    else if (align == B_ALIGN_CENTER)
        left = std::floor(area.left + (area.Width() + 1 - width) / 2);
    const float top = std::floor(area.top + (area.Height() + 1 - TextLineHeight(view)) / 2);
    return BPoint(left, top);
}

}  // namespace kit

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr), fLabel(label) {
    // Not chosen yet: AttachedToWindow takes the parent's colour unless a caller sets one.
    SetViewColor(B_TRANSPARENT_COLOR);
    SetHighColor(ui_color(B_CONTROL_TEXT_COLOR));
}

BControl::~BControl() = default;

void BControl::AttachedToWindow() {
    kit::AdoptParentColors(this);
    // A target chosen before attaching is kept.
    if (!HasTarget()) (void)SetTarget(Window());
    BView::AttachedToWindow();
}

void BControl::DetachedFromWindow() {
    // Forgets a press in progress, so a release arriving later makes _EndTracking answer false.
    fTracking = false;
    fPressedInside = false;
    BView::DetachedFromWindow();
}

void BControl::MakeFocus(bool focus) {
    // The window moves the focus before it tells the view that lost it, so this view cannot
    // tell a change from a repeat: it redraws either way.
    BView::MakeFocus(focus);
    Invalidate();
}

void BControl::KeyDown(const char* bytes, int32 numBytes) {
    if (fEnabled && numBytes > 0 && bytes[0] == B_SPACE) {
        // The value changes before Invoke, which reads it for "be:value"; the message thus carries
        // the new state.
        SetValue(fValue ? B_CONTROL_OFF : B_CONTROL_ON);
        (void)Invoke();
        return;
    }
    BView::KeyDown(bytes, numBytes);
}

void BControl::SetLabel(const char* label) {
    // A null label compares as "", so clearing an already empty label does not redraw.
    if (fLabel == (label ? label : "")) return;
    fLabel.SetTo(label);
    Invalidate();
}

void BControl::SetValue(int32 value) {
    if (value == fValue) return;
    fValue = value;
    Invalidate();
}

void BControl::SetEnabled(bool enabled) {
    if (enabled == fEnabled) return;
    fEnabled = enabled;
    // A disabled control is passed over by Tab and gives up the focus it had.
    if (!enabled) {
        // Remembered so that enabling gives the flag back only to a control that had it. The
        // enabling branch can't run before this, since fEnabled starts true.
        fWasNavigable = (Flags() & B_NAVIGABLE) != 0;
        if (fWasNavigable) SetFlags(Flags() & ~B_NAVIGABLE);
        if (IsFocus()) MakeFocus(false);
        // Ends the press, so its release is no click even if the control is enabled again before
        // it comes.
        fTracking = false;
        fPressedInside = false;
    } else if (fWasNavigable) {
        SetFlags(Flags() | B_NAVIGABLE);
    }
    Invalidate();
}

namespace {

// Replaces whatever a reused message already carried under `name`.
void put_int32(BMessage& message, const char* name, int32 value) {
    // AddInt32 appends to values already stored under the name, so the old ones must go first.
    message.RemoveName(name);
    (void)message.AddInt32(name, value);
}

}  // namespace

// The value is stamped into a copy and read at this moment, so callers set it beforehand:
// BCheckBox toggles first, and BButton switches it on around this call. If the copy can't be made,
// its status is returned and nothing is sent.
status_t BControl::Invoke(BMessage* message) {
    BMessage copy;
    if (status_t status = _StampedCopy(message, this, &copy); status != B_OK) return status;
    put_int32(copy, "be:value", fValue);
    return _Send(&copy);
}

void BControl::GetPreferredSize(float* width, float* height) {
    if (width) *width = std::ceil(StringWidth(Label()));
    if (height) *height = _TextHeight();
}

// --- Tracking

bool BControl::_BeginTracking(BPoint where) {
    // Returning before fTracking is set makes the following _FollowTracking and _EndTracking calls
    // do nothing.
    if (!fEnabled) return false;
    fTracking = true;
    fPressedInside = Bounds().Contains(where);
    (void)SetMouseEventMask(B_POINTER_EVENTS);
    Invalidate();
    return true;
}

void BControl::_FollowTracking(BPoint where) {
    if (!fTracking) return;
    const bool inside = Bounds().Contains(where);
    // Redraws only when the pointer crosses the control's edge, not on each move.
    if (inside == fPressedInside) return;
    fPressedInside = inside;
    Invalidate();
}

bool BControl::_EndTracking(BPoint where) {
    if (!fTracking) return false;
    // Cleared before the answer, so IsPressedInside() is already false when the caller acts on the
    // click. The result depends on the release point, not on the last move seen.
    fTracking = false;
    fPressedInside = false;
    Invalidate();
    return fEnabled && Bounds().Contains(where);
}

// --- Drawing helpers

rgb_color BControl::_BaseColor() const {
    const rgb_color view = ViewColor();
    // Tints need a real colour to start from, so the transparent marker is replaced by the panel
    // colour.
    return view == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR) : view;
}

rgb_color BControl::_TextColor() const {
    if (fEnabled) return ui_color(B_CONTROL_TEXT_COLOR);
    return tint_color(_BaseColor(), B_DISABLED_LABEL_TINT);
}

float BControl::_TextHeight() const { return kit::TextLineHeight(this); }

float BControl::_Ascent() const { return kit::TextAscent(this); }

void BControl::_DrawText(const char* text, float x, float top) {
    const rgb_color high = HighColor();
    SetHighColor(_TextColor());
    // DrawString takes the baseline, which lies one ascent below the top: top 4 with ascent 10
    // draws at y 14.
    DrawString(text, BPoint(x, top + _Ascent()));
    // Callers keep the high colour they had set.
    SetHighColor(high);
}

void BControl::_DrawFocusMark(BRect textRect) {
    if (!IsFocus() || !fEnabled) return;
    const rgb_color high = HighColor();
    SetHighColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR));
    // Rectangle edges are inclusive, so bottom + 1 is the first row free of text.
    StrokeLine(BPoint(textRect.left, textRect.bottom + 1),
               BPoint(textRect.right, textRect.bottom + 1));
    SetHighColor(high);
}

rgb_color BControl::_FrameColor() const {
    return tint_color(_BaseColor(), fEnabled ? B_DARKEN_4_TINT : B_DARKEN_2_TINT);
}

rgb_color BControl::_FaceColor() const {
    // Disabled is tested first and so wins over a pressed look.
    if (!fEnabled) return tint_color(_BaseColor(), B_LIGHTEN_1_TINT);
    if (IsPressedInside()) return tint_color(_BaseColor(), B_DARKEN_1_TINT);
    return ui_color(B_DOCUMENT_BACKGROUND_COLOR);
}

rgb_color BControl::_MarkColor() const {
    if (!fEnabled) return tint_color(_BaseColor(), B_DISABLED_LABEL_TINT);
    return ui_color(B_CONTROL_HIGHLIGHT_COLOR);
}

// --- Indicator and label

namespace {
// BCheckBox draws its tick at fixed offsets of 3 to 9 inside this square, so a new size needs new
// offsets there.
constexpr float kIndicatorPixels = 13;
constexpr float kIndicatorGap = 6;
}  // namespace

BRect BControl::_IndicatorFrame() const {
    // In a view of height 15, which has 16 rows, the top is floor(1.5) = 1 and the box covers rows
    // 1 to 13.
    const float top = std::floor((Bounds().Height() + 1 - kIndicatorPixels) / 2);
    return BRect(0, top, kIndicatorPixels - 1, top + kIndicatorPixels - 1);
}

BRect BControl::_IndicatorLabelFrame() const {
    const float textHeight = _TextHeight();
    // One row is kept below the text for the focus mark.
    const float top = std::floor((Bounds().Height() + 1 - textHeight - 1) / 2);
    const float left = kIndicatorPixels + kIndicatorGap;
    const float width = std::ceil(StringWidth(Label()));
    // At least one column wide, so an empty label still gives a valid rectangle and a visible
    // focus mark.
    return BRect(left, top, left + std::max(width, 1.0f) - 1, top + textHeight - 1);
}

// A label 40 pixels wide needs 13 + 6 + 40 pixels plus one spare, 60 in all, so the width is 59. A
// 12-pixel line plus its focus row matches the 13-pixel box; two spare rows make 15, so the height
// is 14.
void BControl::_GetIndicatorPreferredSize(float* width, float* height) const {
    const float textWidth = std::ceil(StringWidth(Label()));
    // Pixels across and down, less one: a view of width w covers w + 1 pixels.
    if (width) *width = kIndicatorPixels + kIndicatorGap + textWidth + 1 - 1;
    if (height) *height = std::max(kIndicatorPixels, _TextHeight() + 1) + 2 - 1;
}

void BControl::_DrawIndicatorLabel() {
    // Text and focus mark share one rectangle, which keeps the line directly under the label.
    const BRect label = _IndicatorLabelFrame();
    _DrawText(Label(), label.left, label.top);
    _DrawFocusMark(label);
}
