/*
 * Keeps the list of tray items whose windows run in the calling process. An item is listed before
 * its window starts. It leaves the list when the window's end callback runs or when End takes it
 * out, whichever comes first. One mutex guards the list and the id counter, and it is released
 * before a window is started or sent a message.
 */
#include "kit/deskbar/local_tray_items.h"

#include <algorithm>

#include "kit/app/app_defs.h"
#include "kit/deskbar/tray_item_window.h"
#include "kit/interface/view.h"

namespace kit {

LocalTrayItems& LocalTrayItems::Default() {
    // Never destroyed: windows may still end while the process exits.
    static LocalTrayItems* items = new LocalTrayItems;
    return *items;
}

status_t LocalTrayItems::Host(BView* view, bool persistent, int32 id,
                              std::function<void()> whenGone, int32* idOut, bool* waitingForTray,
                              TrayItemWindow::TrayKinds kinds,
                              StatusNotifierItem::MenuExport menuExport) {
    if (!view) return B_BAD_VALUE;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // A negative id draws the next number from the counter; an id given by the caller is used
        // as it is and leaves the counter alone.
        if (id < 0) id = fNextId++;
    }
    auto gone = [this, id, whenGone = std::move(whenGone)] {
        _Forget(id);
        if (whenGone) whenGone();
    };
    auto* window = new TrayItemWindow(view, persistent, std::move(gone), kinds);
    if (menuExport) window->SetMenuExport(std::move(menuExport));
    {
        // Known before it starts, so that an item that ends at once is forgotten again.
        std::lock_guard<std::mutex> lock(fLock);
        fItems.push_back({id, view->Name() ? view->Name() : "", persistent, BMessenger(window)});
    }
    const status_t docked = window->Start();
    if (idOut) *idOut = id;
    // B_NO_INIT means that no tray runs yet, which still counts as hosted: the result stays B_OK.
    if (waitingForTray) *waitingForTray = docked == B_NO_INIT;
    return B_OK;
}

std::vector<LocalTrayItems::Item> LocalTrayItems::Items() const {
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<Item> items;
    for (const Item& item : fItems) {
        if (item.window.IsValid()) items.push_back(item);
    }
    return items;
}

bool LocalTrayItems::Find(int32 id, Item* item) const {
    for (const Item& candidate : Items()) {
        if (candidate.id != id) continue;
        if (item) *item = candidate;
        return true;
    }
    return false;
}

bool LocalTrayItems::End(const std::vector<int32>& ids) {
    std::vector<BMessenger> windows;
    {
        std::lock_guard<std::mutex> lock(fLock);
        for (auto it = fItems.begin(); it != fItems.end();) {
            if (std::find(ids.begin(), ids.end(), it->id) == ids.end()) {
                ++it;
                continue;
            }
            if (it->window.IsValid()) windows.push_back(it->window);
            // erase returns the next element, so only the branch that keeps an item steps the
            // iterator.
            it = fItems.erase(it);
        }
    }
    // Posted, not waited for: the caller may be running on one of these windows' threads.
    bool ended = false;
    // The send stands left of the ||, so each window gets its message even after an earlier one
    // succeeded.
    for (const BMessenger& window : windows)
        ended = window.SendMessage(B_QUIT_REQUESTED) == B_OK || ended;
    return ended;
}

void LocalTrayItems::_Forget(int32 id) {
    std::lock_guard<std::mutex> lock(fLock);
    // Removes nothing when End has already taken the item out.
    fItems.erase(std::remove_if(fItems.begin(), fItems.end(),
                                [id](const Item& item) { return item.id == id; }),
                 fItems.end());
}

}  // namespace kit
