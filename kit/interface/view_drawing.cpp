// BView's drawing: the view's drawing state handed to its window's painter before each call,
// with the clipping the window allows it at that moment.
#include "kit/graphics/painter.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"

using kit::Painter;

void BView::Invalidate() { Invalidate(Bounds()); }

void BView::Invalidate(BRect rect) {
    // A detached view has no place on a window, so there is nothing to mark; an invalid rect is
    // dropped before any arithmetic.
    if (!fWindow || !rect.IsValid()) return;
    BPoint offset = _OffsetInWindow();
    // The rect is moved into window coordinates and cut to the part of the view that shows. With
    // the view at (10, 20), a rect of (0, 0, 5, 5) becomes (10, 20, 15, 25) before the cut.
    fWindow->_Invalidate(rect.OffsetByCopy(offset.x, offset.y) & _VisibleInWindow());
}

// Only stores the color. Nothing is invalidated, so a caller who wants to see the change at once
// also calls Invalidate.
void BView::SetViewColor(rgb_color color) { fViewColor = color; }

// The modes are kept in the view and reach the painter in _PreparePainter, so they hold from the
// next drawing call on.
void BView::SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc) {
    fSourceAlpha = srcAlpha;
    fAlphaFunction = alphaFunc;
}

void BView::GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const {
    if (srcAlpha) *srcAlpha = fSourceAlpha;
    if (alphaFunc) *alphaFunc = fAlphaFunction;
}

// The mask limits which attributes are taken over from the given font; null leaves the current
// font as it is.
void BView::SetFont(const BFont* font, uint32 mask) {
    if (font) fFont.SetTo(*font, mask);
}

void BView::GetFont(BFont* font) const {
    if (font) *font = fFont;
}

void BView::SetFontSize(float size) { fFont.SetSize(size); }

float BView::StringWidth(const char* string) const {
    return string ? fFont.StringWidth(string) : 0;
}

float BView::StringWidth(const char* string, int32 length) const {
    return string ? fFont.StringWidth(string, length) : 0;
}

void BView::GetFontHeight(font_height* height) const {
    if (height) fFont.GetHeight(height);
}

// Keeps a copy, so the caller may change or delete its region afterwards. Null lifts the limit,
// while an empty region is a limit that lets nothing through.
void BView::ConstrainClippingRegion(BRegion* region) {
    if (region)
        fUserClipping = std::make_unique<BRegion>(*region);
    else
        fUserClipping.reset();
}

// Window coordinates: during this view's Draw the area the window redraws, otherwise all of the
// view that is visible; either way limited by ConstrainClippingRegion.
BRegion BView::_ClippingInWindow() const {
    BRegion clip;
    // fDrawArea belongs to the one view whose Draw runs now. Another view that is drawn to at that
    // moment gets its own visible area instead.
    if (fWindow && fWindow->fDrawingView == this && fWindow->fDrawArea)
        clip = *fWindow->fDrawArea;
    else
        clip.Set(_VisibleInWindow());
    if (fUserClipping) {
        // Works on a copy because OffsetBy changes the region in place, and fUserClipping has to
        // stay in view coordinates to remain right when the view moves.
        BRegion user = *fUserClipping;
        BPoint offset = _OffsetInWindow();
        user.OffsetBy(offset);
        clip.IntersectWith(user);
    }
    return clip;
}

void BView::GetClippingRegion(BRegion* region) const {
    if (!region) return;
    *region = _ClippingInWindow();
    BPoint offset = _OffsetInWindow();
    // The negated offset undoes the shift, so the caller gets the region in the view's own
    // coordinates.
    region->OffsetBy(-offset);
}

// Views of a window share one painter, so the state is set anew for each call; a setting left out
// here would carry over from whichever view drew before. The returned pointer is borrowed, as the
// window keeps the painter.
Painter* BView::_PreparePainter() {
    // The painter has a target while the window draws: its back buffer, or a bitmap it draws
    // into (_DrawInto); none while it is hidden.
    if (!fWindow || !fWindow->fPainter || !fWindow->fPainter->HasTarget()) return nullptr;
    Painter* painter = fWindow->fPainter.get();
    BRegion clip = _ClippingInWindow();
    painter->SetClipping(&clip);
    painter->SetOrigin(_OffsetInWindow());
    painter->SetHighColor(fHighColor);
    painter->SetLowColor(fLowColor);
    painter->SetDrawingMode(fDrawingMode);
    painter->SetBlendingMode(fSourceAlpha, fAlphaFunction);
    painter->SetPenSize(fPenSize);
    painter->SetFont(fFont);
    return painter;
}

