// LooperPort: a looper's queue and lock, kept apart from the looper object and shared with every
// sender that resolves a messenger to it. Senders hold the port, never the looper, so a looper
// that quits while a send is in flight only closes its port: the sender sees B_BAD_PORT_ID and
// nothing touches the deleted looper. It also keeps the message runners aimed at the looper: the
// looper's thread waits for messages only until the earliest of them is due, and queues their
// copies itself. Kit-internal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "kit/app/runner_set.h"
#include "kit/support/locker.h"
#include "kit/support/support_defs.h"

class BMessage;

namespace kit {

// Waits on `condition` until `ready()` holds, for at most `timeout` microseconds
// (B_INFINITE_TIMEOUT, or anything beyond a century: for ever, which also keeps the clock
// arithmetic from overflowing). Returns ready().
template <typename Predicate>
bool wait_microseconds(std::condition_variable& condition, std::unique_lock<std::mutex>& guard,
                       bigtime_t timeout, Predicate ready) {
    constexpr bigtime_t kCentury = 100LL * 365 * 24 * 3600 * 1000000;
    if (timeout >= kCentury) {
        condition.wait(guard, ready);
        return true;
    }
    return condition.wait_for(guard, std::chrono::microseconds(timeout < 0 ? 0 : timeout), ready);
}

class LooperPort final : private RunnerSet::Listener {
public:
    explicit LooperPort(int32 capacity);
    ~LooperPort();
    LooperPort(const LooperPort&) = delete;
    LooperPort& operator=(const LooperPort&) = delete;

    // Queues a message (ownership passes on success only). With `coalesce`, a still-queued
    // message with the same what and delivery target is replaced in place; with `keepQueued`
    // too, that message stays and this one is dropped (B_OK, ownership kept), in the same
    // step, so that a message older than the queued one never takes its place. When the queue
    // is full the sender waits up to `timeout` (the looper's own thread never waits:
    // B_WOULD_BLOCK). B_BAD_PORT_ID once the port stopped accepting.
    status_t Push(std::unique_ptr<BMessage>& message, bigtime_t timeout, bool coalesce,
                  bool keepQueued = false);
    // Whether a message with this what and delivery target waits in the queue.
    bool HasQueued(uint32 what, int32 target) const;
    // Queues ahead of everything waiting, ignoring the capacity.
    status_t PushFront(std::unique_ptr<BMessage> message);

    // Looper side: the next message, waiting as long as needed; null once the port stopped
    // accepting or the loop was interrupted. Marks the loop as dispatching until EndDispatch().
    // The copies of runners that are due are queued first, behind what already waits.
    std::unique_ptr<BMessage> Pop();
    void EndDispatch();
    bool IsEmpty() const;
    // Makes Pop return null (once per call) so the loop can see that it should end.
    void Interrupt();

    // The runners aimed at this looper. Shared with the BMessageRunners, which may outlive it.
    const std::shared_ptr<RunnerSet>& Runners() const { return fRunners; }

    // No further messages; every queued one is deleted (a waiting sender learns B_BAD_PORT_ID),
    // and every runner ends.
    void StopAccepting();
    bool IsAccepting() const;

    // Set when the looper is going away: fresh Lock()s on the looper fail from then on.
    void MarkDead() { fDead.store(true, std::memory_order_release); }
    bool IsDead() const { return fDead.load(std::memory_order_acquire); }

    // Waits until nothing is queued and nothing is being dispatched. False on time-out or when
    // the port stopped accepting.
    bool WaitUntilIdle(bigtime_t timeout);

    BLocker& Lock() { return fLock; }
    std::atomic<thread_id> thread{-1};

private:
    static void _Abandon(std::deque<std::unique_ptr<BMessage>>& messages);
    void _SpinForWork() const;
    void RunnersDueAt(bigtime_t earliest) override;

    BLocker fLock;
    mutable std::mutex fMutex;
    std::condition_variable fNotEmpty;
    std::condition_variable fNotFull;
    std::condition_variable fIdle;
    std::deque<std::unique_ptr<BMessage>> fQueue;
    const size_t fCapacity;
    bool fAccepting = true;
    bool fInterrupted = false;
    bool fDispatching = false;
    std::atomic<bool> fDead{false};
    std::atomic<bool> fHasWork{false};           // the queue is not empty; read without the mutex
    bigtime_t fRunnersDue = B_INFINITE_TIMEOUT;  // when the earliest runner is due
    std::shared_ptr<RunnerSet> fRunners;
};

}  // namespace kit
