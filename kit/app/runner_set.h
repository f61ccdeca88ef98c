// RunnerSet: the message runners aimed at one looper, kept by that looper's port and served by
// the looper's own thread. The thread waits for messages until the earliest runner is due, then
// calls FireDue, which queues the copies that are due; so a copy costs no other thread a wake-up.
//
// Every change is made under the set's mutex, and copies are queued with it held, which is what
// guarantees that a runner removed (or changed) from any thread sends nothing once Remove returns.
// The set tells its port the earliest due time whenever that may have changed, also with the
// mutex held, so the port's idea of it is never older than the set's. Kit-internal.
#pragma once

#include <map>
#include <mutex>

#include "kit/app/message.h"
#include "kit/app/messenger.h"
#include "kit/support/support_defs.h"

namespace kit {

class RunnerSet {
public:
    // Told the earliest due time (B_INFINITE_TIMEOUT: none) after every change that may move it.
    class Listener {
    public:
        virtual void RunnersDueAt(bigtime_t earliest) = 0;

    protected:
        ~Listener() = default;
    };

    explicit RunnerSet(Listener* listener) : fListener(listener) {}
    RunnerSet(const RunnerSet&) = delete;
    RunnerSet& operator=(const RunnerSet&) = delete;

    // A runner whose first copy is due one interval from now; its id within this set. A closed
    // set takes it as one that has ended already. `detached` runners leave the set when they end.
    int32 Add(const BMessenger& target, const BMessage& message, bigtime_t interval, int32 count,
              const BMessenger& replyTo, bool detached);
    void Remove(int32 id);
    status_t SetInterval(int32 id, bigtime_t interval);  // B_NO_INIT once the runner has ended
    status_t SetCount(int32 id, int32 count);
    status_t GetInfo(int32 id, bigtime_t* interval, int32* count) const;

    // Queues the copies due by `now`, on the looper's thread.
    void FireDue(bigtime_t now);
    // The looper is going away: every runner ends, and the listener is never called again.
    void Close();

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

    Entry* _Active(int32 id);
    const Entry* _Active(int32 id) const;
    void _Fire(Entry& entry, bigtime_t now);
    void _Tell();  // the earliest due time, to the listener

    mutable std::mutex fMutex;
    std::map<int32, Entry> fEntries;
    int32 fNextId = 1;
    Listener* fListener;  // null once closed
};

}  // namespace kit
