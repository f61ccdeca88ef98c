// BView: the tree, geometry, input state and archiving of views. Drawing calls live in
// view_drawing.cpp.
#include "kit/interface/view.h"

#include <algorithm>
#include <cstring>

#include "kit/app/archivable.h"
#include "kit/app/message.h"
#include "kit/display/display.h"
#include "kit/interface/window.h"

namespace {

// How far one edge moves when the parent's size changes by `delta` along its axis: `far` is the
// code of the parent's right (or bottom) edge, 5 its centre (see interface_defs.h).
float edge_shift(uint32 code, float delta, uint32 far) {
    // With a delta of 10, an edge tied to the far side moves 10 and one tied to the centre moves
    // 5. Other codes leave it in place, because the parent's near edge is the origin and does not
    // move.
    if (code == far) return delta;
    if (code == 5) return delta / 2;
    return 0;
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags) {}

// Missing fields fall back to an empty frame, B_FOLLOW_NONE, no flags and the default view colour.
// There is no window yet, so adding the archived children only links them and runs no attach
// hooks.
BView::BView(BMessage* archive)
    : BHandler(archive),
      fFrame(archive->GetRect("_frame", BRect(0, 0, -1, -1))),
      fResizingMode(uint32(archive->GetInt32("_resize_mode", int32(B_FOLLOW_NONE)))),
      fFlags(uint32(archive->GetInt32("_flags", 0))) {
    fViewColor = archive->GetColor("_view_color", fViewColor);
    BMessage childArchive;
    for (int32 i = 0; archive->FindMessage("_views", i, &childArchive) == B_OK; i++) {
        BArchivable* object = instantiate_object(&childArchive);
        // A view passes into the tree's ownership. Any other object is deleted, and a null result
        // is simply skipped, so one child that can't be rebuilt doesn't stop the rest.
        if (BView* child = dynamic_cast<BView*>(object))
            AddChild(child);
        else
            delete object;
    }
}

BView::~BView() {
    // Leaving through the parent also repaints the area and drops the parent's pointer to this
    // view. The derived part is already destroyed here, so hooks called on this view reach BView's
    // defaults, while its children still get their own overrides.
    if (fParent)
        fParent->RemoveChild(this);
    else if (fWindow)
        _Detach();
    for (BView* child : fChildren) {
        // Without this the child's destructor would call RemoveChild and erase itself from the
        // vector being walked.
        child->fParent = nullptr;
        delete child;
    }
}

BArchivable* BView::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "BView")) return nullptr;
    return new BView(archive);
}

status_t BView::Archive(BMessage* archive, bool deep) const {
    status_t status = BHandler::Archive(archive, deep);
    if (status != B_OK) return status;
    archive->AddRect("_frame", fFrame);
    archive->AddInt32("_resize_mode", int32(fResizingMode));
    archive->AddInt32("_flags", int32(fFlags));
    archive->AddColor("_view_color", fViewColor);
    if (deep) {
        for (const BView* child : fChildren) {
            BMessage childArchive;
            // A child that fails to archive is left out, and the call still returns B_OK.
            if (child->Archive(&childArchive, true) == B_OK)
                archive->AddMessage("_views", &childArchive);
        }
    }
    return B_OK;
}

