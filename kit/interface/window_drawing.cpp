// BWindow's drawing: the invalid area, the redraw of the views that meet it into the back
// buffer, and presenting what changed to the display.
#include <algorithm>
#include <cstring>

#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/painter.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/support/thread.h"

using kit::rect_of;

namespace {

// Presenting many small rectangles costs more than presenting their frame once.
constexpr int32 kMaxPresentRects = 8;

}  // namespace

bool BWindow::_OnOwnThread() const { return find_thread(nullptr) == Thread(); }

void BWindow::_WakeForUpdate() {
    // Outside the window's own thread nothing would drain the queue, so ask for a turn.
    if (_OnOwnThread() || fUpdatePosted.exchange(true)) return;
    BMessage update(kMsgUpdate);
    if (BMessenger(this, this).SendMessage(&update, static_cast<BHandler*>(nullptr), 0) != B_OK)
        fUpdatePosted.store(false);
}

void BWindow::_Invalidate(BRect windowRect) {
    BRect area = windowRect & Bounds();
    if (!area.IsValid()) return;
    fDirty.Include(area);
    _WakeForUpdate();
}

void BWindow::MessageQueueDrained() {
    fUpdatePosted.store(false);
    _DrawDirty();
    _PresentPending();
}

void BWindow::UpdateIfNeeded() {
    _DrawDirty();
    _PresentPending();
}

void BWindow::BeginViewTransaction() { fTransactionLevel++; }

void BWindow::EndViewTransaction() {
    if (fTransactionLevel == 0) return;
    if (--fTransactionLevel == 0) _PresentPending();
}

void BWindow::Flush() { _PresentPending(); }

void BWindow::Sync() { _PresentPending(); }

void BWindow::_ResizeBackBuffer() {
    // A hidden window draws nothing, so it holds no back buffer: a tool window asleep for hours
    // would otherwise keep its last frame. Show makes one again and has every view draw.
    if (IsHidden()) {
        _ReleaseBackBuffer();
        return;
    }
    // Device pixels: at 2x a frame of 10 by 10 logical pixels has a back buffer of 20 by 20.
    int32 width = (int32(fFrame.Width()) + 1) * fScale.pixels;
    int32 height = (int32(fFrame.Height()) + 1) * fScale.pixels;
    if (fBackBuffer && fBackBuffer->Width() == width && fBackBuffer->Height() == height) return;
    auto buffer = std::make_unique<BBitmap>(
        fScale.pixels == 1 ? Bounds() : BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
    if (!buffer->IsValid()) return;
    // Keep what was drawn, for views that draw over their old pixels.
    if (fBackBuffer) {
        int32 rows = std::min(height, fBackBuffer->Height());
        size_t bytes = size_t(std::min(width, fBackBuffer->Width())) * 4;
        for (int32 y = 0; y < rows; y++) {
            std::memcpy(static_cast<uint8*>(buffer->Bits()) + size_t(y) * buffer->BytesPerRow(),
                        static_cast<const uint8*>(fBackBuffer->Bits()) +
                            size_t(y) * fBackBuffer->BytesPerRow(),
                        bytes);
        }
    }
    fBackBuffer = std::move(buffer);
    fPainter->SetTarget(fBackBuffer.get());
    fPainter->SetScale(fScale);
}

void BWindow::_ReleaseBackBuffer() {
    if (!fBackBuffer) return;
    fPainter->SetTarget(nullptr);
    fBackBuffer.reset();
    fUnpresented.MakeEmpty();
}

void BWindow::_DrawDirty() {
    if (fDirty.IsEmpty() || IsHidden() || !fBackBuffer || !fBackBuffer->IsValid()) return;
    BRegion dirty = fDirty;
    fDirty.MakeEmpty();
    dirty.IntersectWith(Bounds());
    std::vector<BView*> top = fRoot->fChildren;
    for (BView* view : top) {
        if (_IsAttached(view) && !view->IsHidden()) _DrawView(view, dirty);
    }
    fUnpresented.Include(dirty);
}

void BWindow::_DrawInto(BBitmap* into) {
    if (!into || !into->IsValid()) return;
    // A hidden window holds no back buffer; its views draw into `into` all the same.
    if (IsHidden()) fDirty.MakeEmpty();
    // The same painter and the same walk as the window's own drawing, so the pixels are the
    // ones the back buffer would get; only the target differs while it runs.
    BRegion all(Bounds());
    fPainter->SetTarget(into);
    for (BView* view : std::vector<BView*>(fRoot->fChildren)) {
        if (_IsAttached(view) && !_HiddenInTree(view)) _DrawView(view, all);
    }
    if (fBackBuffer)
        fPainter->SetTarget(fBackBuffer.get());
    else
        fPainter->SetTarget(nullptr);
}

// Draws `view` and its children where they meet `parentArea` (window coordinates).
void BWindow::_DrawView(BView* view, const BRegion& parentArea) {
    BRegion area = parentArea;
    area.IntersectWith(view->_VisibleInWindow());
    if (area.IsEmpty()) return;
    BPoint offset = view->_OffsetInWindow();
    BRect update = area.Frame().OffsetByCopy(-offset.x, -offset.y);
    bool draws = (view->Flags() & B_WILL_DRAW) != 0;

    // A view's background and Draw stop at its shown children, which cover their own frames: a
    // child whose view colour is B_TRANSPARENT_COLOR keeps its old pixels rather than showing
    // its parent's background afresh at every update.
    BRegion own = area;
    for (BView* child : view->fChildren) {
        if (_IsAttached(child) && !_HiddenInTree(child)) own.Exclude(child->_VisibleInWindow());
    }

    // Every view is erased to its view colour; B_WILL_DRAW only decides whether Draw is called
    // (containers without it, such as layout views, still show their background).
    if (view->ViewColor() != B_TRANSPARENT_COLOR) {
        fPainter->SetClipping(&own);
        fPainter->SetOrigin(BPoint(0, 0));
        fPainter->SetDrawingMode(B_OP_COPY);
        fPainter->SetHighColor(view->ViewColor());
        fPainter->FillRegion(own);
    }
    if (draws) {
        fDrawingView = view;
        fDrawArea = &own;
        view->Draw(update);
        fDrawingView = nullptr;
    }
    std::vector<BView*> children = view->fChildren;
    for (BView* child : children) {
        if (_IsAttached(child) && !_HiddenInTree(child)) _DrawView(child, area);
    }
    if (draws && (view->Flags() & B_DRAW_ON_CHILDREN) && _IsAttached(view)) {
        fDrawingView = view;
        fDrawArea = &area;
        view->DrawAfterChildren(update);
        fDrawingView = nullptr;
    }
}

// Hidden by itself or a parent; unlike BView::IsHidden, a hidden window does not count (it
// draws only into bitmaps, _DrawInto).
bool BWindow::_HiddenInTree(const BView* view) const {
    for (; view; view = view->fParent) {
        if (view->fHideLevel > 0) return true;
    }
    return false;
}

void BWindow::_PresentPending() {
    if (fTransactionLevel > 0 || fUnpresented.IsEmpty() || !fNative || !fBackBuffer) return;
    if (fUnpresented.CountRects() > kMaxPresentRects) {
        fNative->Present(*fBackBuffer, fUnpresented.Frame());
    } else {
        for (const clipping_rect& rect : fUnpresented.Rects())
            fNative->Present(*fBackBuffer, rect_of(rect));
    }
    fUnpresented.MakeEmpty();
}
