#include "kit/support/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace {

// The calling thread's id, asked of the system once per thread (system calls are dear here:
// find_thread(nullptr) is on every synchronous send). A forked child's only thread is a new
// thread, so the fork handler forgets the parent's id.
thread_local thread_id tCurrentThread = -1;

void forget_thread_id_in_child() { tCurrentThread = -1; }

thread_id current_thread_id() {
    if (tCurrentThread < 0) {
        static const bool registered =
            pthread_atfork(nullptr, nullptr, forget_thread_id_in_child) == 0;
        (void)registered;
        tCurrentThread = static_cast<thread_id>(::syscall(SYS_gettid));
    }
    return tCurrentThread;
}

// Niceness for a kit priority: normal is the process's own, each step below it one step nicer.
int niceness_for(int32 priority) { return std::clamp(B_NORMAL_PRIORITY - priority, -20, 19); }

struct ThreadRecord {
    std::string name;
    thread_func func = nullptr;
    void* data = nullptr;
    std::thread thread;
    thread_id id = -1;
    bool started = false;  // resumed
    bool exited = false;
    int32 waiters = 0;
    status_t exitValue = B_OK;
};

// Every thread spawned and not yet waited for. A thread that ends with nobody waiting detaches
// itself (so it leaves no system zombie) and keeps only its result, for a wait that comes later;
// the oldest of those results are forgotten once there are many.
class ThreadTable {
public:
    static ThreadTable& Default() {
        static ThreadTable* table = new ThreadTable;
        return *table;
    }

    thread_id Spawn(thread_func func, const char* name, int32 priority, void* data) {
        auto record = std::make_shared<ThreadRecord>();
        record->name = name ? std::string(name).substr(0, B_OS_NAME_LENGTH - 1) : std::string();
        record->func = func;
        record->data = data;

        std::unique_lock<std::mutex> guard(fMutex);
        try {
            record->thread = std::thread([this, record, priority] { _Run(record, priority); });
        } catch (const std::system_error&) {
            return B_NO_MEMORY;
        }
        fStarted.wait(guard, [&] { return record->id >= 0; });
        fRecords[record->id] = record;
        return record->id;
    }

    status_t Resume(thread_id id) {
        std::lock_guard<std::mutex> guard(fMutex);
        auto it = fRecords.find(id);
        if (it == fRecords.end()) return B_BAD_THREAD_ID;
        if (it->second->started) return B_NOT_ALLOWED;
        it->second->started = true;
        fResumed.notify_all();
        return B_OK;
    }

    status_t Wait(thread_id id, status_t* exitValue) {
        if (id == current_thread_id()) return B_DONT_DO_THAT;
        std::unique_lock<std::mutex> guard(fMutex);
        auto it = fRecords.find(id);
        if (it == fRecords.end()) return B_BAD_THREAD_ID;
        std::shared_ptr<ThreadRecord> record = it->second;
        if (!record->started) {
            record->started = true;
            fResumed.notify_all();
        }
        ++record->waiters;
        fExited.wait(guard, [&] { return record->exited; });
        const status_t value = record->exitValue;
        std::thread toJoin;
        if (--record->waiters == 0) {
            toJoin = std::move(record->thread);  // not joinable when it detached itself
            auto current = fRecords.find(id);
            if (current != fRecords.end() && current->second == record) fRecords.erase(current);
        }
        guard.unlock();
        if (toJoin.joinable()) toJoin.join();
        if (exitValue) *exitValue = value;
        return B_OK;
    }

    thread_id Find(const char* name) {
        std::lock_guard<std::mutex> guard(fMutex);
        for (const auto& [id, record] : fRecords) {
            if (!record->exited && record->name == name) return id;
        }
        return B_NAME_NOT_FOUND;
    }

private:
    ThreadTable() = default;

    void _Run(const std::shared_ptr<ThreadRecord>& record, int32 priority) {
        const thread_id self = current_thread_id();
        if (!record->name.empty()) {
            // The system keeps 15 bytes of a thread's name.
            pthread_setname_np(pthread_self(), record->name.substr(0, 15).c_str());
        }
        if (priority != B_NORMAL_PRIORITY) {
            // Refused for higher priorities without privileges; the thread then runs normally.
            (void)setpriority(PRIO_PROCESS, static_cast<id_t>(self), niceness_for(priority));
        }
        {
            std::unique_lock<std::mutex> guard(fMutex);
            record->id = self;
            fStarted.notify_all();
            fResumed.wait(guard, [&] { return record->started; });
        }

        const status_t value = record->func(record->data);

        std::lock_guard<std::mutex> guard(fMutex);
        record->exited = true;
        record->exitValue = value;
        if (record->waiters > 0) {
            fExited.notify_all();
            return;
        }
        record->thread.detach();
        fUnwaited.push_back(record);
        while (fUnwaited.size() > kMaxUnwaitedResults) {
            auto oldest = fUnwaited.front();
            fUnwaited.pop_front();
            auto it = fRecords.find(oldest->id);
            if (it != fRecords.end() && it->second == oldest) fRecords.erase(it);
        }
    }

    static constexpr size_t kMaxUnwaitedResults = 1024;

    std::mutex fMutex;
    std::condition_variable fStarted;
    std::condition_variable fResumed;
    std::condition_variable fExited;
    std::unordered_map<thread_id, std::shared_ptr<ThreadRecord>> fRecords;
    std::deque<std::shared_ptr<ThreadRecord>> fUnwaited;  // ended with nobody waiting, oldest first
};

}  // namespace

thread_id spawn_thread(thread_func func, const char* name, int32 priority, void* data) {
    if (!func) return B_BAD_VALUE;
    return ThreadTable::Default().Spawn(func, name, priority, data);
}

status_t resume_thread(thread_id thread) { return ThreadTable::Default().Resume(thread); }

status_t wait_for_thread(thread_id thread, status_t* exitValue) {
    return ThreadTable::Default().Wait(thread, exitValue);
}

thread_id find_thread(const char* name) {
    if (!name) return current_thread_id();
    return ThreadTable::Default().Find(name);
}