// --- Hooks: the defaults do nothing.

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::DrawAfterChildren(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::WindowActivated(bool) {}
void BView::MessageReceived(BMessage* message) { BHandler::MessageReceived(message); }

// --- Tree

BView* BView::Parent() const {
    // A window's top views hang under its root view, which callers don't get to see. Internal
    // walks follow fParent instead and do pass through the root.
    if (fParent && fWindow && fParent == fWindow->fRoot.get()) return nullptr;
    return fParent;
}

void BView::AddChild(BView* child, BView* before) {
    // A refused child stays with the caller. Accepting one that already has a parent would put it
    // in two lists, and both would delete it.
    if (!child || child == this || child->fParent || child->fWindow) return;
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    // A `before` that is not a child of this view gives end(), so the new child goes last.
    fChildren.insert(before ? at : fChildren.end(), child);
    child->fParent = this;
    if (!fWindow) return;
    // Two passes: the whole subtree has joined the window before the first AllAttached of the
    // second pass runs.
    child->_Attach(fWindow);
    child->_CallAllAttached();
    // The hooks just run may have taken the child out again; then there is nothing to repaint.
    if (child->fWindow) {
        fWindow->_UpdatePointerWanted();
        child->Invalidate();
    }
}

bool BView::RemoveChild(BView* child) {
    if (!child || child->fParent != this) return false;
    BWindow* window = fWindow;
    if (window) {
        // Measured before detaching, while the parent links that give the position and the
        // clipping still stand. The repaint is requested after the detach hooks have run.
        BRect area = child->_VisibleInWindow();
        child->_Detach();
        window->_Invalidate(area);
    }
    fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
    child->fParent = nullptr;
    if (window) window->_UpdatePointerWanted();
    return true;
}

bool BView::RemoveSelf() { return fParent && fParent->RemoveChild(this); }

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || index >= CountChildren()) return nullptr;
    return fChildren[size_t(index)];
}

BView* BView::NextSibling() const {
    if (!fParent) return nullptr;
    auto& siblings = fParent->fChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
}

BView* BView::PreviousSibling() const {
    if (!fParent) return nullptr;
    auto& siblings = fParent->fChildren;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
}

BView* BView::FindView(const char* name) const {
    if (!name) return nullptr;
    // This view is tested before its children, so among equal names the outermost on the first
    // matching branch wins. An unnamed view never matches, but its children are still searched.
    if (Name() && std::strcmp(Name(), name) == 0) return const_cast<BView*>(this);
    for (const BView* child : fChildren) {
        if (BView* found = child->FindView(name)) return found;
    }
    return nullptr;
}

// AttachedToWindow runs parent first, AllAttached children first (and DetachedFromWindow and
// AllDetached likewise when leaving). Each step works on a copy of the children, since hooks may
// add or remove views.
void BView::_Attach(BWindow* window) {
    // The window pointer and the handler links are set before the hook, so AttachedToWindow can
    // already use Window(). Unhandled messages go to the parent view, and from a view without a
    // parent to the window.
    fWindow = window;
    window->AddHandler(this);
    SetNextHandler(fParent ? static_cast<BHandler*>(fParent) : window);
    fPointerInside = false;
    AttachedToWindow();
    std::vector<BView*> children = fChildren;
    for (BView* child : children) {
        // Skips children that a hook removed, and those it added: AddChild sees fWindow set and
        // has attached them already.
        if (child->fParent == this && !child->fWindow) child->_Attach(window);
    }
}

void BView::_CallAllAttached() {
    std::vector<BView*> children = fChildren;
    for (BView* child : children) {
        if (child->fParent == this && child->fWindow) child->_CallAllAttached();
    }
    // A child's hook may have detached this view meanwhile.
    if (fWindow) AllAttached();
}

void BView::_CallDetached() {
    DetachedFromWindow();
    std::vector<BView*> children = fChildren;
    for (BView* child : children) {
        if (child->fParent == this && child->fWindow) child->_CallDetached();
    }
}

void BView::_CallAllDetached() {
    std::vector<BView*> children = fChildren;
    for (BView* child : children) {
        if (child->fParent == this && child->fWindow) child->_CallAllDetached();
    }
    AllDetached();
}

void BView::_Unattach() {
    // No hooks run in this pass, so the list can't change and needs no copy.
    for (BView* child : fChildren) {
        if (child->fWindow) child->_Unattach();
    }
    // Must come before fWindow is cleared, as the pointer is needed to reach the window.
    if (fWindow) fWindow->RemoveHandler(this);
    fWindow = nullptr;
}

void BView::_Detach() {
    // Both hook passes run with fWindow still set, so the hooks can still reach the window. If one
    // of them has already detached this view, the test below stops a second round. The window is
    // told of the removal while the subtree is still linked, and only then are the pointers
    // cleared.
    _CallDetached();
    _CallAllDetached();
    if (!fWindow) return;
    fWindow->_ViewRemoved(this);
    _Unattach();
}

