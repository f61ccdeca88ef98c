#include "kit/deskbar/status_notifier_item.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kit {

namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kHostRegisteredProperty = "IsStatusNotifierHostRegistered";
// A watcher that does not answer must not hold the item up for long.
constexpr uint64_t kCallTimeout = 2000000;  // microseconds

// The bus's own clock is CLOCK_MONOTONIC, in microseconds.
int poll_timeout(sd_bus* bus) {
    // The result is in poll's terms: -1 waits without a limit, when the bus has no deadline or
    // cannot tell, and 0 means that the deadline has passed.
    uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t present = uint64_t(now.tv_sec) * 1000000 + uint64_t(now.tv_nsec) / 1000;
    if (until <= present) return 0;
    // Rounded up, so that poll does not wake just short of the deadline and spin: 1500
    // microseconds left give (1500 + 999) / 1000 = 2 ms. The cap of 60000 ms keeps the value
    // within an int; waking early only means that the loop works the timeout out again.
    return int(std::min<uint64_t>((until - present + 999) / 1000, 60000));
}

// Appends an array of (width, height, bytes) pictures. An empty list still gives a complete, empty
// array, as the property's type demands. The first error ends the work and is returned.
int append_pixmaps(sd_bus_message* reply, const std::vector<TrayIconImage>& icons) {
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    for (const TrayIconImage& icon : icons) {
        if (r < 0) break;
        const std::vector<uint8> bytes = tray_icon_argb_bytes(icon);
        r = sd_bus_message_open_container(reply, 'r', "iiay");
        if (r >= 0)
            r = sd_bus_message_append(reply, "ii", int32_t(icon.width), int32_t(icon.height));
        if (r >= 0) r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size());
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

}  // namespace

