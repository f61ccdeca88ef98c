// YLayoutManager: the abstract base of the layout managers, a fixed row of numbered slots.
//
// Each slot is empty or holds one child view of the layout view that owns the manager. The
// manager only records and places those views: it never creates, adopts or deletes them, since
// they belong to the layout view's hierarchy. Slots never move, so removing a child leaves a
// hole and every other child keeps its number; the number is what a concrete manager reads as
// the child's place (stacking order in a box, region in a border layout).
//
// Sizes are floats in view units, where a width is right - left (a view of width w covers
// w + 1 pixels). The add and remove operations report nothing: a refused child is simply not
// recorded.
#pragma once

#include <vector>

#include "kit/support/support_defs.h"

class BView;
class YLayoutView;

// A per-child constraint. Only ever passed by pointer; no manager of this toolkit reads one.
class YConstraint;

class YLayoutManager {
public:
    // `count` empty slots (a negative count gives none); the outline drawing is off.
    explicit YLayoutManager(int32 count);
    // The views in the slots are left alone.
    virtual ~YLayoutManager();

    YLayoutManager(const YLayoutManager&) = delete;
    YLayoutManager& operator=(const YLayoutManager&) = delete;

    // The number of slots, fixed at construction.
    int32 Size() const { return int32(fChildren.size()); }
    // The number of occupied slots.
    int32 CountChildren() const;
    // The view in slot `index`; null for an empty slot or an index outside 0..Size()-1.
    BView* ChildAt(int32 index) const;
    // The lowest slot holding `child`, or -1. A view added twice stands in two slots.
    int32 IndexOfChild(BView* child) const;

    // Into the lowest empty slot; not recorded when every slot is taken.
    virtual void AddChild(BView* child);
    // Into slot `index` only when that slot exists and is empty: an occupied slot is never
    // overwritten.
    virtual void AddChildAt(BView* child, int32 index);
    // Ignores the constraint and calls the virtual AddChild, so a subclass's own runs.
    virtual void AddChildWithConstraint(BView* child, YConstraint* constraint);
    // Empties the slot IndexOfChild finds; a view the manager does not hold changes nothing.
    virtual void RemoveChild(BView* child);
    // Empties slot `index`; an index outside the slots changes nothing.
    virtual void RemoveChild(int32 index);

    // Moves and resizes the views of the occupied slots to fit a container whose bounds are
    // (0, 0, width, height).
    virtual void Layout(float width, float height) = 0;
    // Draws the layout's outline into `view` over (0, 0, width, height), after the view's
    // children drew. The base draws nothing.
    virtual void Draw(YLayoutView* view, float width, float height);
    // The size the container would like; -1.0 in a dimension means no preference (the base's
    // answer for both). The available sizes are the container's current ones.
    virtual void GetPreferredSize(float* width, float* height, float availableWidth,
                                  float availableHeight);

    // Whether the owning layout view calls Draw after its children; set by its DrawLayout.
    bool ShouldDraw() const { return fDrawing; }
    void SetDrawing(bool on) { fDrawing = on; }

private:
    bool fDrawing = false;
    std::vector<BView*> fChildren;  // one entry a slot, null when empty; the views are not owned
};
