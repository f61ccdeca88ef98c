// BWindow: the looper side of a window (life, showing, geometry, focus) and its bond with the
// display's native window. Event dispatch lives in window_events.cpp, drawing in
// window_drawing.cpp.
#include "kit/interface/window.h"

#include <algorithm>
#include <cmath>

#include "kit/app/app_defs.h"
#include "kit/app/application.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/painter.h"
#include "kit/interface/screen.h"
#include "kit/interface/view.h"
#include "kit/interface/window_registry.h"
#include "kit/support/thread.h"

#if __has_include("kit/interface/button.h")
#include "kit/interface/button.h"

using kit::Painter;
// SetDefaultButton needs the full button class to convert its pointer to a BView pointer; this
// tells it whether the header was there.
#define KIT_WINDOW_KNOWS_BUTTON 1
#endif

namespace {

window_look look_of(window_type type) {
    switch (type) {
        case B_MODAL_WINDOW:
            return B_MODAL_WINDOW_LOOK;
        case B_DOCUMENT_WINDOW:
            return B_DOCUMENT_WINDOW_LOOK;
        case B_BORDERED_WINDOW:
            return B_BORDERED_WINDOW_LOOK;
        case B_FLOATING_WINDOW:
            return B_FLOATING_WINDOW_LOOK;
        case B_UNTYPED_WINDOW:
        case B_TITLED_WINDOW:
        default:
            return B_TITLED_WINDOW_LOOK;
    }
}

// Only modal and floating types get a special feel, and both are limited to the application; the
// others behave as normal windows.
window_feel feel_of(window_type type) {
    switch (type) {
        case B_MODAL_WINDOW:
            return B_MODAL_APP_WINDOW_FEEL;
        case B_FLOATING_WINDOW:
            return B_FLOATING_APP_WINDOW_FEEL;
        default:
            return B_NORMAL_WINDOW_FEEL;
    }
}

BRect whole(BRect r) {
    return BRect(std::floor(r.left + 0.5f), std::floor(r.top + 0.5f), std::floor(r.right + 0.5f),
                 std::floor(r.bottom + 0.5f));
}

}  // namespace

// Turns the display's events into messages in the window's queue, addressed to the window itself
// (not its preferred handler). Runs on the display's thread; it must never wait for the window,
// so a full queue drops the event.
class BWindow::EventReceiver final : public kit::WindowEventPort::Receiver {
public:
    explicit EventReceiver(BWindow* window) : fWindow(window), fMessenger(window, window) {}

    // Takes over the event and deletes it whether or not it was queued. The timeout of 0 is what
    // keeps the display's thread from waiting on a full queue.
    void DisplayEvent(BMessage* event) override {
        if (event->what == B_MOUSE_MOVED && fWindow->fCoalesceMoves.load(std::memory_order_acquire))
            (void)fWindow->PostCoalesced(event, fWindow);
        else
            (void)fMessenger.SendMessage(event, static_cast<BHandler*>(nullptr), 0);
        delete event;
    }

private:
    BWindow* fWindow;  // outlives the port's open state (closed first in ~BWindow)
    BMessenger fMessenger;
};

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
                 uint32 workspace, kit::NativeWindowKind kind)
    : BLooper(title) {
    _Init(frame, title, look, feel, flags, workspace, kind);
}

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title) {
    _Init(frame, title, look_of(type), feel_of(type), flags, workspace,
          kit::NativeWindowKind::kNormal);
}

void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
                    uint32 flags, uint32 workspace, kit::NativeWindowKind kind) {
    // Comes first because Bounds(), the root view and the native window's parameters are all taken
    // from the rounded frame.
    fFrame = whole(frame);
    fTitle = title;
    fLook = look;
    fFeel = feel;
    fFlags = flags;
    fWorkspaces = workspace;
    fKind = kind;

    fRoot = std::make_unique<BView>(Bounds(), nullptr, B_FOLLOW_ALL_SIDES, 0);
    fRoot->_Attach(this);

    // The order is fixed: the port is built on the receiver, and the native window is given the
    // port, so both exist before the display can send an event.
    fEventReceiver = std::make_unique<EventReceiver>(this);
    fPort = std::make_shared<kit::WindowEventPort>(fEventReceiver.get());
    kit::NativeWindowParams params;
    params.frame = fFrame;
    params.title = fTitle.String();
    params.look = look;
    params.feel = feel;
    params.flags = flags;
    params.kind = kind;
    params.port = fPort;
    // The result may be null, so code that uses fNative tests it first; the window then still
    // keeps its frame, title and views.
    fNative = kit::Display::Get().CreateWindow(params);
    _ApplySizeLimits();

    fPainter = std::make_unique<Painter>();
    fScale = kit::Display::Get().Scale();
    _ResizeBackBuffer();
    if (kind == kit::NativeWindowKind::kNormal) BApplication::_AddQuitCandidate(this);
}

