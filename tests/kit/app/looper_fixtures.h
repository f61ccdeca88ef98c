// Loopers and handlers that write down what reaches them, with waits that end on a condition or
// a bounded time-out, for the looper, messenger, runner and application tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/app/handler.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/support/thread.h"
#include "tests/support/poll.h"

namespace looper_testing {

// Long enough for a loaded machine under a sanitizer, short enough to fail a test that hangs.
constexpr bigtime_t kTimeout = 10000000;

// Messages with this code are passed on to the base class, so the default handling runs.
constexpr uint32 kPassOn = 'tPSO';

struct Received {
    uint32 what;
    int32 value;       // the message's int32 "i", or -1
    thread_id thread;  // the thread that handled it
    bool locked;       // whether that thread held the looper's lock
    const BHandler* handler;
};

// A list of received messages that tests can wait on.
class Journal {
public:
    // Notifies with the lock held: a waiter may destroy the journal as soon as it wakes.
    void Add(const Received& entry) {
        std::lock_guard<std::mutex> guard(fMutex);
        fEntries.push_back(entry);
        fChanged.notify_all();
    }

    bool WaitForCount(size_t count, bigtime_t timeout = kTimeout) {
        std::unique_lock<std::mutex> guard(fMutex);
        return fChanged.wait_for(guard, std::chrono::microseconds(timeout),
                                 [&] { return fEntries.size() >= count; });
    }

    std::vector<Received> Entries() const {
        std::lock_guard<std::mutex> guard(fMutex);
        return fEntries;
    }

    size_t Count() const {
        std::lock_guard<std::mutex> guard(fMutex);
        return fEntries.size();
    }

private:
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<Received> fEntries;
};

// A one-shot event that a test waits for.
class Signal {
public:
    // Notifies with the lock held: a waiter may destroy the signal as soon as it wakes.
    void Set() {
        std::lock_guard<std::mutex> guard(fMutex);
        fSet = true;
        fChanged.notify_all();
    }
    bool Wait(bigtime_t timeout = kTimeout) {
        std::unique_lock<std::mutex> guard(fMutex);
        return fChanged.wait_for(guard, std::chrono::microseconds(timeout), [&] { return fSet; });
    }
    bool IsSet() {
        std::lock_guard<std::mutex> guard(fMutex);
        return fSet;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fSet = false;
};

inline Received describe(BMessage* message, const BHandler* handler) {
    BLooper* looper = handler->Looper();
    return {message->what, message->GetInt32("i", -1), find_thread(nullptr),
            looper && looper->IsLocked(), handler};
}

class RecordingHandler : public BHandler {
public:
    explicit RecordingHandler(Journal& journal, const char* name = nullptr)
        : BHandler(name), fJournal(journal) {}

    void MessageReceived(BMessage* message) override {
        if (message->what == kPassOn) {
            BHandler::MessageReceived(message);
            return;
        }
        fJournal.Add(describe(message, this));
    }

private:
    Journal& fJournal;
};

// Records every message addressed to it; sets `gone` (when given) from its destructor.
class RecordingLooper : public BLooper {
public:
    explicit RecordingLooper(Journal& journal, Signal* gone = nullptr,
                             int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
        : BLooper("recording looper", B_NORMAL_PRIORITY, capacity),
          fJournal(journal),
          fGone(gone) {}
    ~RecordingLooper() override {
        if (fGone) fGone->Set();
    }

    void MessageReceived(BMessage* message) override {
        if (message->what == kPassOn) {
            BLooper::MessageReceived(message);
            return;
        }
        fJournal.Add(describe(message, this));
    }

    bool QuitRequested() override { return fAgreeToQuit; }
    void SetAgreeToQuit(bool agree) { fAgreeToQuit = agree; }

private:
    Journal& fJournal;
    Signal* fGone;
    bool fAgreeToQuit = true;
};

// Quits a looper from the test thread, as the kit asks: with its lock held.
inline void quit(BLooper* looper) {
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

inline BMessage numbered(uint32 what, int32 i) {
    BMessage message(what);
    EXPECT_EQ(message.AddInt32("i", i), B_OK);
    return message;
}

// For states that nothing signals (a runner's schedule): true once `condition` holds.
inline bool wait_until(const std::function<bool()>& condition, bigtime_t timeout = kTimeout) {
    return testing_support::poll_until(condition, timeout);
}

}  // namespace looper_testing
