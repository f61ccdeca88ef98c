// BWindow's dispatch: the display's events turned into view hooks, one handler a message.
#include <algorithm>
#include <cstring>
#include <utility>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/display/display_events.h"
#include "kit/interface/view.h"
#include "kit/interface/window.h"
#include "kit/interface/window_registry.h"

namespace field = kit::event_field;

void BWindow::DispatchMessage(BMessage* message, BHandler* handler) {
    _HandleFreshPointerFirst(message, handler);
    if (handler == this) {
        switch (message->what) {
            case B_MOUSE_DOWN:
                _HandleMouseDown(message);
                return;
            case B_MOUSE_UP:
                _HandleMouseUp(message);
                return;
            case B_MOUSE_MOVED:
                _HandleMouseMoved(message);
                return;
            case B_KEY_DOWN:
                _HandleKey(message, true);
                return;
            case B_KEY_UP:
                _HandleKey(message, false);
                return;
            case B_WINDOW_ACTIVATED:
                _HandleActivated(message);
                return;
            case B_WINDOW_MOVED:
                _HandleMoved(message);
                return;
            case B_WINDOW_RESIZED:
                _HandleResized(message);
                return;
            case B_MINIMIZE:
                Minimize(message->GetBool(field::kMinimize, !fMinimized));
                return;
            case B_ZOOM:
                Zoom();
                return;
            case kMsgActivateModal:
                Activate(true);
                return;
            case kMsgUpdate:
                return;  // the drawing follows when the queue is drained
            case kit::kMsgTrayDockChanged:
                _HandleDockChanged(message);
                break;
            default:
                break;
        }
    }
    BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message) { BLooper::MessageReceived(message); }

// --- The view tree as the events see it

std::vector<BView*> BWindow::_AllViews() const {
    std::vector<BView*> views;
    std::vector<BView*> stack(fRoot->fChildren.rbegin(), fRoot->fChildren.rend());
    while (!stack.empty()) {
        BView* view = stack.back();
        stack.pop_back();
        views.push_back(view);
        stack.insert(stack.end(), view->fChildren.rbegin(), view->fChildren.rend());
    }
    return views;
}

// A hook may remove or delete views, so each target is checked before it is called. Only
// pointers are compared here, never followed.
bool BWindow::_IsAttached(const BView* view) const {
    std::vector<BView*> views = _AllViews();
    return std::find(views.begin(), views.end(), view) != views.end();
}

std::vector<BView*> BWindow::_PointerViews() const {
    std::vector<BView*> views;
    for (BView* view : _AllViews()) {
        if (view->_WantsPointer() && !view->IsHidden()) views.push_back(view);
    }
    return views;
}

void BWindow::_UpdatePointerWanted() {
    bool everywhere = false;
    bool coalesce = false;
    for (BView* view : _AllViews()) {
        if (view->EventMask() & B_POINTER_EVENTS) {
            everywhere = true;
            if (view->EventOptions() & B_NO_POINTER_HISTORY) coalesce = true;
        }
    }
    fCoalesceMoves.store(coalesce, std::memory_order_release);
    if (everywhere != fWantsPointer && fNative) fNative->SetWantsPointerEverywhere(everywhere);
    fWantsPointer = everywhere;
}

BPoint BWindow::_EventWhere(BMessage* message) const {
    // The screen position is converted with the frame as it is now, so that events queued
    // before a move still land where the pointer really was.
    BPoint where;
    if (message->FindPoint(field::kScreenWhere, &where) == B_OK) return where - fFrame.LeftTop();
    return message->GetPoint(field::kWhere, BPoint());
}

// --- Mouse

bool BWindow::_ModalBlocks() const {
    if (fFeel != B_NORMAL_WINDOW_FEEL || fKind != kit::NativeWindowKind::kNormal) return false;
    BMessenger modal;
    if (!kit::window_registry().FrontModal(this, &modal)) return false;
    (void)modal.SendMessage(kMsgActivateModal);
    return true;
}

// Presses and releases: the view under the pointer, then the views that asked for pointer events.
std::vector<BView*> BWindow::_ButtonTargets(BPoint where) const {
    std::vector<BView*> targets;
    if (BView* hit = Bounds().Contains(where) ? FindView(where) : nullptr) targets.push_back(hit);
    for (BView* view : _PointerViews()) {
        if (std::find(targets.begin(), targets.end(), view) == targets.end())
            targets.push_back(view);
    }
    return targets;
}

void BWindow::_HandleMouseDown(BMessage* message) {
    if (_ModalBlocks()) return;
    BPoint where = _EventWhere(message);
    for (BView* view : _ButtonTargets(where)) {
        if (_IsAttached(view)) view->MouseDown(where - view->_OffsetInWindow());
    }
}

