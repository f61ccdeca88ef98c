#include "kit/app/looper_port.h"

#include <chrono>

#include "kit/app/message.h"
#include "kit/app/message_delivery.h"
#include "kit/support/thread.h"

namespace kit {

namespace {

int32 target_of(const BMessage& message) {
    const auto& delivery = message._Delivery();
    return delivery ? delivery->target : BMessenger::kNullToken;
}

}  // namespace

LooperPort::LooperPort(int32 capacity)
    : fCapacity(capacity > 0 ? size_t(capacity) : 1),
      fRunners(std::make_shared<RunnerSet>(static_cast<RunnerSet::Listener*>(this))) {}

LooperPort::~LooperPort() {
    fRunners->Close();
    _Abandon(fQueue);
}

status_t LooperPort::Push(std::unique_ptr<BMessage>& message, bigtime_t timeout, bool coalesce,
                          bool keepQueued) {
    std::unique_ptr<BMessage> replaced;  // deleted after the queue's lock is released
    std::unique_lock<std::mutex> guard(fMutex);
    if (!fAccepting) return B_BAD_PORT_ID;
    if (coalesce) {
        const int32 target = target_of(*message);
        for (auto it = fQueue.rbegin(); it != fQueue.rend(); ++it) {
            if ((*it)->what == message->what && target_of(**it) == target) {
                if (keepQueued) return B_OK;
                replaced = std::move(*it);
                *it = std::move(message);
                return B_OK;
            }
        }
    }
    if (fQueue.size() >= fCapacity) {
        // The looper's own thread would wait for itself.
        if (timeout <= 0 || thread.load(std::memory_order_relaxed) == find_thread(nullptr))
            return B_WOULD_BLOCK;
        const bool room = wait_microseconds(
            fNotFull, guard, timeout, [this] { return !fAccepting || fQueue.size() < fCapacity; });
        if (!fAccepting) return B_BAD_PORT_ID;
        if (!room) return B_TIMED_OUT;
    }
    fQueue.push_back(std::move(message));
    fHasWork.store(true, std::memory_order_release);
    guard.unlock();
    fNotEmpty.notify_one();
    return B_OK;
}

bool LooperPort::HasQueued(uint32 what, int32 target) const {
    std::lock_guard<std::mutex> guard(fMutex);
    for (const auto& message : fQueue) {
        if (message->what == what && target_of(*message) == target) return true;
    }
    return false;
}

status_t LooperPort::PushFront(std::unique_ptr<BMessage> message) {
    std::unique_lock<std::mutex> guard(fMutex);
    if (!fAccepting) return B_BAD_PORT_ID;
    fQueue.push_front(std::move(message));
    fHasWork.store(true, std::memory_order_release);
    guard.unlock();
    fNotEmpty.notify_one();
    return B_OK;
}

void LooperPort::_SpinForWork() const {
    // Falling asleep and being woken costs the two threads far more than a message takes to
    // handle; a looper that has just drained its queue usually gets the next message (an answer,
    // the next event) within microseconds, so it watches for a short while before it sleeps.
    constexpr bigtime_t kSpin = 10;
    const bigtime_t until = system_time() + kSpin;
    while (!fHasWork.load(std::memory_order_acquire) && system_time() < until) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

std::unique_ptr<BMessage> LooperPort::Pop() {
    _SpinForWork();
    std::unique_lock<std::mutex> guard(fMutex);
    const auto ready = [this] { return !fQueue.empty() || !fAccepting || fInterrupted; };
    for (;;) {
        // Runners that are due queue their copies first, also while messages keep coming.
        if (fRunnersDue != B_INFINITE_TIMEOUT && fAccepting && !fInterrupted) {
            const bigtime_t now = system_time();
            if (now >= fRunnersDue) {
                guard.unlock();  // the set takes its own lock, then this one to queue
                fRunners->FireDue(now);
                guard.lock();
                continue;
            }
            if (ready()) break;
            // Woken early by a message, or by a runner that is due sooner.
            const bigtime_t due = fRunnersDue;
            (void)wait_microseconds(fNotEmpty, guard, due - now,
                                    [&] { return ready() || fRunnersDue != due; });
            continue;
        }
        if (ready()) break;
        fNotEmpty.wait(guard);
    }
    if (fInterrupted) {
        fInterrupted = false;
        return nullptr;
    }
    if (!fAccepting) return nullptr;
    const bool wasFull = fQueue.size() >= fCapacity;
    std::unique_ptr<BMessage> message = std::move(fQueue.front());
    fQueue.pop_front();
    fHasWork.store(!fQueue.empty(), std::memory_order_release);
    fDispatching = true;
    guard.unlock();
    if (wasFull) fNotFull.notify_all();
    return message;
}

void LooperPort::RunnersDueAt(bigtime_t earliest) {
    bool sooner;
    {
        std::lock_guard<std::mutex> guard(fMutex);
        sooner = earliest < fRunnersDue;
        fRunnersDue = earliest;
    }
    // A later time needs no wake-up: the looper wakes at the old one and waits on.
    if (sooner) fNotEmpty.notify_one();
}

void LooperPort::EndDispatch() {
    std::lock_guard<std::mutex> guard(fMutex);
    fDispatching = false;
    if (fQueue.empty()) fIdle.notify_all();
}

bool LooperPort::IsEmpty() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fQueue.empty();
}

void LooperPort::Interrupt() {
    {
        std::lock_guard<std::mutex> guard(fMutex);
        fInterrupted = true;
    }
    fNotEmpty.notify_one();
}

void LooperPort::StopAccepting() {
    std::deque<std::unique_ptr<BMessage>> dropped;
    {
        std::lock_guard<std::mutex> guard(fMutex);
        fAccepting = false;
        dropped.swap(fQueue);
        fHasWork.store(false, std::memory_order_release);
    }
    fNotEmpty.notify_all();
    fNotFull.notify_all();
    fIdle.notify_all();
    _Abandon(dropped);
    fRunners->Close();
}

bool LooperPort::IsAccepting() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fAccepting;
}

bool LooperPort::WaitUntilIdle(bigtime_t timeout) {
    std::unique_lock<std::mutex> guard(fMutex);
    wait_microseconds(fIdle, guard, timeout,
                      [this] { return !fAccepting || (fQueue.empty() && !fDispatching); });
    return fAccepting && fQueue.empty() && !fDispatching;
}

void LooperPort::_Abandon(std::deque<std::unique_ptr<BMessage>>& messages) {
    for (auto& message : messages) {
        if (auto& delivery = message->_Delivery()) delivery->unansweredStatus = B_BAD_PORT_ID;
    }
    messages.clear();
}

}  // namespace kit
