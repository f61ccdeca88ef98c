// BWindow: a window on the display, a looper with its own thread, and the root of a view tree.
//
// The frame is the content area in screen coordinates (no decoration). A new window is hidden
// and its loop is not running; Run() starts the loop, and the first Show() starts it too when
// Run() was not called. Show and Hide are counted: each Hide needs its own Show.
//
// Threads: the window's hooks, its views' hooks and all drawing run on the window's thread.
// Other threads Lock() the window before they touch it or its views.
//
// Ownership: the window owns its views and deletes itself in Quit(). A window pointer held by
// another thread is only safe while that thread holds the window's lock (or knows the window is
// still running); a BMessenger is the safe way to address a window that may be gone.
//
// Input: the display's mouse events go to the view under the pointer (MouseDown, MouseUp,
// MouseMoved with transit codes), and also to every view that asked for B_POINTER_EVENTS with
// SetEventMask, wherever the pointer is; keys go to the focus view and to views that asked for
// B_KEYBOARD_EVENTS. Tab (Shift+Tab back) moves the focus between B_NAVIGABLE views in tree
// order, and Enter goes to the default button. After the window moves while the pointer rests,
// views with B_POINTER_EVENTS get a fresh B_MOUSE_MOVED for the pointer's position in the new
// coordinates. While a window of B_MODAL_APP_WINDOW_FEEL is shown, mouse presses on the
// application's normal windows are dropped (the modal window is activated instead).
//
// Drawing: each window keeps a B_RGB32 back buffer as large as its frame. Invalidated areas are
// redrawn and presented when the window's queue is drained (or at UpdateIfNeeded), and between
// BeginViewTransaction and EndViewTransaction nothing is presented.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "kit/app/looper.h"
#include "kit/display/display.h"
#include "kit/graphics/region.h"
#include "kit/interface/interface_defs.h"
#include "kit/support/rect.h"
#include "kit/support/string.h"

class BBitmap;
class BButton;
class BMessage;
class BView;

namespace kit {
class Painter;
}

class BWindow : public BLooper {
public:
    // `kind` is kit-internal: menus pass kit::NativeWindowKind::kPopup.
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE,
            kit::NativeWindowKind kind = kit::NativeWindowKind::kNormal);
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    // Windows end with Quit(), which deletes them; never delete a running window.
    ~BWindow() override;

    // --- Life.

    // Starts the window's thread (the first Show() does so too).
    thread_id Run() override;
    // Quit() (BLooper's) ends the loop and deletes the window with its views; from another
    // thread, hold the lock. QuitRequested's default is true.
    bool QuitRequested() override;

    // --- Hooks (on the window's thread).

    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;
    virtual void WindowActivated(bool active);
    // The frame's top-left moved (screen coordinates) / its size changed: called when the display
    // confirms the window's own MoveTo/ResizeTo or reports a change from outside. Frame() itself
    // follows MoveTo and ResizeTo at once.
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    // The zoom button: B_ZOOM reaches it (after the common filters) as Zoom(); the default
    // grows the window to the screen and back.
    void Zoom();
    virtual void Zoom(BPoint origin, float width, float height);
    virtual void Minimize(bool minimize);

    // --- Showing and focus.

    virtual void Show();
    virtual void Hide();
    bool IsHidden() const { return fShowLevel > 0; }
    void Activate(bool active = true);
    bool IsActive() const { return fActive; }
    bool IsMinimized() const { return fMinimized; }
    // Where the window should appear; only the current workspace exists in this kit.
    uint32 Workspaces() const { return fWorkspaces; }
    void SetWorkspaces(uint32 workspaces) { fWorkspaces = workspaces; }

    // --- Geometry.

    BRect Frame() const { return fFrame; }
    BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy) { MoveTo(fFrame.left + dx, fFrame.top + dy); }
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh) { ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh); }
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
    BPoint ConvertToScreen(BPoint point) const { return point + fFrame.LeftTop(); }
    BRect ConvertToScreen(BRect rect) const;
    BPoint ConvertFromScreen(BPoint point) const { return point - fFrame.LeftTop(); }
    BRect ConvertFromScreen(BRect rect) const;

    // --- Appearance.

    void SetTitle(const char* title);
    const char* Title() const { return fTitle.String(); }
    window_look Look() const { return fLook; }
    window_feel Feel() const { return fFeel; }
    uint32 Flags() const { return fFlags; }
    status_t SetLook(window_look look);
    status_t SetFeel(window_feel feel);
    status_t SetFlags(uint32 flags);

    // --- Views.

    // Adds a top view (owned from now on) before `before`, or last.
    void AddChild(BView* child, BView* before = nullptr);
    // Detaches a top view without deleting it; false when it is not one.
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    // The first view of that name, depth first in tree order.
    BView* FindView(const char* name) const;
    // The deepest shown view under `point` (window coordinates).
    BView* FindView(BPoint point) const;
    BView* CurrentFocus() const { return fFocus; }
    // The button that Enter presses; null for none. It does not call back into the button
    // (BButton::MakeDefault calls this).
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const { return fDefaultButton; }

    // --- Drawing.

    // Nothing reaches the screen until the matching End (they nest).
    void BeginViewTransaction();
    void EndViewTransaction();
    // Draws and presents what is invalid now (on the window's thread, or with the lock held).
    void UpdateIfNeeded();
    bool NeedsUpdate() const { return !fDirty.IsEmpty(); }
    void Flush();
    void Sync();

    // --- Kit-internal.

    // Docks the window into the desktop's tray (see kit::NativeWindow::DockInTray).
    [[nodiscard]] status_t _DockInTray(bool redockOnNewTray);
    void _UndockFromTray();
    // Draws every view into `into` (B_RGB32, from its top-left, as far as it reaches) as into
    // the back buffer, on the window's thread or with its lock held. The back buffer and the
    // screen keep what they show; a hidden window, which draws nothing else (Show draws it
    // whole), counts its invalid area as drawn.
    void _DrawInto(BBitmap* into);
    // The back buffer as last drawn (window coordinates = pixel coordinates); null while the
    // window is hidden.
    const BBitmap* _BackBuffer() const { return fBackBuffer.get(); }
    kit::NativeWindowKind _Kind() const { return fKind; }

