// StatusNotifierItem: a tray item on the session bus, for hosts that show the freedesktop
// StatusNotifierItem (KDE Plasma, GNOME's AppIndicator extension, Xfce's status tray, LXQt, the
// bars of Wayland desktops) instead of embedding a window.
//
// On the bus the item is the object /StatusNotifierItem with the interface
// org.kde.StatusNotifierItem, under the name org.kde.StatusNotifierItem-<pid>-<n>, registered
// with org.kde.StatusNotifierWatcher. Its properties: Id and Title (the item's name), Category
// "ApplicationStatus", Status "Active", a ToolTip (the name), ItemIsMenu false, Menu (the path
// where the item's menu is exported, kMenuPath), and IconPixmap (the pictures SetIcons was given;
// NewIcon tells the host when they change). Activate, SecondaryActivate and ContextMenu come to
// the listener; Scroll is ignored.
//
// The item follows the watcher: it knows whether one runs with a registered host
// (HostAvailable), and a registered item registers again with every watcher that starts.
//
// It knows its hosts' processes too: the watcher's, and those of the connections that read its
// properties or call it (a host reads the item's properties as soon as it learns of it), asked
// of the bus once a connection, the last kMostPeers connections kept. A display holds a press
// on their windows until it knows whether they answer it (kit/display/tray_host_press.h).
//
// Threads: sd-bus is not thread-safe, so the bus belongs to one thread of the item's own, which
// runs every callback and every call on it. The other methods may be called from any thread:
// they pass their work to that thread. The listener's functions run on it, so they must not
// block and must reach windows only through messages.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/deskbar/tray_icon_image.h"
#include "kit/support/support_defs.h"

struct sd_bus;
struct sd_bus_slot;

namespace kit {

class StatusNotifierItem {
public:
    static constexpr const char* kObjectPath = "/StatusNotifierItem";
    static constexpr const char* kInterface = "org.kde.StatusNotifierItem";
    static constexpr const char* kMenuPath = "/MenuBar";
    static constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

    // What the item hears, on the bus's thread. Positions are screen coordinates, as the host
    // gives them (0, 0 when it gives none).
    struct Listener {
        // Whether a watcher with a registered host runs now; told on every change.
        std::function<void(bool available)> hostChanged;
        std::function<void(int32 x, int32 y)> activate;           // the primary click
        std::function<void(int32 x, int32 y)> secondaryActivate;  // the middle click
        std::function<void(int32 x, int32 y)> contextMenu;        // the secondary click
        // The process ids of the hosts as now known; told on every change.
        std::function<void(std::vector<int32> pids)> hostProcesses;
    };

    // How many of the connections that called the item are remembered with their processes.
    static constexpr size_t kMostPeers = 8;

    // What exports the item's menu (com.canonical.dbusmenu) at kMenuPath, for hosts that draw
    // menus themselves: made with the bus before the bus's thread starts, then used and
    // destroyed only on that thread (through RunOnBus), before the bus closes. May be empty.
    using MenuExport = std::function<std::shared_ptr<void>(sd_bus* bus, const char* path)>;

    // Connects to the session bus that DBUS_SESSION_BUS_ADDRESS names and serves the item named
    // `name`, not yet registered. Null when the variable names no bus (`whyNot` left empty: no
    // bus is no fault) or the bus cannot be reached (`whyNot` says why).
    static std::unique_ptr<StatusNotifierItem> Open(const std::string& name, Listener listener,
                                                    MenuExport menu, std::string* whyNot);
    // Leaves the bus (the watcher forgets the item as its name goes).
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Whether a watcher with a registered host runs (as last heard).
    bool HostAvailable() const { return fHostAvailable.load(); }
    // The item's own bus name, org.kde.StatusNotifierItem-<pid>-<n>.
    const std::string& BusName() const { return fBusName; }

    // Takes the bus name and registers with the watcher (once each watcher), and again with
    // every watcher that starts, until Withdraw, which gives the name up.
    void Register();
    void Withdraw();
    // The IconPixmap pictures, largest last as hosts like them; NewIcon follows.
    void SetIcons(std::vector<TrayIconImage> icons);
    // Runs `work` on the bus's thread (soon, in the order given).
    void RunOnBus(std::function<void()> work);

private:
    StatusNotifierItem(sd_bus* bus, std::string name, Listener listener);

    // The bus's callbacks (status_notifier_item.cpp).
    struct Callbacks;
    friend struct Callbacks;

    void _Loop();
    void _AskHostRegistered();
    void _SetWatcher(const std::string& owner);
    void _SetHostRegistered(bool registered);
    void _RegisterWithWatcher();
    void _Register();
    void _Withdraw();
    // A connection that called the item (or the watcher): its process is asked of the bus once
    // the call at hand is done (no call of the item's own is made inside a callback).
    void _NotePeer(const char* uniqueName);
    void _AskPeerProcess(const std::string& uniqueName);

    sd_bus* fBus;
    const std::string fName;
    const Listener fListener;
    std::string fBusName;
    std::vector<sd_bus_slot*> fSlots;
    std::shared_ptr<void> fMenu;

    // Owned by the bus's thread once it runs.
    std::string fWatcherOwner;
    bool fHostRegistered = false;
    bool fWantsRegistered = false;
    bool fOwnsName = false;
    std::string fRegisteredWith;  // the watcher (unique name) told of the item last
    std::vector<TrayIconImage> fIcons;
    std::vector<std::pair<std::string, int32>> fPeers;  // oldest first; pid 0 until known

    std::atomic<bool> fHostAvailable{false};

    std::mutex fWorkLock;
    std::deque<std::function<void()>> fWork;
    bool fQuit = false;
    int fWake = -1;  // an eventfd: work is waiting
    std::thread fThread;
};

}  // namespace kit
