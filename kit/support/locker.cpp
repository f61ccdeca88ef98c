/*
 * Builds a recursive lock from an owner, a count and a condition variable. fMutex guards these
 * fields only while a call runs or wakes; between calls the lock is held by fCount being above
 * zero.
 */
#include "kit/support/locker.h"

#include <chrono>

BLocker::BLocker(const char*) {}

bool BLocker::Lock() { return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK; }

status_t BLocker::LockWithTimeout(bigtime_t timeout) {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(fMutex);
    // The owner must not wait here, since only its own Unlock can bring fCount to zero.
    if (fCount > 0 && fOwner == self) {
        ++fCount;
        return B_OK;
    }
    auto isFree = [this] { return fCount == 0; };
    if (timeout == B_INFINITE_TIMEOUT) {
        fFree.wait(guard, isFree);
    } else if (!fFree.wait_for(guard, std::chrono::microseconds(timeout < 0 ? 0 : timeout),
                               isFree)) {
        return B_TIMED_OUT;
    }
    fOwner = self;
    fCount = 1;
    return B_OK;
}

void BLocker::Unlock() {
    std::lock_guard<std::mutex> guard(fMutex);
    if (fCount == 0 || fOwner != std::this_thread::get_id()) return;
    if (--fCount == 0) {
        fOwner = std::thread::id();
        // Only one waiter can take the lock, so waking one is enough.
        fFree.notify_one();
    }
}

bool BLocker::IsLocked() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount > 0 && fOwner == std::this_thread::get_id();
}

int32 BLocker::CountLocks() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fCount;
}
