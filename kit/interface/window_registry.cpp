/*
 * Keeps shown modal windows in the order they were shown, under one lock, and hands out the latest
 * one's messenger for use after the lock is released.
 */
#include "kit/interface/window_registry.h"

#include <algorithm>

#include "kit/interface/window.h"

namespace kit {

void WindowRegistry::SetModalShown(const BWindow* window, bool shown) {
    std::lock_guard<std::mutex> lock(fLock);
    // Erasing first keeps one entry a window: A, B, then A shown again leaves B, A, with A in
    // front.
    fModals.erase(std::remove_if(fModals.begin(), fModals.end(),
                                 [window](const auto& entry) { return entry.first == window; }),
                  fModals.end());
    if (shown) fModals.emplace_back(window, BMessenger(window, window));
}

bool WindowRegistry::FrontModal(const BWindow* except, BMessenger* modal) const {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto it = fModals.rbegin(); it != fModals.rend(); ++it) {
        if (it->first != except && it->second.IsValid()) {
            *modal = it->second;
            return true;
        }
    }
    return false;
}

WindowRegistry& window_registry() {
    // Built on the first call, even if several threads make it at once.
    static WindowRegistry registry;
    return registry;
}

}  // namespace kit