protected:
    // Draws the invalid areas when nothing is queued any more.
    void MessageQueueDrained() override;

private:
    friend class BView;
    class EventReceiver;

    // Kit-private messages to the window itself.
    static constexpr uint32 kMsgActivateModal = 'kwam';  // a blocked press asks the modal window
    static constexpr uint32 kMsgUpdate = 'kwup';         // drain the queue, so that it draws

    void _Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
               uint32 workspace, kit::NativeWindowKind kind);
    void _ApplySizeLimits();
    void _SetSize(float width, float height);

    // The view tree (window_events.cpp).
    std::vector<BView*> _AllViews() const;  // tree order, without the root
    bool _IsAttached(const BView* view) const;
    std::vector<BView*> _PointerViews() const;
    std::vector<BView*> _ButtonTargets(BPoint where) const;
    void _UpdatePointerWanted();
    void _ViewRemoved(BView* view);

    // Event handlers, one a message (window_events.cpp).
    void _HandleMouseDown(BMessage* message);
    void _HandleMouseUp(BMessage* message);
    void _HandleMouseMoved(BMessage* message);
    void _HandleKey(BMessage* message, bool down);
    void _HandleActivated(BMessage* message);
    void _HandleMoved(BMessage* message);
    void _HandleResized(BMessage* message);
    void _HandleDockChanged(BMessage* message);
    bool _ModalBlocks() const;
    BPoint _EventWhere(BMessage* message) const;
    // After the window moved, the pointer views learn where the pointer is in the new frame.
    void _PostFreshPointer();
    void _HandleFreshPointerFirst(const BMessage* message, BHandler* handler);
    BMessage _FreshPointerEvent(const BMessage* handled) const;
    void _NavigateFocus(bool forward);

    // Drawing (window_drawing.cpp).
    bool _OnOwnThread() const;
    void _WakeForUpdate();
    void _Invalidate(BRect windowRect);
    void _ResizeBackBuffer();
    void _ReleaseBackBuffer();
    void _DrawDirty();
    void _DrawView(BView* view, const BRegion& parentArea);
    bool _HiddenInTree(const BView* view) const;
    void _PresentPending();

    BRect fFrame;
    BString fTitle;
    window_look fLook;
    window_feel fFeel;
    uint32 fFlags;
    uint32 fWorkspaces;
    kit::NativeWindowKind fKind;

    // The views hang below a root view as large as the window, which draws nothing.
    std::unique_ptr<BView> fRoot;
    BView* fFocus = nullptr;
    BView* fLastMouseView = nullptr;  // the view the pointer was over at the last move
    BButton* fDefaultButton = nullptr;
    BView* fDefaultButtonView = nullptr;

    std::unique_ptr<EventReceiver> fEventReceiver;
    std::shared_ptr<kit::WindowEventPort> fPort;  // closed first when the window goes
    std::unique_ptr<kit::NativeWindow> fNative;
    bool fWantsPointer = false;
    std::atomic<bool> fCoalesceMoves{false};  // read by the display's thread
    std::vector<BPoint> fPendingMoves;        // our requests not yet confirmed by the display
    bool fFreshPointerDue = false;            // the display sends the fresh pointer event
    std::vector<BPoint> fPendingSizes;        // (width, height)

    int32 fShowLevel = 1;
    bool fActive = false;
    bool fMinimized = false;
    bool fRunCalled = false;
    bool fZoomed = false;
    bool fHiddenByTray = false;
    BRect fPreZoomFrame;
    float fMinWidth = 0, fMaxWidth = 32767, fMinHeight = 0, fMaxHeight = 32767;

    std::unique_ptr<BBitmap> fBackBuffer;  // the frame's device pixels, only while shown
    kit::DeviceScale fScale;               // the display's, fixed at construction
    std::unique_ptr<kit::Painter> fPainter;
    BRegion fDirty;        // window coordinates, to be drawn
    BRegion fUnpresented;  // drawn but not yet handed to the display
    int32 fTransactionLevel = 0;
    std::atomic<bool> fUpdatePosted{false};
    BView* fDrawingView = nullptr;       // the view whose Draw runs now
    const BRegion* fDrawArea = nullptr;  // and the area it may draw in
};