void BWindow::_HandleMouseUp(BMessage* message) {
    BPoint where = _EventWhere(message);
    for (BView* view : _ButtonTargets(where)) {
        if (_IsAttached(view)) view->MouseUp(where - view->_OffsetInWindow());
    }
    if (message->GetInt32(field::kButtons, 0) == 0) {
        for (BView* view : _AllViews()) {
            view->fMouseEventMask = 0;
            view->fMouseEventOptions = 0;
        }
    }
}

// The view under the pointer learns of entering, moving inside and leaving it. Views that asked
// for pointer events get every move, with the transit worked out from their own bounds.
void BWindow::_HandleMouseMoved(BMessage* message) {
    BPoint where = _EventWhere(message);
    BView* hit = Bounds().Contains(where) ? FindView(where) : nullptr;
    if (hit && hit->_WantsPointer()) hit = nullptr;  // served below, by its bounds

    struct Delivery {
        BView* view;
        uint32 transit;
    };
    std::vector<Delivery> deliveries;
    if (fLastMouseView && fLastMouseView != hit && !fLastMouseView->_WantsPointer()) {
        fLastMouseView->fPointerInside = false;
        deliveries.push_back({fLastMouseView, B_EXITED_VIEW});
    }
    fLastMouseView = hit;
    if (hit) {
        deliveries.push_back({hit, hit->fPointerInside ? B_INSIDE_VIEW : B_ENTERED_VIEW});
        hit->fPointerInside = true;
    }
    for (BView* view : _PointerViews()) {
        bool inside = view->_VisibleInWindow().Contains(where);
        uint32 transit = inside ? (view->fPointerInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
                                : (view->fPointerInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
        view->fPointerInside = inside;
        deliveries.push_back({view, transit});
    }
    for (const Delivery& delivery : deliveries) {
        if (_IsAttached(delivery.view))
            delivery.view->MouseMoved(where - delivery.view->_OffsetInWindow(), delivery.transit,
                                      nullptr);
    }
}

// A window that moves under a resting pointer changes where the pointer is in the window, so its
// pointer views get a fresh pointer event. Where the display sends it itself (soon, unless a
// move of the pointer does), the window only notes that one is due: the user's input that comes
// first (a press, a key, a change of focus) is handled after a fresh event of the window's own,
// so that the views act on where the pointer is now. So a view that moves its window at every
// pointer move does not handle each move twice. Otherwise the window posts it: a move made while
// it handles a pointer event takes the pointer from that event, the latest the display reported,
// unless a later one is already queued. That test and the post are one step of the queue: a move
// the display queues in between is newer, and is neither replaced by the older one nor followed
// by it.
void BWindow::_PostFreshPointer() {
    if (_PointerViews().empty()) return;
    const bool ownThread = _OnOwnThread();
    if (ownThread && fNative && fNative->SendFreshPointerSoon()) {
        fFreshPointerDue = true;
        return;
    }
    const BMessage* handled = ownThread ? CurrentMessage() : nullptr;
    const bool fromHandled =
        handled && handled->what == B_MOUSE_MOVED && handled->HasPoint(field::kScreenWhere);
    if (fromHandled && _HasQueued(B_MOUSE_MOVED, this)) return;
    BMessage moved = _FreshPointerEvent(handled);
    if (fromHandled)
        (void)_PostUnlessQueued(&moved, this);
    else if (fCoalesceMoves.load(std::memory_order_acquire))
        (void)PostCoalesced(&moved, this);
    else
        (void)BMessenger(this, this).SendMessage(&moved, static_cast<BHandler*>(nullptr), 0);
}

void BWindow::_HandleFreshPointerFirst(const BMessage* message, BHandler* handler) {
    const uint32 what = handler == this ? message->what : 0;
    if (what == B_MOUSE_MOVED) {
        fFreshPointerDue = false;  // says all a fresh one would
        return;
    }
    // Other messages (a view's timer, a program's own) have no order with the pointer's moves.
    const bool input = what == B_MOUSE_DOWN || what == B_MOUSE_UP ||
                       what == B_MOUSE_WHEEL_CHANGED || what == B_KEY_DOWN || what == B_KEY_UP ||
                       what == B_WINDOW_ACTIVATED;
    if (!fFreshPointerDue || !input) return;
    fFreshPointerDue = false;
    if (_PointerViews().empty()) return;
    BMessage moved = _FreshPointerEvent(nullptr);
    _HandleMouseMoved(&moved);
}

BMessage BWindow::_FreshPointerEvent(const BMessage* handled) const {
    BPoint screen, device;
    uint32 buttons, modifiers;
    if (handled && handled->what == B_MOUSE_MOVED &&
        handled->FindPoint(field::kScreenWhere, &screen) == B_OK) {
        buttons = uint32(handled->GetInt32(field::kButtons, 0));
        modifiers = uint32(handled->GetInt32(field::kModifiers, 0));
        device = kit::device_where_of(*handled, fScale);
    } else {
        kit::Display& display = kit::Display::Get();
        screen = display.PointerPosition();
        device = fScale.pixels != 1 ? display.DevicePointerPosition() : screen;
        buttons = display.PointerButtons();
        modifiers = display.Modifiers();
    }
    auto moved = kit::make_mouse_event(B_MOUSE_MOVED, screen - fFrame.LeftTop(), screen, buttons,
                                       modifiers, system_time());
    kit::add_device_where(moved.get(), device, fScale);
    return std::move(*moved);
}

// --- Keys and focus

void BWindow::_HandleKey(BMessage* message, bool down) {
    const char* bytes = "";
    if (message->FindString(field::kBytes, &bytes) != B_OK || !bytes) bytes = "";
    int32 length = int32(std::strlen(bytes));
    uint32 mods = uint32(message->GetInt32(field::kModifiers, 0));

    if (bytes[0] == B_TAB && (mods & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0) {
        if (down) _NavigateFocus((mods & B_SHIFT_KEY) == 0);
        return;
    }
    std::vector<BView*> targets;
    BView* target = fFocus;
    if (bytes[0] == B_ENTER && fDefaultButtonView && !fDefaultButtonView->IsHidden())
        target = fDefaultButtonView;
    if (target) targets.push_back(target);
    for (BView* view : _AllViews()) {
        if ((view->EventMask() & B_KEYBOARD_EVENTS) && view != target) targets.push_back(view);
    }
    for (BView* view : targets) {
        if (!_IsAttached(view)) continue;
        if (down)
            view->KeyDown(bytes, length);
        else
            view->KeyUp(bytes, length);
    }
}

void BWindow::_NavigateFocus(bool forward) {
    std::vector<BView*> navigable;
    for (BView* view : _AllViews()) {
        if ((view->Flags() & B_NAVIGABLE) && !view->IsHidden()) navigable.push_back(view);
    }
    if (navigable.empty()) return;
    auto it = std::find(navigable.begin(), navigable.end(), fFocus);
    BView* next;
    if (it == navigable.end())
        next = forward ? navigable.front() : navigable.back();
    else if (forward)
        next = (it + 1 == navigable.end()) ? navigable.front() : *(it + 1);
    else
        next = (it == navigable.begin()) ? navigable.back() : *(it - 1);
    next->MakeFocus(true);
}

// --- The window's own state, as the display reports it

void BWindow::_HandleActivated(BMessage* message) {
    bool active = message->GetBool(field::kActive, false);
    if (active == fActive) return;
    fActive = active;
    WindowActivated(active);
    for (BView* view : _AllViews()) {
        if (_IsAttached(view)) view->WindowActivated(active);
    }
}

// A tray that went away took the window off the screen; one that docks it again brings it back.
// Either way the message goes on to MessageReceived, for the tray item's own use.
void BWindow::_HandleDockChanged(BMessage* message) {
    bool docked = message->GetBool(field::kDocked, false);
    if (!docked && !IsHidden()) {
        fHiddenByTray = true;
        Hide();
    } else if (docked && fHiddenByTray) {
        fHiddenByTray = false;
        Show();
    }
}

// A report that confirms one of our own requests is not news; one that differs (the window
// manager placed the window elsewhere, or the user moved it) becomes the frame.
void BWindow::_HandleMoved(BMessage* message) {
    BPoint where;
    if (message->FindPoint(field::kWhere, &where) != B_OK) return;
    auto it = std::find(fPendingMoves.begin(), fPendingMoves.end(), where);
    if (it != fPendingMoves.end()) {
        fPendingMoves.erase(fPendingMoves.begin(), it + 1);
        if (!fPendingMoves.empty()) return;  // a later request is still on its way
    } else {
        fPendingMoves.clear();
        if (where != fFrame.LeftTop()) {
            fFrame.OffsetTo(where);
            _PostFreshPointer();
        }
    }
    FrameMoved(where);
}

void BWindow::_HandleResized(BMessage* message) {
    float width, height;
    if (message->FindFloat(field::kWidth, &width) != B_OK ||
        message->FindFloat(field::kHeight, &height) != B_OK)
        return;
    BPoint size(width, height);
    auto it = std::find(fPendingSizes.begin(), fPendingSizes.end(), size);
    if (it != fPendingSizes.end()) {
        fPendingSizes.erase(fPendingSizes.begin(), it + 1);
        if (!fPendingSizes.empty()) return;
    } else {
        fPendingSizes.clear();
        if (width != fFrame.Width() || height != fFrame.Height()) _SetSize(width, height);
    }
    FrameResized(width, height);
}
