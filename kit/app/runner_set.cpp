#include "kit/app/runner_set.h"

#include <algorithm>

#include "kit/app/message_delivery.h"

namespace kit {

int32 RunnerSet::Add(const BMessenger& target, const BMessage& message, bigtime_t interval,
                     int32 count, const BMessenger& replyTo, bool detached) {
    std::lock_guard<std::mutex> guard(fMutex);
    const int32 id = fNextId++;
    if (!fListener) {
        if (!detached) fEntries[id].ended = true;  // the looper has gone: ended from the start
        return id;
    }
    Entry& entry = fEntries[id];
    entry.target = target;
    entry.message = message;
    entry.message._Delivery().reset();  // a received message's reply duty stays with it
    entry.replyTo = replyTo;
    entry.interval = interval;
    entry.count = count;
    entry.next = system_time() + interval;
    entry.detached = detached;
    _Tell();
    return id;
}

void RunnerSet::Remove(int32 id) {
    std::lock_guard<std::mutex> guard(fMutex);
    fEntries.erase(id);
    // The looper may wake once more at the old time and find nothing due; that costs less than
    // waking it now to say so.
}

status_t RunnerSet::SetInterval(int32 id, bigtime_t interval) {
    std::lock_guard<std::mutex> guard(fMutex);
    Entry* entry = _Active(id);
    if (!entry) return B_NO_INIT;
    entry->interval = interval;
    entry->next = system_time() + interval;
    _Tell();
    return B_OK;
}

status_t RunnerSet::SetCount(int32 id, int32 count) {
    std::lock_guard<std::mutex> guard(fMutex);
    Entry* entry = _Active(id);
    if (!entry) return B_NO_INIT;
    entry->count = count;
    return B_OK;
}

status_t RunnerSet::GetInfo(int32 id, bigtime_t* interval, int32* count) const {
    std::lock_guard<std::mutex> guard(fMutex);
    const Entry* entry = _Active(id);
    if (!entry) return B_NO_INIT;
    if (interval) *interval = entry->interval;
    if (count) *count = entry->count;
    return B_OK;
}

void RunnerSet::FireDue(bigtime_t now) {
    std::lock_guard<std::mutex> guard(fMutex);
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        Entry& entry = it->second;
        if (!entry.ended && entry.next <= now) _Fire(entry, now);
        if (entry.ended && entry.detached) {
            it = fEntries.erase(it);
            continue;
        }
        ++it;
    }
    _Tell();
}

void RunnerSet::Close() {
    std::lock_guard<std::mutex> guard(fMutex);
    fListener = nullptr;
    for (auto it = fEntries.begin(); it != fEntries.end();) {
        it->second.ended = true;
        it = it->second.detached ? fEntries.erase(it) : std::next(it);
    }
}

RunnerSet::Entry* RunnerSet::_Active(int32 id) {
    auto it = fEntries.find(id);
    return it == fEntries.end() || it->second.ended ? nullptr : &it->second;
}

const RunnerSet::Entry* RunnerSet::_Active(int32 id) const {
    auto it = fEntries.find(id);
    return it == fEntries.end() || it->second.ended ? nullptr : &it->second;
}

void RunnerSet::_Fire(Entry& entry, bigtime_t now) {
    delivery_request request;
    request.replyTo = entry.replyTo;
    request.timeout = 0;  // the looper's own queue: never wait for room in it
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

void RunnerSet::_Tell() {
    if (!fListener) return;
    bigtime_t earliest = B_INFINITE_TIMEOUT;
    for (const auto& [id, entry] : fEntries) {
        if (!entry.ended) earliest = std::min(earliest, entry.next);
    }
    fListener->RunnersDueAt(earliest);
}

}  // namespace kit
