#include "layout/y_layout_view.h"

#include <typeinfo>

#include "kit/graphics/color_utils.h"
#include "kit/interface/screen.h"
#include "kit/interface/text_control.h"
#include "kit/interface/text_view.h"
#include "kit/interface/window.h"
#include "layout/y_layout_manager.h"
#include "layout/y_window_zoomer.h"

namespace {

constexpr uint32 kLayoutDrawingFlags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_DRAW_ON_CHILDREN;

// Stands in for a missing manager, so that a view made without one is a plain container.
class EmptyLayout final : public YLayoutManager {
public:
    EmptyLayout() : YLayoutManager(0) {}
    void Layout(float, float) override {}
};

// Exactly a YLayoutView: a subclass may lay itself out its own way, so it is left alone.
YLayoutView* as_layout_view(BView* view) {
    return view && typeid(*view) == typeid(YLayoutView) ? static_cast<YLayoutView*>(view) : nullptr;
}

}  // namespace

YLayoutView::YLayoutView(BRect frame, const char* name, YLayoutManager* manager,
                         uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags | B_FRAME_EVENTS),
      fManager(manager ? manager : new EmptyLayout) {
    SetTopmost(false);
    DrawLayout(false);
}

YLayoutView::~YLayoutView() { _removeZoomer(); }

// --- Children

void YLayoutView::AddChild(BView* child, BView* before) {
    BView::AddChild(child, before);
    if (!_adopted(child)) return;
    setFlags(child);
    fManager->AddChild(child);
    _relayout();
}

void YLayoutView::AddChildAt(BView* child, int32 index) {
    BView::AddChild(child, nullptr);
    if (!_adopted(child)) return;
    setFlags(child);
    fManager->AddChildAt(child, index);
    _relayout();
}

void YLayoutView::AddChildWithConstraint(BView* child, YConstraint* constraint) {
    BView::AddChild(child, nullptr);
    if (!_adopted(child)) return;
    setFlags(child);
    fManager->AddChildWithConstraint(child, constraint);
    _relayout();
}

bool YLayoutView::RemoveChild(BView* child) {
    fManager->RemoveChild(child);
    BView::RemoveChild(child);
    _relayout();
    return true;
}

void YLayoutView::setFlags(BView* child) {
    if (!child) return;
    if (typeid(*child) == typeid(BTextControl)) {
        // The control lays out its own text field; it is the field that must be redrawn whole,
        // and the label keeps exactly its own width.
        auto* control = static_cast<BTextControl*>(child);
        if (BTextView* text = control->TextView())
            text->SetFlags(text->Flags() | B_FULL_UPDATE_ON_RESIZE);
        control->SetDivider(control->StringWidth(control->Label()) + 10.0f);
    } else {
        child->SetFlags(child->Flags() | B_FULL_UPDATE_ON_RESIZE);
    }
    child->SetResizingMode(B_FOLLOW_NONE);
}

// The platform refuses a view that already has a parent (or is this view); such a view is
// someone else's to place.
bool YLayoutView::_adopted(BView* child) const { return child && child->Parent() == this; }

// A change of children can change this view's preferred size, which the parent's layout reads;
// only the direct parent is considered.
void YLayoutView::_relayout() {
    if (YLayoutView* parent = as_layout_view(Parent()))
        parent->InvalidateLayout();
    else
        InvalidateLayout();
}

// --- Layout

void YLayoutView::InvalidateLayout() {
    if (!Window()) return;
    for (int32 i = 0; i < fManager->Size(); i++) {
        if (YLayoutView* child = as_layout_view(fManager->ChildAt(i))) {
            BRect bounds = child->Bounds();
            child->LayoutManager()->Layout(bounds.Width(), bounds.Height());
        }
    }
    BRect bounds = Bounds();
    fManager->Layout(bounds.Width(), bounds.Height());
}

void YLayoutView::GetPreferredSize(float* width, float* height) {
    InvalidateLayout();
    BRect bounds = Bounds();
    float w = -1.0f;
    float h = -1.0f;
    fManager->GetPreferredSize(&w, &h, bounds.Width(), bounds.Height());
    if (fPreferredWidth != -1.0f) w = fPreferredWidth;
    if (fPreferredHeight != -1.0f) h = fPreferredHeight;
    if (w == -1.0f) w = bounds.Width();
    if (h == -1.0f) h = bounds.Height();
    if (width) *width = w;
    if (height) *height = h;
}

void YLayoutView::ResizeToPreferred() {
    float w = 0;
    float h = 0;
    GetPreferredSize(&w, &h);
    BView::ResizeTo(w, h);
    BWindow* window = Window();
    if (!fTopmost || !window) return;

    // The window follows the view here, not the other way round.
    SetResizingMode(B_FOLLOW_NONE);
    BRect frame = window->Frame();
    BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    if (screen.Width() < w) w = screen.Width();
    if (screen.Height() < h) h = screen.Height();
    if (frame.left + w > screen.Width()) {
        window->MoveTo(screen.right - w, frame.top);
        frame = window->Frame();
    }
    if (frame.top + h > screen.Height()) window->MoveTo(frame.left, screen.bottom - h);
    window->ResizeTo(w, h);
    SetResizingMode(B_FOLLOW_ALL_SIDES);
}

void YLayoutView::SetPreferredSize(float width, float height) {
    fPreferredWidth = width;
    fPreferredHeight = height;
    ResizeToPreferred();
}

// --- Topmost and zoomer

void YLayoutView::SetTopmost(bool topmost) {
    fTopmost = topmost;
    _removeZoomer();
    if (topmost && Window()) {
        fZoomer = new YWindowZoomer(this);
        Window()->AddCommonFilter(fZoomer);
    }
}

void YLayoutView::_removeZoomer() {
    if (!fZoomer) return;
    // Detached views have handed theirs back already (DetachedFromWindow).
    if (BWindow* window = Window()) window->RemoveCommonFilter(fZoomer);
    delete fZoomer;
    fZoomer = nullptr;
}

// --- Drawing

void YLayoutView::DrawLayout(bool draw) {
    SetFlags(draw ? Flags() | kLayoutDrawingFlags : Flags() & ~kLayoutDrawingFlags);
    fManager->SetDrawing(draw);
    Invalidate();
}

void YLayoutView::DrawAfterChildren(BRect) {
    if (!fManager->ShouldDraw() || fManager->CountChildren() == 0) return;
    BRect bounds = Bounds();
    fManager->Draw(this, bounds.Width(), bounds.Height());
}

// --- Hooks

void YLayoutView::AttachedToWindow() {
    BView* parent = Parent();
    SetViewColor(parent ? parent->ViewColor() : ui_color(B_PANEL_BACKGROUND_COLOR));
    SetTopmost(Bounds() == Window()->Bounds());
    BView::AttachedToWindow();
}

void YLayoutView::AllAttached() {
    InvalidateLayout();
    BView::AllAttached();
}

void YLayoutView::DetachedFromWindow() {
    _removeZoomer();
    fTopmost = false;
    BView::DetachedFromWindow();
}

void YLayoutView::FrameResized(float width, float height) {
    BWindow* window = Window();
    if (fTopmost && window && window->Lock()) {
        // All the children's moves and resizes reach the screen at once.
        window->BeginViewTransaction();
        fManager->Layout(width, height);
        window->EndViewTransaction();
        window->Unlock();
        return;
    }
    fManager->Layout(width, height);
}