struct StatusNotifierItem::Callbacks {
    static int GetProperty(sd_bus*, const char*, const char*, const char* property,
                           sd_bus_message* reply, void* data, sd_bus_error*) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        if (sd_bus_message* call = sd_bus_get_current_message(self->fBus))
            self->_NotePeer(sd_bus_message_get_sender(call));
        const std::string name = property;
        if (name == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
        if (name == "Id" || name == "Title")
            return sd_bus_message_append(reply, "s", self->fName.c_str());
        if (name == "Status") return sd_bus_message_append(reply, "s", "Active");
        if (name == "WindowId") return sd_bus_message_append(reply, "i", int32_t(0));
        if (name == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
        if (name == "Menu") return sd_bus_message_append(reply, "o", kMenuPath);
        if (name == "IconPixmap") return append_pixmaps(reply, self->fIcons);
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
            return append_pixmaps(reply, {});
        if (name == "ToolTip") {
            // (icon name, icon pixmaps, title, description)
            int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
            if (r >= 0) r = sd_bus_message_append(reply, "s", "");
            if (r >= 0) r = append_pixmaps(reply, {});
            if (r >= 0) r = sd_bus_message_append(reply, "ss", self->fName.c_str(), "");
            if (r >= 0) r = sd_bus_message_close_container(reply);
            return r;
        }
        // IconName, OverlayIconName, AttentionIconName, AttentionMovieName, IconThemePath:
        // the item has pictures, not names of themed icons.
        return sd_bus_message_append(reply, "s", "");
    }

    static int Method(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        self->_NotePeer(sd_bus_message_get_sender(message));
        const std::string member = sd_bus_message_get_member(message);
        int32_t x = 0, y = 0;
        if (member != "Scroll") {
            const int r = sd_bus_message_read(message, "ii", &x, &y);
            if (r < 0) return r;
        }
        const Listener& listener = self->fListener;
        if (member == "Activate" && listener.activate) listener.activate(x, y);
        if (member == "SecondaryActivate" && listener.secondaryActivate)
            listener.secondaryActivate(x, y);
        if (member == "ContextMenu" && listener.contextMenu) listener.contextMenu(x, y);
        return sd_bus_reply_method_return(message, "");
    }

    // The signal carries the name, its old owner and its new one; the new one is empty when the
    // name has no owner any more. When one watcher replaces another directly, _SetWatcher gets the
    // new owner without an empty step between.
    static int WatcherOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
        const char *name = nullptr, *from = nullptr, *to = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &from, &to) < 0 || !name ||
            std::strcmp(name, kWatcher) != 0)
            return 0;
        static_cast<StatusNotifierItem*>(data)->_SetWatcher(to ? to : "");
        return 0;
    }

    static int HostsChanged(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        // Only the watcher's word counts.
        const char* sender = sd_bus_message_get_sender(message);
        // Both sides are unique connection names, so they compare directly. The match rules for
        // these signals name no sender, so the test has to be made here.
        if (!sender || self->fWatcherOwner != sender) return 0;
        if (std::strcmp(sd_bus_message_get_member(message), "StatusNotifierHostRegistered") == 0)
            self->_SetHostRegistered(true);
        else
            self->_AskHostRegistered();  // another host may still be there
        return 0;
    }

    // Takes the answer to _AskHostRegistered. An error reply, a timeout included, leaves
    // `registered` at 0 and so counts as no host.
    static int HostRegisteredAnswer(sd_bus_message* reply, void* data, sd_bus_error*) {
        auto* self = static_cast<StatusNotifierItem*>(data);
        int registered = 0;
        if (!sd_bus_message_is_method_error(reply, nullptr) &&
            sd_bus_message_enter_container(reply, 'v', "b") >= 0)
            (void)sd_bus_message_read(reply, "b", &registered);
        self->_SetHostRegistered(registered != 0);
        return 0;
    }

    // The table is static because sd-bus keeps a pointer to it for as long as the object is
    // exported. The offset 0 in each property hands the getter the item itself as `data`. CONST
    // marks values that hosts may cache, so a property that begins to change must lose that flag.
    static const sd_bus_vtable* Vtable() {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("Category", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Id", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Title", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Status", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("WindowId", "i", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("IconThemePath", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("ItemIsMenu", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_PROPERTY("Menu", "o", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            // Hosts learn of a new picture from NewIcon and read it again.
            SD_BUS_PROPERTY("IconName", "s", GetProperty, 0, 0),
            SD_BUS_PROPERTY("IconPixmap", "a(iiay)", GetProperty, 0, 0),
            SD_BUS_PROPERTY("OverlayIconName", "s", GetProperty, 0, 0),
            SD_BUS_PROPERTY("OverlayIconPixmap", "a(iiay)", GetProperty, 0, 0),
            SD_BUS_PROPERTY("AttentionIconName", "s", GetProperty, 0, 0),
            SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", GetProperty, 0, 0),
            SD_BUS_PROPERTY("AttentionMovieName", "s", GetProperty, 0, 0),
            SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", GetProperty, 0, 0),
            SD_BUS_METHOD("ContextMenu", "ii", "", Method, 0),
            SD_BUS_METHOD("Activate", "ii", "", Method, 0),
            SD_BUS_METHOD("SecondaryActivate", "ii", "", Method, 0),
            SD_BUS_METHOD("Scroll", "is", "", Method, 0),
            SD_BUS_SIGNAL("NewTitle", "", 0),
            SD_BUS_SIGNAL("NewIcon", "", 0),
            SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
            SD_BUS_SIGNAL("NewOverlayIcon", "", 0),
            SD_BUS_SIGNAL("NewToolTip", "", 0),
            SD_BUS_SIGNAL("NewStatus", "s", 0),
            SD_BUS_VTABLE_END,
        };
        return vtable;
    }
};

// --- Opening and closing

