// FakeWatcher: org.kde.StatusNotifierWatcher on a test's bus, as a panel runs it, with a host
// registered or not. It records the items that register and counts the NewIcon signals they
// send. Each Start is a new connection (a panel started again has a new unique name); Stop
// closes it, as a panel that ends.
//
// Threads: the bus of a started watcher belongs to a thread of its own; the methods may be
// called from any thread.
#pragma once

#include <systemd/sd-bus.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class FakeWatcher {
public:
    explicit FakeWatcher(std::string address) : fAddress(std::move(address)) {}
    ~FakeWatcher() { Stop(); }
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    // Connects and takes the watcher's name; false (with a line on standard error) when it
    // could not.
    bool Start(bool withHost);
    void Stop();
    // A host starts: IsStatusNotifierHostRegistered becomes true, StatusNotifierHostRegistered
    // is sent.
    void RegisterHost();

    // Every service that registered, in order, over every Start.
    std::vector<std::string> Registered() const;
    // The NewIcon signals heard while started.
    int NewIcons() const;

private:
    struct Callbacks;

    void _Loop();
    void _Run(std::function<void()> work);

    const std::string fAddress;
    sd_bus* fBus = nullptr;  // the loop's once it runs
    std::vector<sd_bus_slot*> fSlots;
    bool fHost = false;               // the loop's
    std::vector<std::string> fItems;  // the loop's: registered since this Start

    mutable std::mutex fLock;
    std::vector<std::string> fRegistered;
    int fNewIcons = 0;
    std::deque<std::function<void()>> fWork;
    bool fQuit = false;
    int fWake = -1;
    std::thread fThread;
};

}  // namespace testing_support
