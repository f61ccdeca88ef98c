// YLayoutView: a view whose children are placed by a layout manager.
//
// Layout views nest: a window's contents are a tree of layout views, each with its own manager,
// whose leaves are ordinary views. Preferred sizes are computed bottom-up through the tree each
// time a layout runs: a manager asks every child for its preferred size, and a nested layout
// view lays out its own children while it answers.
//
// The layout view that exactly covers its window is the topmost one: ResizeToPreferred sizes
// the window to the whole tree's preferred size (kept on the main screen), the view follows the
// window from then on, and the window's zoom button fits the window to its contents again
// through a YWindowZoomer.
//
// Children may be added before the view is attached: they are recorded at once and laid out
// when the tree joins a window (AllAttached). Everything runs on the window's thread.
//
// The Add and Remove functions hide BView's of the same names; call them through a
// YLayoutView pointer, or the manager never hears of the child.
#pragma once

#include <memory>

#include "kit/interface/view.h"

class YConstraint;
class YLayoutManager;
class YWindowZoomer;

class YLayoutView : public BView {
public:
    // Takes ownership of `manager` (a null manager places nothing). B_FRAME_EVENTS is added to
    // `flags`, and B_FULL_UPDATE_ON_RESIZE, B_WILL_DRAW and B_DRAW_ON_CHILDREN are cleared
    // whatever the caller passed: they belong to DrawLayout.
    YLayoutView(BRect frame, const char* name, YLayoutManager* manager, uint32 resizingMode,
                uint32 flags);
    // Removes and deletes the zoomer, then deletes the manager; the children go with BView.
    ~YLayoutView() override;

    // --- Children. Each adds the child to the view hierarchy, prepares it (setFlags), hands it
    // to the manager and lays out again: this view's parent when that is exactly a
    // YLayoutView, else this view. A child the manager refuses stays a child view but is never
    // placed. A view that already has another parent is refused altogether.

    // Into the manager's lowest free slot; `before` only orders the view hierarchy.
    void AddChild(BView* child, BView* before = nullptr);
    // Into slot `index` (for a border layout, the region).
    void AddChildAt(BView* child, int32 index);
    void AddChildWithConstraint(BView* child, YConstraint* constraint);
    // Out of the manager, then out of the view hierarchy, then a new layout; the child is not
    // deleted. Always true.
    bool RemoveChild(BView* child);

    // Prepares a child for being placed by a layout: it is redrawn whole when resized, and only
    // the layout moves and sizes it (B_FOLLOW_NONE). A child whose class is exactly
    // BTextControl gets the flag on its text view instead, and its divider just past its label.
    void setFlags(BView* child);

    // Lays the children out at the view's current size: first the managers of the children
    // that are exactly YLayoutViews (one level down), then this view's own. Nothing happens
    // while the view is detached.
    void InvalidateLayout();

    // The manager's preferred size, after laying out at the current size; a fixed preferred
    // size (SetPreferredSize) overrides it, and a dimension with no preference keeps the
    // current bounds.
    void GetPreferredSize(float* width, float* height) override;
    // Resizes the view to its preferred size. A topmost view also resizes its window to that
    // size, clamped to the main screen's frame and moved back onto it, and then follows the
    // window (B_FOLLOW_ALL_SIDES). When clamped, the view keeps its larger size.
    void ResizeToPreferred() override;
    // Fixes the preferred width and height; -1.0 for either lets the manager decide it again.
    // Resizes to the preferred size at once.
    void SetPreferredSize(float width, float height);

    // A topmost view keeps a YWindowZoomer among its window's common filters. Setting it needs
    // the view attached; on a detached view only the flag is stored.
    void SetTopmost(bool topmost);
    bool IsTopmost() const { return fTopmost; }

    // Shows or hides the manager's outline, drawn after the children: turns
    // B_FULL_UPDATE_ON_RESIZE, B_WILL_DRAW and B_DRAW_ON_CHILDREN on or off together.
    void DrawLayout(bool draw);

    // Owned by the view.
    YLayoutManager* LayoutManager() const { return fManager.get(); }

    // --- Hooks.

    // Takes the parent's view colour (the panel colour for a window's top view), and becomes
    // topmost exactly when its bounds equal the window's.
    void AttachedToWindow() override;
    // Lays the freshly attached tree out.
    void AllAttached() override;
    // A view leaving its window takes its zoomer along, so no filter outlives its view.
    void DetachedFromWindow() override;
    // Lays the children out at the new size; a topmost view does it in one view transaction.
    void FrameResized(float width, float height) override;
    // The manager's outline, while DrawLayout is on and there is a child.
    void DrawAfterChildren(BRect updateRect) override;

private:
    bool _adopted(BView* child) const;
    void _relayout();
    void _removeZoomer();

    float fPreferredWidth = -1.0f;
    float fPreferredHeight = -1.0f;
    bool fTopmost = false;
    // Owned by the window's common filter list while installed; created and deleted here.
    YWindowZoomer* fZoomer = nullptr;
    std::unique_ptr<YLayoutManager> fManager;
};