BWindow::~BWindow() {
    fPort->Close();
    BApplication::_RemoveQuitCandidate(this);
    kit::window_registry().SetModalShown(this, false);
    if (fNative) fNative->Hide();
    // The views go while the native window and painter still exist. Left to the members' own
    // destruction, which runs in reverse order of declaration, fNative would go before fRoot.
    fRoot->_Detach();
    fRoot.reset();
    fNative.reset();
}

thread_id BWindow::Run() {
    // Set before the loop starts, so that a later Show() does not start it a second time.
    fRunCalled = true;
    return BLooper::Run();
}

bool BWindow::QuitRequested() { return true; }

// --- Showing and focus

void BWindow::Show() {
    // The level starts at 1, and a window is hidden while it is above 0. Only the step from 1 to 0
    // shows it; one more Show gives -1, after which it takes two Hides to reach 1 and hide it
    // again.
    if (--fShowLevel == 0) {
        if (fFeel == B_MODAL_APP_WINDOW_FEEL) kit::window_registry().SetModalShown(this, true);
        // Hide gave up the back buffer, so a new one is made and the whole content marked for
        // drawing before the native window appears.
        _ResizeBackBuffer();
        _Invalidate(Bounds());
        if (fNative) fNative->Show();
    }
    // Last: starting the loop releases the lock the constructing thread holds.
    if (!fRunCalled && Thread() < 0) Run();
}

void BWindow::Hide() {
    // Only the step from 0 to 1 hides the window; further calls just raise the number of Shows
    // needed.
    if (++fShowLevel != 1) return;
    if (fFeel == B_MODAL_APP_WINDOW_FEEL) kit::window_registry().SetModalShown(this, false);
    if (fNative) fNative->Hide();
    _ReleaseBackBuffer();
}

void BWindow::Activate(bool active) {
    if (IsHidden() || !fNative) return;
    // Activating a minimized window restores it first; deactivating leaves it minimized.
    if (active && fMinimized) Minimize(false);
    fNative->Activate(active);
}

void BWindow::Minimize(bool minimize) {
    if (fMinimized == minimize) return;
    fMinimized = minimize;
    if (fNative) fNative->Minimize(minimize);
}

void BWindow::WindowActivated(bool) {}
void BWindow::FrameMoved(BPoint) {}
void BWindow::FrameResized(float, float) {}

void BWindow::Zoom() {
    BRect screen = BScreen().Frame();
    Zoom(screen.LeftTop(), screen.Width(), screen.Height());
}

void BWindow::Zoom(BPoint origin, float width, float height) {
    // The zoom is a toggle: the second call ignores its arguments and goes back to the saved
    // frame.
    if (fZoomed) {
        fZoomed = false;
        MoveTo(fPreZoomFrame.LeftTop());
        ResizeTo(fPreZoomFrame.Width(), fPreZoomFrame.Height());
        return;
    }
    fZoomed = true;
    // Has to be saved before MoveTo and ResizeTo, since both change fFrame at once.
    fPreZoomFrame = fFrame;
    MoveTo(origin);
    ResizeTo(width, height);
}

// --- Geometry

void BWindow::MoveTo(BPoint where) {
    where = BPoint(std::floor(where.x + 0.5f), std::floor(where.y + 0.5f));
    // Compared after rounding, so a move from (10, 20) to (10.4, 20) ends here, with no pending
    // entry and no request to the display.
    if (where == fFrame.LeftTop()) return;
    fFrame.OffsetTo(where);
    // Noted before the display is asked, so the request is already on the list when its
    // confirmation is handled.
    fPendingMoves.push_back(where);
    if (fNative) fNative->MoveTo(where);
    _PostFreshPointer();
}

void BWindow::ResizeTo(float width, float height) {
    // std::clamp requires the minimum not to exceed the maximum, which SetSizeLimits ensures. With
    // limits of 100 and 300, a width of 350.2 becomes 300 and 120.6 becomes 121.
    width = std::floor(std::clamp(width, fMinWidth, fMaxWidth) + 0.5f);
    height = std::floor(std::clamp(height, fMinHeight, fMaxHeight) + 0.5f);
    if (width == fFrame.Width() && height == fFrame.Height()) return;
    _SetSize(width, height);
    fPendingSizes.push_back(BPoint(width, height));
    if (fNative) fNative->ResizeTo(width, height);
}

