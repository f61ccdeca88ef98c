// LocalTrayItems: the tray items that this process hosts itself, each in a TrayItemWindow.
//
// On the headless display BDeskbar keeps every item it adds here, in the calling process, on the
// display's virtual tray, where tests can see and click them. In a tray item's own process it
// holds the one item that the process serves. Made on first use; any thread may call it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kit/app/messenger.h"
#include "kit/deskbar/tray_item_window.h"
#include "kit/support/support_defs.h"

class BView;

namespace kit {

class LocalTrayItems {
public:
    struct Item {
        int32 id = -1;
        std::string name;
        bool persistent = false;
        BMessenger window;
    };

    static LocalTrayItems& Default();

    // Hosts `view` (owned from now on, also on failure) in a new tray window and starts it.
    // `id` is the item's id, or negative for the next free one of this process; `whenGone` (may be
    // empty) runs as the item's window ends. `waitingForTray` says whether no tray runs now (the
    // item then docks when one appears). `kinds` are the trays the item may use (see
    // TrayItemWindow::TrayKinds); `menuExport`, when given, exports its menu on the bus.
    status_t Host(BView* view, bool persistent, int32 id, std::function<void()> whenGone,
                  int32* idOut, bool* waitingForTray,
                  TrayItemWindow::TrayKinds kinds = TrayItemWindow::TrayKinds::kXEmbed,
                  StatusNotifierItem::MenuExport menuExport = {});

    // The items still running.
    std::vector<Item> Items() const;
    bool Find(int32 id, Item* item) const;

    // Asks the windows of the items `ids` to end and forgets those items at once (their windows
    // end on their own threads soon after; nobody waits for them). True when any was here.
    bool End(const std::vector<int32>& ids);

private:
    LocalTrayItems() = default;
    void _Forget(int32 id);

    mutable std::mutex fLock;
    std::vector<Item> fItems;
    int32 fNextId = 1;
};

}  // namespace kit
