/*
 * Keeps child pointers in a vector sized once at construction, with null marking an empty slot.
 * Adding and removing overwrite entries without shifting them, so a subclass can keep its own
 * array indexed by slot. Searches scan from slot 0.
 */
#include "layout/y_layout_manager.h"

#include <algorithm>

// The clamp comes before the cast, since -1 as a size_t would be an enormous length.
YLayoutManager::YLayoutManager(int32 count) : fChildren(size_t(std::max<int32>(count, 0))) {}

YLayoutManager::~YLayoutManager() = default;

int32 YLayoutManager::CountChildren() const {
    return int32(std::count_if(fChildren.begin(), fChildren.end(),
                               [](BView* child) { return child != nullptr; }));
}

BView* YLayoutManager::ChildAt(int32 index) const {
    if (index < 0 || index >= Size()) return nullptr;
    return fChildren[size_t(index)];
}

int32 YLayoutManager::IndexOfChild(BView* child) const {
    // Without this check a null would match the first empty slot.
    if (!child) return -1;
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    return it == fChildren.end() ? -1 : int32(it - fChildren.begin());
}

void YLayoutManager::AddChild(BView* child) {
    if (!child) return;
    // With slots A, empty, C, a new child lands in slot 1, so a refilled hole takes that place in
    // the order.
    auto slot = std::find(fChildren.begin(), fChildren.end(), nullptr);
    if (slot != fChildren.end()) *slot = child;
}

void YLayoutManager::AddChildAt(BView* child, int32 index) {
    if (!child || index < 0 || index >= Size() || fChildren[size_t(index)]) return;
    fChildren[size_t(index)] = child;
}

void YLayoutManager::AddChildWithConstraint(BView* child, YConstraint*) { AddChild(child); }

void YLayoutManager::RemoveChild(BView* child) {
    // The slot is emptied here rather than through the virtual RemoveChild(int32), so that a
    // subclass overriding both does its own bookkeeping once.
    int32 index = IndexOfChild(child);
    // A view recorded in two slots loses the lower one and stays in the other.
    if (index >= 0) fChildren[size_t(index)] = nullptr;
}

void YLayoutManager::RemoveChild(int32 index) {
    if (index >= 0 && index < Size()) fChildren[size_t(index)] = nullptr;
}

void YLayoutManager::Draw(YLayoutView*, float, float) {}

void YLayoutManager::GetPreferredSize(float* width, float* height, float, float) {
    if (width) *width = -1.0f;
    if (height) *height = -1.0f;
}
