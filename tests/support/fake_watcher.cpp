/*
 * Serves the watcher object over sd-bus from one thread and passes work to it through a locked
 * queue. Start connects, publishes the object and its name, then leaves the connection to _Loop,
 * which uses it until it closes it. Callbacks run inside sd_bus_process on that thread and leave
 * what tests ask for in members guarded by fLock. In the other direction, _Run queues a step and
 * writes to the eventfd fWake, which ends the loop's poll; Stop sets fQuit, wakes the loop the
 * same way and joins it.
 */
#include "tests/support/fake_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace testing_support {

namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";

}  // namespace

struct FakeWatcher::Callbacks {
    static int RegisterItem(sd_bus_message* message, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeWatcher*>(data);
        const char* service = nullptr;
        if (sd_bus_message_read(message, "s", &service) < 0 || !service) return -EINVAL;
        // Only bus callbacks read this list while the loop runs, so it needs no lock. The locked
        // copy below serves other threads and, unlike this list, outlives the next Start.
        self->fItems.push_back(service);
        {
            std::lock_guard<std::mutex> lock(self->fLock);
            self->fRegistered.push_back(service);
        }
        (void)sd_bus_emit_signal(self->fBus, kPath, kName, "StatusNotifierItemRegistered", "s",
                                 service);
        return sd_bus_reply_method_return(message, "");
    }
    static int RegisterHost(sd_bus_message* message, void*, sd_bus_error*) {
        return sd_bus_reply_method_return(message, "");
    }
    static int Items(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                     void* data, sd_bus_error*) {
        auto* self = static_cast<FakeWatcher*>(data);
        int r = sd_bus_message_open_container(reply, 'a', "s");
        // The first failure stays in r, so the remaining appends are skipped and that error is
        // returned.
        for (const std::string& item : self->fItems)
            if (r >= 0) r = sd_bus_message_append(reply, "s", item.c_str());
        return r < 0 ? r : sd_bus_message_close_container(reply);
    }
    static int HostRegistered(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                              void* data, sd_bus_error*) {
        return sd_bus_message_append(reply, "b", static_cast<FakeWatcher*>(data)->fHost ? 1 : 0);
    }
    static int Version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                       sd_bus_error*) {
        return sd_bus_message_append(reply, "i", 0);
    }
    static int NewIcon(sd_bus_message*, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeWatcher*>(data);
        std::lock_guard<std::mutex> lock(self->fLock);
        self->fNewIcons++;
        // Zero leaves the signal unconsumed, so other handlers may still see it.
        return 0;
    }
    // Static because sd-bus keeps using the table for as long as the object is registered.
    static const sd_bus_vtable* Vtable() {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", RegisterItem, 0),
            SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", RegisterHost, 0),
            SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", Items, 0, 0),
            SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", HostRegistered, 0, 0),
            SD_BUS_PROPERTY("ProtocolVersion", "i", Version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
            SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
            SD_BUS_SIGNAL("StatusNotifierItemUnregistered", "s", 0),
            SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
            SD_BUS_SIGNAL("StatusNotifierHostUnregistered", "", 0),
            SD_BUS_VTABLE_END,
        };
        return vtable;
    }
};

bool FakeWatcher::Start(bool withHost) {
    // Joins a running loop first, so the loop's members can be reset below without a lock.
    // fRegistered and fNewIcons are kept and add up over restarts.
    Stop();
    sd_bus* bus = nullptr;
    int r = sd_bus_new(&bus);
    // Each step runs only while r is not negative, so the first error falls through to the single
    // clean-up branch.
    if (r >= 0) r = sd_bus_set_address(bus, fAddress.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
    if (r >= 0) r = sd_bus_start(bus);
    fHost = withHost;
    fItems.clear();
    if (r >= 0)
        r = sd_bus_add_object_vtable(bus, &fSlots.emplace_back(nullptr), kPath, kName,
                                     Callbacks::Vtable(), this);
    if (r >= 0)
        r = sd_bus_add_match(bus, &fSlots.emplace_back(nullptr),
                             "type='signal',interface='org.kde.StatusNotifierItem',"
                             "member='NewIcon'",
                             Callbacks::NewIcon, this);
    // The name is requested last, so a client that sees it appear already finds the object behind
    // it.
    if (r >= 0) r = sd_bus_request_name(bus, kName, 0);
    if (r < 0) {
        std::fprintf(stderr, "fake watcher: %s\n", std::strerror(-r));
        for (sd_bus_slot* slot : fSlots) sd_bus_slot_unref(slot);
        fSlots.clear();
        sd_bus_flush_close_unref(bus);
        return false;
    }
    fBus = bus;
    fWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    fQuit = false;
    fThread = std::thread([this] { _Loop(); });
    return true;
}

void FakeWatcher::Stop() {
    if (!fThread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fQuit = true;
    }
    // The eventfd keeps its count until it is read, so a wake-up written before the loop reaches
    // poll is not lost.
    const uint64_t one = 1;
    (void)!::write(fWake, &one, sizeof one);
    fThread.join();
    ::close(fWake);
    fWake = -1;
}

void FakeWatcher::RegisterHost() {
    _Run([this] {
        fHost = true;
        (void)sd_bus_emit_signal(fBus, kPath, kName, "StatusNotifierHostRegistered", "");
    });
}

std::vector<std::string> FakeWatcher::Registered() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fRegistered;
}

int FakeWatcher::NewIcons() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fNewIcons;
}

void FakeWatcher::_Run(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Work for a watcher that is not running, or is already stopping, is dropped.
        if (!fThread.joinable() || fQuit) return;
        fWork.push_back(std::move(work));
    }
    const uint64_t one = 1;
    (void)!::write(fWake, &one, sizeof one);
}

void FakeWatcher::_Loop() {
    for (;;) {
        int r;
        // Handles messages until nothing is left to do at once; sleeping earlier could leave
        // messages already read from the socket waiting.
        do r = sd_bus_process(fBus, nullptr);
        while (r > 0);
        if (r < 0) break;
        std::deque<std::function<void()>> work;
        bool quit;
        {
            std::lock_guard<std::mutex> lock(fLock);
            // Taking the queue and fQuit under one lock means that steps queued before Stop still
            // run before the loop ends. The steps themselves run unlocked, so other threads can
            // queue meanwhile.
            work.swap(fWork);
            quit = fQuit;
        }
        for (auto& step : work) step();
        if (quit) break;
        // A step may have queued outgoing signals, so the bus is processed again before sleeping.
        if (!work.empty()) continue;
        pollfd fds[2] = {{sd_bus_get_fd(fBus), short(sd_bus_get_events(fBus)), 0},
                         {fWake, POLLIN, 0}};
        uint64_t until = 0;
        (void)sd_bus_get_timeout(fBus, &until);
        // Timers of the bus are rare here (none but call time-outs): a short poll is enough.
        (void)::poll(fds, 2, until == UINT64_MAX ? -1 : 10);
        uint64_t count;
        // Resets the count to zero; otherwise every later poll would return at once.
        if (fds[1].revents & POLLIN) (void)!::read(fWake, &count, sizeof count);
    }
    for (sd_bus_slot* slot : fSlots) sd_bus_slot_unref(slot);
    fSlots.clear();
    sd_bus_flush_close_unref(fBus);
    fBus = nullptr;
}

}  // namespace testing_support