// Drawing outside Draw reaches the screen with the window's next update.
void BView::_Drew() {
    // fWindow needs no test here, because _Paint calls this only after _PreparePainter has found a
    // window.
    if (fWindow->fDrawingView == this) return;
    // The calls do not report what they touched, so the whole visible part of the view counts as
    // unpresented.
    fWindow->fUnpresented.Include(_VisibleInWindow());
    fWindow->_WakeForUpdate();
}

// Runs the call at once, before returning, which is why the lambdas below may capture their
// arguments by reference. Without a painter neither the call nor _Drew happens.
template <typename Call>
void BView::_Paint(Call call) {
    if (Painter* painter = _PreparePainter()) {
        call(*painter);
        _Drew();
    }
}

void BView::FillRect(BRect rect, pattern p) {
    _Paint([&](Painter& painter) { painter.FillRect(rect, p); });
}

void BView::StrokeRect(BRect rect, pattern p) {
    _Paint([&](Painter& painter) { painter.StrokeRect(rect, p); });
}

void BView::InvertRect(BRect rect) {
    _Paint([&](Painter& painter) { painter.InvertRect(rect); });
}

void BView::StrokeLine(BPoint start, BPoint end, pattern p) {
    _Paint([&](Painter& painter) { painter.StrokeLine(start, end, p); });
    // The pen moves even when nothing could be drawn, so a chain of lines keeps its shape: after a
    // line to (10, 0), StrokeLine to (10, 10) starts at (10, 0).
    fPenLocation = end;
}

void BView::StrokeLine(BPoint end, pattern p) { StrokeLine(fPenLocation, end, p); }

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p) {
    _Paint([&](Painter& painter) { painter.StrokeRoundRect(rect, xRadius, yRadius, p); });
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p) {
    _Paint([&](Painter& painter) { painter.FillRoundRect(rect, xRadius, yRadius, p); });
}

void BView::StrokeEllipse(BRect rect, pattern p) {
    _Paint([&](Painter& painter) { painter.StrokeEllipse(rect, p); });
}

void BView::FillEllipse(BRect rect, pattern p) {
    _Paint([&](Painter& painter) { painter.FillEllipse(rect, p); });
}

void BView::StrokeTriangle(BPoint a, BPoint b, BPoint c, pattern p) {
    _Paint([&](Painter& painter) { painter.StrokeTriangle(a, b, c, p); });
}

void BView::FillTriangle(BPoint a, BPoint b, BPoint c, pattern p) {
    _Paint([&](Painter& painter) { painter.FillTriangle(a, b, c, p); });
}

void BView::FillRegion(BRegion* region, pattern p) {
    if (!region) return;
    _Paint([&](Painter& painter) { painter.FillRegion(*region, p); });
}

// Reads the pen location but leaves it where it is, unlike the string and line calls.
void BView::DrawBitmap(const BBitmap* bitmap) { DrawBitmap(bitmap, fPenLocation); }

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
    if (!bitmap) return;
    _Paint([&](Painter& painter) { painter.DrawBitmap(bitmap, where); });
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect destination) {
    if (!bitmap) return;
    _Paint([&](Painter& painter) { painter.DrawBitmap(bitmap, destination); });
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect destination) {
    if (!bitmap) return;
    _Paint([&](Painter& painter) { painter.DrawBitmap(bitmap, source, destination); });
}

// A length of -1 stands for the whole string, up to its terminating null.
void BView::DrawString(const char* string) { DrawString(string, -1, fPenLocation); }

void BView::DrawString(const char* string, BPoint where) { DrawString(string, -1, where); }

void BView::DrawString(const char* string, int32 length, BPoint where) {
    if (!string) return;
    float advance = 0;
    _Paint([&](Painter& painter) { advance = painter.DrawString(string, where, fFont, length); });
    // Without a window there is no painter to report the advance, so the view's font measures it.
    if (!fWindow)
        advance = length < 0 ? fFont.StringWidth(string) : fFont.StringWidth(string, length);
    // The pen ends behind the text on the same baseline: from (10, 30) with an advance of 42 it
    // goes to (52, 30), where the next DrawString without a position continues.
    fPenLocation = BPoint(where.x + advance, where.y);
}

void BView::Flush() {
    if (fWindow) fWindow->Flush();
}

void BView::Sync() {
    if (fWindow) fWindow->Sync();
}