std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Open(const std::string& name,
                                                             Listener listener, MenuExport menu,
                                                             std::string* whyNot) {
    if (whyNot) whyNot->clear();
    // Only the bus the session names: sd-bus would otherwise guess one, and a process started
    // without a session bus behaves as it always has.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Null with an empty `whyNot` means that the session names no bus, which callers can tell from
    // a failure.
    if (!address || !*address) return nullptr;
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    if (r >= 0) r = sd_bus_set_address(bus, address);
    // As a bus client the connection greets the bus daemon when started and gets its unique name;
    // without this it would speak to a single peer.
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_set_method_call_timeout(bus, kCallTimeout);
    if (r >= 0) r = sd_bus_start(bus);
    if (r < 0) {
        if (whyNot) *whyNot = std::string("cannot reach the session bus: ") + std::strerror(-r);
        // `bus` is still null when sd_bus_new failed, which this call accepts.
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    // The item owns the bus from here on: the early returns below destroy it, and its destructor
    // closes the bus.
    std::unique_ptr<StatusNotifierItem> item(
        new StatusNotifierItem(bus, name, std::move(listener)));
    StatusNotifierItem* self = item.get();
    // Gives sd-bus the address of a fresh null entry to store the slot in. The address is used
    // during that one call, so the container may grow afterwards. An entry left null by a failed
    // call is harmless to release.
    auto slot = [self]() -> sd_bus_slot** { return &self->fSlots.emplace_back(nullptr); };
    r = sd_bus_add_object_vtable(bus, slot(), kObjectPath, kInterface, Callbacks::Vtable(), self);
    // The watcher's coming and going, and its hosts' (matches first, then the question, so
    // that no change falls between them).
    const std::string ownerRule =
        std::string(
            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
            "member='NameOwnerChanged',arg0='") +
        kWatcher + "'";
    if (r >= 0)
        r = sd_bus_add_match(bus, slot(), ownerRule.c_str(), Callbacks::WatcherOwnerChanged, self);
    for (const char* member : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        const std::string rule =
            std::string("type='signal',interface='") + kWatcher + "',member='" + member + "'";
        if (r >= 0) r = sd_bus_add_match(bus, slot(), rule.c_str(), Callbacks::HostsChanged, self);
    }
    if (r < 0) {
        if (whyNot) *whyNot = std::string("cannot serve on the session bus: ") + std::strerror(-r);
        return nullptr;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* owner = nullptr;
    // An error here is the ordinary case of no watcher running: the owner stays empty, Open still
    // succeeds, and the match above reports a watcher that comes later.
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s",
                           kWatcher) >= 0 &&
        sd_bus_message_read(reply, "s", &owner) >= 0 && owner) {
        // Copied, because `owner` points into the reply released below.
        self->fWatcherOwner = owner;
        int registered = 0;
        // An sd_bus_error must be clear before it is passed to another call.
        sd_bus_error_free(&error);
        if (sd_bus_get_property_trivial(bus, kWatcher, kWatcherPath, kWatcher,
                                        kHostRegisteredProperty, &error, 'b', &registered) >= 0)
            self->fHostRegistered = registered != 0;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    // Set directly and not through _SetHostRegistered, so the listener is not called for the state
    // found at opening, just for later changes.
    self->fHostAvailable = !self->fWatcherOwner.empty() && self->fHostRegistered;
    if (menu) self->fMenu = menu(bus, kMenuPath);

    // The eventfd keeps its count until it is read, so a wake-up written while the loop is busy
    // still ends its next poll.
    self->fWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (self->fWake < 0) {
        if (whyNot)
            *whyNot = std::string("cannot serve on the session bus: ") + std::strerror(errno);
        return nullptr;
    }
    // Started last: until now no other thread could touch the bus or the item's fields, so the
    // setup above needs no lock.
    self->fThread = std::thread([self] { self->_Loop(); });
    return item;
}

// The process id and a serial number keep the names of several items apart: the first item of
// process 4321 gets the ending -4321-1. The name is made here but not requested until _Register.
StatusNotifierItem::StatusNotifierItem(sd_bus* bus, std::string name, Listener listener)
    : fBus(bus), fName(std::move(name)), fListener(std::move(listener)) {
    static std::atomic<int32> serial{0};
    fBusName = std::string("org.kde.StatusNotifierItem-") + std::to_string(::getpid()) + "-" +
               std::to_string(++serial);
}

// With the thread running, the destructor tells it to quit and waits while it releases what
// belongs to the bus. It must therefore not run on the bus's thread, for instance from a listener,
// since a thread cannot join itself.
StatusNotifierItem::~StatusNotifierItem() {
    if (fThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(fWorkLock);
            fQuit = true;
        }
        const uint64_t one = 1;
        (void)!::write(fWake, &one, sizeof one);
        fThread.join();
    } else {
        // Never started: nothing but this thread has seen the bus.
        fMenu.reset();
        for (sd_bus_slot* slot : fSlots) sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(fBus);
    }
    // Closed after the join, because the loop polls and reads it to the end.
    if (fWake >= 0) ::close(fWake);
}