// Changes the size on the window's side only, without limits or a request to the display. The
// frame is set first because Bounds() and the back buffer depend on it; the root view follows, and
// then everything is marked for redrawing. With left at 10, a width of 99 puts right at 109.
void BWindow::_SetSize(float width, float height) {
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    _ResizeBackBuffer();
    fRoot->ResizeTo(width, height);
    _Invalidate(Bounds());
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) {
    // Negative minimums become 0 and a maximum below its minimum is raised to it: 200 and 100 give
    // 200 and 200. The present size is not adjusted here; ResizeTo applies the limits at its next
    // call.
    fMinWidth = std::max(0.0f, minWidth);
    fMaxWidth = std::max(fMinWidth, maxWidth);
    fMinHeight = std::max(0.0f, minHeight);
    fMaxHeight = std::max(fMinHeight, maxHeight);
    _ApplySizeLimits();
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const {
    if (minWidth) *minWidth = fMinWidth;
    if (maxWidth) *maxWidth = fMaxWidth;
    if (minHeight) *minHeight = fMinHeight;
    if (maxHeight) *maxHeight = fMaxHeight;
}

void BWindow::_ApplySizeLimits() {
    if (fNative) fNative->SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);
}

// The rect is passed by value, so the caller's stays unchanged. For a frame at (100, 50), (0, 0,
// 10, 10) becomes (100, 50, 110, 60).
BRect BWindow::ConvertToScreen(BRect rect) const {
    rect.OffsetBy(fFrame.LeftTop());
    return rect;
}

BRect BWindow::ConvertFromScreen(BRect rect) const {
    rect.OffsetBy(-fFrame.left, -fFrame.top);
    return rect;
}

// --- Appearance

void BWindow::SetTitle(const char* title) {
    fTitle = title;
    // The looper carries the title as its name, as it did from construction, so both change
    // together.
    SetName(title);
    if (fNative) fNative->SetTitle(fTitle.String());
}

status_t BWindow::SetLook(window_look look) {
    fLook = look;
    if (fNative) fNative->SetAttributes(fLook, fFeel, fFlags);
    return B_OK;
}

status_t BWindow::SetFeel(window_feel feel) {
    // The modal state is worked out before and after the change, and the registry hears only of a
    // difference. A hidden window counts as not modal either way, since Show and Hide do their own
    // registering.
    bool modalShown = !IsHidden() && fFeel == B_MODAL_APP_WINDOW_FEEL;
    fFeel = feel;
    bool nowModal = !IsHidden() && fFeel == B_MODAL_APP_WINDOW_FEEL;
    if (modalShown != nowModal) kit::window_registry().SetModalShown(this, nowModal);
    if (fNative) fNative->SetAttributes(fLook, fFeel, fFlags);
    return B_OK;
}

status_t BWindow::SetFlags(uint32 flags) {
    fFlags = flags;
    if (fNative) fNative->SetAttributes(fLook, fFeel, fFlags);
    _ApplySizeLimits();
    return B_OK;
}

// --- Views

void BWindow::AddChild(BView* child, BView* before) { fRoot->AddChild(child, before); }

bool BWindow::RemoveChild(BView* child) { return fRoot->RemoveChild(child); }

int32 BWindow::CountChildren() const { return fRoot->CountChildren(); }

BView* BWindow::ChildAt(int32 index) const { return fRoot->ChildAt(index); }

BView* BWindow::FindView(const char* name) const { return fRoot->FindView(name); }

BView* BWindow::FindView(BPoint point) const {
    BView* view = fRoot->_ViewAt(point);
    // The root view fills the window and is found wherever no other view is; callers get null for
    // it, as it is not one of theirs.
    return view == fRoot.get() ? nullptr : view;
}

void BWindow::SetDefaultButton(BButton* button) {
    fDefaultButton = button;
#ifdef KIT_WINDOW_KNOWS_BUTTON
    // The same button as a BView pointer, so that _ViewRemoved can follow its parents like any
    // other view's.
    fDefaultButtonView = button;
#else
    fDefaultButtonView = nullptr;
#endif
}

// Called before `view` (and its subtree) leaves the window: nothing may point into it after.
void BWindow::_ViewRemoved(BView* view) {
    // Climbs from the candidate through its parents, so it must run while the subtree is still
    // linked. If the focus is on a field in a box, removing the box finds it after one step up; a
    // null candidate is never inside.
    auto inside = [view](BView* candidate) {
        for (BView* v = candidate; v; v = v->fParent) {
            if (v == view) return true;
        }
        return false;
    };
    if (inside(fFocus)) fFocus = nullptr;
    if (inside(fLastMouseView)) fLastMouseView = nullptr;
    // Both pointers name one button and are cleared together, or DefaultButton() would still
    // return the removed one.
    if (inside(fDefaultButtonView)) {
        fDefaultButtonView = nullptr;
        fDefaultButton = nullptr;
    }
    // A view may be removed while its Draw runs; from here on its clipping no longer uses the
    // window's draw area.
    if (inside(fDrawingView)) fDrawingView = nullptr;
}

// --- The tray

status_t BWindow::_DockInTray(bool redockOnNewTray) {
    // Docking needs a native window, so its absence is reported to the caller, while undocking
    // without one simply does nothing.
    if (!fNative) return B_NO_INIT;
    return fNative->DockInTray(redockOnNewTray);
}

void BWindow::_UndockFromTray() {
    if (fNative) fNative->UndockFromTray();
}