// --- Geometry

void BView::MoveTo(BPoint where) {
    if (where == fFrame.LeftTop()) return;
    // Taken before the frame changes, so that both the place left and the place reached are
    // repainted. Children need no update, since their frames are relative to this view.
    BRect before = _VisibleInWindow();
    fFrame.OffsetTo(where);
    if (!fWindow) return;
    fWindow->_Invalidate(before);
    fWindow->_Invalidate(_VisibleInWindow());
    if (fFlags & B_FRAME_EVENTS) FrameMoved(where);
}

void BView::ResizeTo(float width, float height) {
    float dw = width - fFrame.Width();
    float dh = height - fFrame.Height();
    if (dw == 0 && dh == 0) return;
    BRect before = fWindow ? _VisibleInWindow() : BRect();
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    std::vector<BView*> children = fChildren;
    // Children are given the change in size, not the new size, and may resize their own children
    // in turn. Their FrameResized therefore runs before this view's.
    for (BView* child : children) child->_ParentResized(dw, dh);
    if (!fWindow) return;
    fWindow->_Invalidate(before);
    fWindow->_Invalidate(_VisibleInWindow());
    if (fFlags & B_FRAME_EVENTS) FrameResized(width, height);
}

void BView::_ParentResized(float dw, float dh) {
    // The mode packs four 4-bit edge codes, from the high end: left, top, right, bottom. Take a
    // parent that grows 20 wider and a child spanning 70 to 90. With code 3 for both left and
    // right it moves to 90 to 110; with left code 1 and right code 3 it stretches to 70 to 110.
    uint32 mode = fResizingMode;
    BRect frame(fFrame.left + edge_shift((mode >> 12) & 0xf, dw, 3),
                fFrame.top + edge_shift((mode >> 8) & 0xf, dh, 4),
                fFrame.right + edge_shift((mode >> 4) & 0xf, dw, 3),
                fFrame.bottom + edge_shift(mode & 0xf, dh, 4));
    // MoveTo keeps the size, so the size test after it still compares old with new. Going through
    // MoveTo and ResizeTo brings repainting, frame hooks and the grandchildren's layout along.
    if (frame.LeftTop() != fFrame.LeftTop()) MoveTo(frame.LeftTop());
    if (frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height())
        ResizeTo(frame.Width(), frame.Height());
}

void BView::GetPreferredSize(float* width, float* height) {
    if (width) *width = fFrame.Width();
    if (height) *height = fFrame.Height();
}

void BView::ResizeToPreferred() {
    // Preset to the current size, so an override that leaves one value untouched keeps that
    // dimension.
    float width = fFrame.Width();
    float height = fFrame.Height();
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BView::SetFlags(uint32 flags) {
    // The exclusive or leaves just the bits that differ; a repaint is needed only if one of the
    // two drawing flags is among them.
    uint32 changed = fFlags ^ flags;
    fFlags = flags;
    if (fWindow && (changed & (B_WILL_DRAW | B_DRAW_ON_CHILDREN))) Invalidate();
}

BPoint BView::_OffsetInWindow() const {
    BPoint offset;
    // Includes this view's own origin: a frame at (10, 5) in a parent at (20, 30) gives (30, 35)
    // when that parent sits at the window's origin.
    for (const BView* view = this; view; view = view->fParent) offset += view->fFrame.LeftTop();
    return offset;
}

BRect BView::_VisibleInWindow() const {
    BPoint offset = _OffsetInWindow();
    BRect visible = Bounds().OffsetByCopy(offset.x, offset.y);
    // Cut down by each ancestor in turn. Hide levels and overlapping siblings play no part, so
    // Hide and Show can use the result in either state.
    for (const BView* view = fParent; view; view = view->fParent) {
        BPoint o = view->_OffsetInWindow();
        visible = visible & view->Bounds().OffsetByCopy(o.x, o.y);
    }
    return visible;
}

BView* BView::_ViewAt(BPoint windowPoint) {
    // A hidden view, or a point outside the visible part, rules out the whole subtree.
    if (fHideLevel > 0 || !_VisibleInWindow().Contains(windowPoint)) return nullptr;
    // Backwards, because later children count as lying above earlier ones. The deepest match wins,
    // and this view answers only if no child does.
    for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) {
        if (BView* view = (*it)->_ViewAt(windowPoint)) return view;
    }
    return this;
}

