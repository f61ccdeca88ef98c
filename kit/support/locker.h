// BLocker: a recursive lock that the owning thread may take several times, and BAutolock,
// which holds one for a scope.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/support/support_defs.h"

class BLocker {
public:
    explicit BLocker(const char* name = nullptr);
    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

    // Blocks until the lock is this thread's; true on success.
    bool Lock();
    // B_OK, or B_TIMED_OUT when another thread held it for `timeout` microseconds.
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const;  // by the calling thread
    int32 CountLocks() const;

private:
    mutable std::mutex fMutex;
    std::condition_variable fFree;
    std::thread::id fOwner;
    int32 fCount = 0;
};

class BAutolock {
public:
    explicit BAutolock(BLocker* locker) : fLocker(locker), fLocked(locker && locker->Lock()) {}
    explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
    ~BAutolock() {
        if (fLocked) fLocker->Unlock();
    }
    BAutolock(const BAutolock&) = delete;
    BAutolock& operator=(const BAutolock&) = delete;
    bool IsLocked() const { return fLocked; }

private:
    BLocker* fLocker;
    bool fLocked;
};
