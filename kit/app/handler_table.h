// HandlerTable: the process-wide table from tokens to handlers and loopers. Messengers hold
// tokens; everything that turns a token back into an object goes through here, under one mutex,
// so a handler or looper that is gone is simply not found. It also counts the running looper
// threads, so that the application can wait for all of them to end. Kit-internal.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kit/support/support_defs.h"

class BHandler;
class BLooper;

namespace kit {

class LooperPort;

class HandlerTable {
public:
    // The table, made on first use and never destroyed (so late messengers still find it).
    static HandlerTable& Default();

    int32 Register(BHandler* handler);  // a fresh token; the handler belongs to no looper
    void Unregister(int32 token);
    void SetLooper(int32 handlerToken, int32 looperToken);  // kNullToken: detached

    // Makes `looperToken` a looper reachable through `port`; a null port withdraws it.
    void SetPort(int32 looperToken, BLooper* looper, std::shared_ptr<LooperPort> port);

    // The port that a messenger (looper token, handler token or preferred) reaches.
    // B_BAD_PORT_ID when there is no such looper, B_BAD_HANDLER when the handler is gone or
    // belongs to another looper.
    status_t Resolve(int32 looperToken, int32 handlerToken,
                     std::shared_ptr<LooperPort>* port) const;
    // Pointers: only safe while the looper concerned is locked.
    BHandler* HandlerIn(int32 handlerToken, int32 looperToken) const;
    BLooper* LooperOf(int32 looperToken) const;
    BLooper* LooperForThread(thread_id thread) const;
    std::vector<int32> LooperTokens() const;

    // Running looper threads (spawned by BLooper::Run), counted until their very last step.
    void LooperThreadStarted();
    void LooperThreadEnded();
    void WaitForLooperThreads();

private:
    HandlerTable() = default;

    struct Entry {
        BHandler* handler = nullptr;
        int32 looperToken = -1;
        BLooper* looper = nullptr;         // set for loopers that accept messages
        std::shared_ptr<LooperPort> port;  // likewise
    };

    mutable std::mutex fMutex;
    std::condition_variable fThreadsEnded;
    std::unordered_map<int32, Entry> fEntries;
    int32 fNextToken = 1;
    int32 fLooperThreads = 0;
};

}  // namespace kit