BPoint BView::ConvertToParent(BPoint point) const { return point + fFrame.LeftTop(); }

BRect BView::ConvertToParent(BRect rect) const {
    return rect.OffsetByCopy(fFrame.left, fFrame.top);
}

BPoint BView::ConvertFromParent(BPoint point) const { return point - fFrame.LeftTop(); }

BRect BView::ConvertFromParent(BRect rect) const {
    return rect.OffsetByCopy(-fFrame.left, -fFrame.top);
}

BPoint BView::ConvertToScreen(BPoint point) const {
    BPoint p = point + _OffsetInWindow();
    return fWindow ? fWindow->ConvertToScreen(p) : p;
}

BRect BView::ConvertToScreen(BRect rect) const {
    // Only the corner is converted; the size carries over because the mapping is a pure shift.
    BPoint p = ConvertToScreen(rect.LeftTop());
    return rect.OffsetToCopy(p);
}

BPoint BView::ConvertFromScreen(BPoint point) const {
    BPoint p = fWindow ? fWindow->ConvertFromScreen(point) : point;
    return p - _OffsetInWindow();
}

BRect BView::ConvertFromScreen(BRect rect) const {
    BPoint p = ConvertFromScreen(rect.LeftTop());
    return rect.OffsetToCopy(p);
}

void BView::Hide() {
    // Only the step from 0 to 1 changes what is seen; deeper calls just count.
    if (fHideLevel++ > 0 || !fWindow) return;
    fWindow->_Invalidate(_VisibleInWindow());
    fWindow->_UpdatePointerWanted();
}

void BView::Show() {
    // A surplus Show at level 0 is ignored, so the count never goes negative. After two Hides the
    // first Show goes from 2 to 1 and returns, and the second reaches 0 and repaints.
    if (fHideLevel == 0 || --fHideLevel > 0 || !fWindow) return;
    fWindow->_Invalidate(_VisibleInWindow());
    fWindow->_UpdatePointerWanted();
}

bool BView::IsHidden() const {
    for (const BView* view = this; view; view = view->fParent) {
        if (view->fHideLevel > 0) return true;
    }
    return fWindow && fWindow->IsHidden();
}

// --- Input

void BView::MakeFocus(bool focus) {
    if (!fWindow) return;
    if (focus) {
        BView* old = fWindow->fFocus;
        if (old == this) return;
        // With the new view stored first, BView::MakeFocus(false) on the old one finds that it no
        // longer holds the focus and leaves the new value alone.
        fWindow->fFocus = this;
        // Only after the change, so that an override of MakeFocus(false) sees the new state.
        if (old) old->MakeFocus(false);
    } else if (fWindow->fFocus == this) {
        fWindow->fFocus = nullptr;
    }
}

bool BView::IsFocus() const { return fWindow && fWindow->fFocus == this; }

status_t BView::SetEventMask(uint32 mask, uint32 options) {
    fEventMask = mask;
    fEventOptions = options;
    if (fWindow) fWindow->_UpdatePointerWanted();
    return B_OK;
}

status_t BView::SetMouseEventMask(uint32 mask, uint32 options) {
    fMouseEventMask = mask;
    fMouseEventOptions = options;
    return B_OK;
}

bool BView::_WantsPointer() const {
    // Either mask is enough: the lasting one or the one set for a press.
    return ((fEventMask | fMouseEventMask) & B_POINTER_EVENTS) != 0;
}

void BView::GetMouse(BPoint* location, uint32* buttons, bool) {
    kit::Display& display = kit::Display::Get();
    // Read from the display at the time of the call; the queue flag is ignored.
    if (location) *location = ConvertFromScreen(display.PointerPosition());
    if (buttons) *buttons = display.PointerButtons();
}
