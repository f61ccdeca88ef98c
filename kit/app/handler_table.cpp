#include "kit/app/handler_table.h"

#include <algorithm>

#include "kit/app/looper_port.h"
#include "kit/app/messenger.h"

namespace kit {

HandlerTable& HandlerTable::Default() {
    static HandlerTable* table = new HandlerTable;
    return *table;
}

int32 HandlerTable::Register(BHandler* handler) {
    std::lock_guard<std::mutex> guard(fMutex);
    // Tokens count up from 1 and are not reused after Unregister, so a messenger left over from a
    // deleted handler does not reach a newer one.
    const int32 token = fNextToken++;
    Entry& entry = fEntries[token];
    entry.handler = handler;
    entry.looperToken = BMessenger::kNullToken;
    return token;
}

void HandlerTable::Unregister(int32 token) {
    std::shared_ptr<LooperPort> port;  // released after the table's lock
    std::lock_guard<std::mutex> guard(fMutex);
    auto it = fEntries.find(token);
    if (it == fEntries.end()) return;
    port = std::move(it->second.port);
    fEntries.erase(it);
}

void HandlerTable::SetLooper(int32 handlerToken, int32 looperToken) {
    std::lock_guard<std::mutex> guard(fMutex);
    auto it = fEntries.find(handlerToken);
    if (it != fEntries.end()) it->second.looperToken = looperToken;
}

void HandlerTable::SetPort(int32 looperToken, BLooper* looper, std::shared_ptr<LooperPort> port) {
    std::lock_guard<std::mutex> guard(fMutex);
    auto it = fEntries.find(looperToken);
    if (it == fEntries.end()) return;
    // Looper and port are set and cleared together; LooperTokens tests the looper, while Resolve
    // and LooperForThread test the port.
    it->second.looper = port ? looper : nullptr;
    // The swap moves the old port into the parameter, which outlives the guard, so its last
    // reference is not dropped under the table's lock.
    it->second.port.swap(port);
}

status_t HandlerTable::Resolve(int32 looperToken, int32 handlerToken,
                               std::shared_ptr<LooperPort>* port) const {
    std::lock_guard<std::mutex> guard(fMutex);
    auto looper = fEntries.find(looperToken);
    if (looper == fEntries.end() || !looper->second.port) return B_BAD_PORT_ID;
    // The looper itself and the preferred handler need no ownership check. For example, with
    // looper 5, handler 8 passes only while its entry names 5; once it moves to looper 6, the pair
    // (5, 8) gives B_BAD_HANDLER.
    if (handlerToken != looperToken && handlerToken != BMessenger::kPreferredToken) {
        auto handler = fEntries.find(handlerToken);
        if (handler == fEntries.end() || handler->second.looperToken != looperToken)
            return B_BAD_HANDLER;
    }
    *port = looper->second.port;
    return B_OK;
}

BHandler* HandlerTable::HandlerIn(int32 handlerToken, int32 looperToken) const {
    std::lock_guard<std::mutex> guard(fMutex);
    auto it = fEntries.find(handlerToken);
    if (it == fEntries.end() || it->second.looperToken != looperToken) return nullptr;
    return it->second.handler;
}

BLooper* HandlerTable::LooperOf(int32 looperToken) const {
    std::lock_guard<std::mutex> guard(fMutex);
    auto it = fEntries.find(looperToken);
    return it == fEntries.end() ? nullptr : it->second.looper;
}

BLooper* HandlerTable::LooperForThread(thread_id thread) const {
    if (thread < 0) return nullptr;
    std::lock_guard<std::mutex> guard(fMutex);
    for (const auto& [token, entry] : fEntries) {
        // Loopers whose port was withdrawn are skipped, even if their thread is still running.
        if (entry.port && entry.port->thread.load(std::memory_order_acquire) == thread)
            return entry.looper;
    }
    return nullptr;
}

std::vector<int32> HandlerTable::LooperTokens() const {
    std::vector<int32> tokens;
    std::lock_guard<std::mutex> guard(fMutex);
    for (const auto& [token, entry] : fEntries) {
        if (entry.looper) tokens.push_back(token);
    }
    std::sort(tokens.begin(), tokens.end());  // oldest first
    return tokens;
}

void HandlerTable::LooperThreadStarted() {
    // Count a thread before anyone may wait for it: WaitForLooperThreads returns at once when it
    // sees zero.
    std::lock_guard<std::mutex> guard(fMutex);
    ++fLooperThreads;
}

void HandlerTable::LooperThreadEnded() {
    std::lock_guard<std::mutex> guard(fMutex);
    if (--fLooperThreads == 0) fThreadsEnded.notify_all();
}

void HandlerTable::WaitForLooperThreads() {
    std::unique_lock<std::mutex> guard(fMutex);
    fThreadsEnded.wait(guard, [this] { return fLooperThreads == 0; });
}

}  // namespace kit