// --- Work from other threads

void StatusNotifierItem::RunOnBus(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(fWorkLock);
        // Work that comes after quitting began is dropped. Work queued before still runs, since
        // the loop takes the queue and the flag under one lock.
        if (fQuit) return;
        fWork.push_back(std::move(work));
    }
    const uint64_t one = 1;
    (void)!::write(fWake, &one, sizeof one);
}

void StatusNotifierItem::Register() {
    RunOnBus([this] { _Register(); });
}

void StatusNotifierItem::Withdraw() {
    RunOnBus([this] { _Withdraw(); });
}

void StatusNotifierItem::SetIcons(std::vector<TrayIconImage> icons) {
    // The pictures travel inside the work item, so fIcons is touched on the bus's thread alone,
    // where GetProperty reads it. They are replaced before NewIcon is sent, because hosts read the
    // property again on that signal.
    RunOnBus([this, icons = std::move(icons)]() mutable {
        fIcons = std::move(icons);
        (void)sd_bus_emit_signal(fBus, kObjectPath, kInterface, "NewIcon", "");
    });
}

// --- The bus's thread

void StatusNotifierItem::_Loop() {
    bool lost = false;
    for (;;) {
        // The work given so far first, then one message of the bus, in turn: what another
        // thread asked for before a watcher came or went is done before the item hears of it
        // (a Withdraw before a new watcher is told of the item, not after).
        std::deque<std::function<void()>> work;
        bool quit;
        {
            std::lock_guard<std::mutex> lock(fWorkLock);
            // Swapped out so that the steps run without the lock; a step may then call RunOnBus
            // itself.
            work.swap(fWork);
            quit = fQuit;
        }
        for (auto& step : work) step();
        if (quit) break;
        if (!lost) {
            // Handles at most one message. A positive result means there may be more, already read
            // into the bus's buffer where poll would not see them, so the loop goes round again
            // without waiting.
            const int r = sd_bus_process(fBus, nullptr);
            if (r < 0) {
                // The bus went away (the session ends): no host can reach the item any more.
                lost = true;
                _SetWatcher("");
            }
            if (r > 0) continue;
        }
        if (!work.empty()) continue;  // what it sent goes out first
        // poll skips a negative descriptor, so a lost bus causes no wake-ups. The loop then lives
        // on for queued work and the request to quit.
        pollfd fds[2] = {{lost ? -1 : sd_bus_get_fd(fBus), 0, 0}, {fWake, POLLIN, 0}};
        // sd-bus names the events it needs, which include writability while output is still
        // waiting to go out.
        if (!lost) fds[0].events = short(sd_bus_get_events(fBus));
        if (::poll(fds, 2, lost ? -1 : poll_timeout(fBus)) < 0 && errno != EINTR) break;
        uint64_t count;
        // Reading sets the counter back to zero; otherwise each later poll would return at once.
        if (fds[1].revents & POLLIN) (void)!::read(fWake, &count, sizeof count);
    }
    // Everything of the bus ends on its thread.
    fMenu.reset();
    // Slots refer to the bus, so they are released before it is closed.
    for (sd_bus_slot* slot : fSlots) sd_bus_slot_unref(slot);
    fSlots.clear();
    sd_bus_flush_close_unref(fBus);
    fBus = nullptr;
}

// Asked without waiting, because it runs on the bus's thread, which a blocking call would stall.
// If the question cannot even be sent, no host is assumed.
void StatusNotifierItem::_AskHostRegistered() {
    // A floating call: its answer can only come while the loop runs, and `this` outlives it.
    if (sd_bus_call_method_async(
            fBus, nullptr, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
            Callbacks::HostRegisteredAnswer, this, "ss", kWatcher, kHostRegisteredProperty) < 0)
        _SetHostRegistered(false);
}

