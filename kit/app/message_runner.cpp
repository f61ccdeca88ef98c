#include "kit/app/message_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "kit/app/message.h"
#include "kit/app/message_delivery.h"
#include "kit/support/thread.h"

namespace {

// The one timer thread of all runners. Copies are sent with the schedule's lock held: a send
// only queues (with a zero time-out, it never waits), and holding the lock is what guarantees
// that a runner being removed sends nothing after Remove() returns.
class RunnerSchedule {
public:
    static RunnerSchedule& Default() {
        static RunnerSchedule* schedule = new RunnerSchedule;
        return *schedule;
    }

    int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval, int32 count,
              const BMessenger& replyTo, bool detached) {
        std::lock_guard<std::mutex> guard(fMutex);
        if (!fThreadStarted) {
            const thread_id thread =
                spawn_thread(_ThreadEntry, "message runner", B_DISPLAY_PRIORITY, this);
            if (thread < 0 || resume_thread(thread) != B_OK) return -1;
            fThreadStarted = true;
        }
        const int32 id = fNextId++;
        Entry& entry = fEntries[id];
        entry.target = target;
        entry.message = message;
        entry.message._Delivery().reset();  // a received message's reply duty stays with it
        entry.replyTo = replyTo;
        entry.interval = interval;
        entry.count = count;
        entry.next = system_time() + interval;
        entry.detached = detached;
        fChanged.notify_one();
        return id;
    }

    void Remove(int32 id) {
        std::lock_guard<std::mutex> guard(fMutex);
        fEntries.erase(id);
    }

    status_t SetInterval(int32 id, bigtime_t interval) {
        std::lock_guard<std::mutex> guard(fMutex);
        Entry* entry = _Active(id);
        if (!entry) return B_NO_INIT;
        entry->interval = interval;
        entry->next = system_time() + interval;
        fChanged.notify_one();
        return B_OK;
    }

    status_t SetCount(int32 id, int32 count) {
        std::lock_guard<std::mutex> guard(fMutex);
        Entry* entry = _Active(id);
        if (!entry) return B_NO_INIT;
        entry->count = count;
        return B_OK;
    }

    status_t GetInfo(int32 id, bigtime_t* interval, int32* count) {
        std::lock_guard<std::mutex> guard(fMutex);
        Entry* entry = _Active(id);
        if (!entry) return B_NO_INIT;
        if (interval) *interval = entry->interval;
        if (count) *count = entry->count;
        return B_OK;
    }

private:
    struct Entry {
        BMessenger target;
        BMessage message;
        BMessenger replyTo;
        bigtime_t interval = 0;
        int32 count = -1;  // copies still to send; -1 without limit
        bigtime_t next = 0;
        bool detached = false;
        bool ended = false;
    };

    RunnerSchedule() = default;

    Entry* _Active(int32 id) {
        auto it = fEntries.find(id);
        return it == fEntries.end() || it->second.ended ? nullptr : &it->second;
    }

    static int32 _ThreadEntry(void* schedule) {
        static_cast<RunnerSchedule*>(schedule)->_Run();
        return B_OK;
    }

    void _Fire(Entry& entry, bigtime_t now) {
        delivery_request request;
        request.replyTo = entry.replyTo;
        request.timeout = 0;
        const status_t status = deliver_message(entry.target, entry.message, request);
        if (status == B_BAD_PORT_ID || status == B_BAD_HANDLER) {
            entry.ended = true;  // the target went away: end quietly
            return;
        }
        // A copy refused by a full queue is not counted; the next interval tries again.
        if (status == B_OK && entry.count > 0 && --entry.count == 0) entry.ended = true;
        entry.next += entry.interval;
        if (entry.next <= now) entry.next = now + entry.interval;  // fell behind: no burst
    }

    void _Run() {
        std::unique_lock<std::mutex> guard(fMutex);
        for (;;) {
            const bigtime_t now = system_time();
            bigtime_t earliest = B_INFINITE_TIMEOUT;
            for (auto it = fEntries.begin(); it != fEntries.end();) {
                Entry& entry = it->second;
                if (!entry.ended && entry.next <= now) _Fire(entry, now);
                if (entry.ended && entry.detached) {
                    it = fEntries.erase(it);
                    continue;
                }
                if (!entry.ended) earliest = std::min(earliest, entry.next);
                ++it;
            }
            // Woken early by any change to the schedule; the loop then looks again.
            if (earliest == B_INFINITE_TIMEOUT)
                fChanged.wait(guard);
            else
                fChanged.wait_for(guard, std::chrono::microseconds(earliest - now));
        }
    }

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::map<int32, Entry> fEntries;
    int32 fNextId = 1;
    bool fThreadStarted = false;
};

bool valid_arguments(const BMessenger& target, const BMessage* message, bigtime_t interval,
                     int32 count) {
    return message && interval > 0 && (count > 0 || count == -1) && target.IsValid();
}

}  // namespace

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count, BMessenger replyTo) {
    _Start(target, message, interval, count, replyTo);
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count, BMessenger replyTo) {
    _Start(target, &message, interval, count, replyTo);
}

BMessageRunner::~BMessageRunner() {
    if (fId >= 0) RunnerSchedule::Default().Remove(fId);
}

void BMessageRunner::_Start(BMessenger target, const BMessage* message, bigtime_t interval,
                            int32 count, BMessenger replyTo) {
    if (!valid_arguments(target, message, interval, count)) {
        fStatus = B_BAD_VALUE;
        return;
    }
    fId = RunnerSchedule::Default().Add(target, *message, interval, count, replyTo, false);
    fStatus = fId >= 0 ? B_OK : B_NO_MEMORY;
}

status_t BMessageRunner::SetInterval(bigtime_t interval) {
    if (interval <= 0) return B_BAD_VALUE;
    return fId >= 0 ? RunnerSchedule::Default().SetInterval(fId, interval) : B_NO_INIT;
}

status_t BMessageRunner::SetCount(int32 count) {
    if (count == 0 || count < -1) return B_BAD_VALUE;
    return fId >= 0 ? RunnerSchedule::Default().SetCount(fId, count) : B_NO_INIT;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const {
    return fId >= 0 ? RunnerSchedule::Default().GetInfo(fId, interval, count) : B_NO_INIT;
}

status_t BMessageRunner::StartSending(BMessenger target, const BMessage* message,
                                      bigtime_t interval, int32 count, BMessenger replyTo) {
    if (count < 1 || !valid_arguments(target, message, interval, count)) return B_BAD_VALUE;
    // Nobody holds this one: it leaves the schedule when it ends.
    return RunnerSchedule::Default().Add(target, *message, interval, count, replyTo, true) >= 0
               ? B_OK
               : B_NO_MEMORY;
}
