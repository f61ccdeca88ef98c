// The windows of B_MODAL_APP_WINDOW_FEEL that are shown now, process-wide: while one is, presses
// on the application's normal windows are dropped, and the modal window is brought forward.
#pragma once

#include <mutex>
#include <vector>

#include "kit/app/messenger.h"

class BWindow;

namespace kit {

class WindowRegistry {
public:
    void SetModalShown(const BWindow* window, bool shown);
    // The modal window shown most recently, other than `except`; false when there is none.
    bool FrontModal(const BWindow* except, BMessenger* modal) const;

private:
    mutable std::mutex fLock;
    std::vector<std::pair<const BWindow*, BMessenger>> fModals;  // the pointers are only compared
};

WindowRegistry& window_registry();

}  // namespace kit