void StatusNotifierItem::_SetWatcher(const std::string& owner) {
    fWatcherOwner = owner;
    if (owner.empty()) {
        _SetHostRegistered(false);
        return;
    }
    _NotePeer(owner.c_str());
    // A watcher (re)started: it knows nothing of the item until told again.
    if (fWantsRegistered) _RegisterWithWatcher();
    _AskHostRegistered();
}

void StatusNotifierItem::_SetHostRegistered(bool registered) {
    fHostRegistered = registered;
    const bool available = !fWatcherOwner.empty() && fHostRegistered;
    // exchange stores the new state and returns the old one, so the listener hears of changes
    // alone: a second host registering leaves true at true and ends here.
    if (fHostAvailable.exchange(available) == available) return;
    if (fListener.hostChanged) fListener.hostChanged(available);
}

void StatusNotifierItem::_RegisterWithWatcher() {
    // Once a watcher: a host would show the item again at every registration.
    if (fWatcherOwner.empty() || !fOwnsName || fRegisteredWith == fWatcherOwner) return;
    // Remembered by unique name, which a bus does not give out twice: a watcher restarted as :1.35
    // after :1.20 differs from the stored name and is told again.
    fRegisteredWith = fWatcherOwner;
    // To that watcher's own connection, not to the watcher's name: a watcher that has gone
    // meanwhile is not heard of yet, and the name may be the next one's already, which the
    // item registers with when it hears of it.
    (void)sd_bus_call_method_async(fBus, nullptr, fWatcherOwner.c_str(), kWatcherPath, kWatcher,
                                   "RegisterStatusNotifierItem", nullptr, nullptr, "s",
                                   fBusName.c_str());
}

void StatusNotifierItem::_Register() {
    fWantsRegistered = true;
    _NotePeer(fWatcherOwner.c_str());
    if (!fOwnsName) fOwnsName = sd_bus_request_name(fBus, fBusName.c_str(), 0) >= 0;
    _RegisterWithWatcher();
}

// The watcher's interface has no call to unregister; it notices that the item's name has left the
// bus. Clearing the wish keeps a later watcher from being told of the item.
void StatusNotifierItem::_Withdraw() {
    fWantsRegistered = false;
    if (fOwnsName) (void)sd_bus_release_name(fBus, fBusName.c_str());
    fOwnsName = false;
    // Forgotten so that a later _Register announces the item again to the same watcher.
    fRegisteredWith.clear();
}

void StatusNotifierItem::_NotePeer(const char* uniqueName) {
    // Unique names only ("':1.42"): a well-known one may pass to another connection.
    if (!uniqueName || uniqueName[0] != ':') return;
    for (const auto& [name, pid] : fPeers)
        if (name == uniqueName) return;
    if (fPeers.size() == kMostPeers) fPeers.erase(fPeers.begin());
    fPeers.emplace_back(uniqueName, 0);
    RunOnBus([this, name = std::string(uniqueName)] { _AskPeerProcess(name); });
}

void StatusNotifierItem::_AskPeerProcess(const std::string& uniqueName) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    uint32_t pid = 0;
    if (sd_bus_call_method(fBus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetConnectionUnixProcessID", &error, &reply,
                           "s", uniqueName.c_str()) >= 0)
        (void)sd_bus_message_read(reply, "u", &pid);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    // The item's own process is never its host: its windows' presses are its own business.
    if (pid == uint32_t(::getpid())) pid = 0;
    bool changed = false;
    for (auto& [name, known] : fPeers)
        if (name == uniqueName && pid != 0 && known != int32(pid)) {
            known = int32(pid);
            changed = true;
        }
    if (!changed || !fListener.hostProcesses) return;
    std::vector<int32> pids;
    for (const auto& [name, known] : fPeers)
        if (known != 0 && std::find(pids.begin(), pids.end(), known) == pids.end())
            pids.push_back(known);
    fListener.hostProcesses(std::move(pids));
}

}  // namespace kit
