#include "kit/app/looper.h"

#include <algorithm>

#include "kit/app/app_defs.h"
#include "kit/app/handler_table.h"
#include "kit/app/looper_port.h"
#include "kit/app/message.h"
#include "kit/app/message_delivery.h"
#include "kit/app/message_filter.h"
#include "kit/app/messenger.h"

using kit::deliver_message;
using kit::delivery_request;
using kit::HandlerTable;
using kit::LooperPort;
using kit::message_delivery;

namespace {

// A filter may redirect a message to a handler whose filters redirect it again; a chain longer
// than this is taken for a cycle and the message is dropped.
constexpr int kMaxRedirections = 16;

}  // namespace

BLooper::BLooper(const char* name, int32 priority, int32 portCapacity)
    : BHandler(name), fPort(std::make_shared<LooperPort>(portCapacity)), fPriority(priority) {
    _Init();
}

BLooper::BLooper(BMessage* archive)
    : BHandler(archive),
      fPort(std::make_shared<LooperPort>(B_LOOPER_PORT_DEFAULT_CAPACITY)),
      fPriority(archive ? archive->GetInt32("_prio", B_NORMAL_PRIORITY) : B_NORMAL_PRIORITY) {
    _Init();
}

void BLooper::_Init() {
    // Made locked, so that the constructing thread can set the looper up before it runs.
    fPort->Lock().Lock();
    fHandlers.push_back(this);
    _SetLooper(this);
    HandlerTable::Default().SetPort(_Token(), this, fPort);
}

BLooper::~BLooper() {
    // A safety net: a running looper should end with Quit(), not delete.
    if (fSpawned && fQuitMode.load() == QuitMode::kNone && Thread() != find_thread(nullptr))
        _StopThread();
    _Teardown();
    delete fCurrentMessage;
    fCurrentMessage = nullptr;
    for (BHandler* handler : fHandlers) {
        if (handler == this) continue;
        handler->_SetLooper(nullptr);
        handler->fNextHandler = nullptr;
    }
    fHandlers.clear();
    fPreferred = nullptr;
    for (BMessageFilter* filter : fCommonFilters) {
        filter->fOwner = nullptr;
        delete filter;
    }
    fCommonFilters.clear();
    _SetLooper(nullptr);
    // Threads waiting for the lock get it now and find the looper gone.
    _ReleaseCallerLocks();
}

BArchivable* BLooper::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "BLooper")) return nullptr;
    return new BLooper(archive);
}

status_t BLooper::Archive(BMessage* into, bool deep) const {
    status_t status = BHandler::Archive(into, deep);
    if (status == B_OK) status = into->AddInt32("_prio", fPriority);
    return status;
}

thread_id BLooper::Run() {
    if (Thread() >= 0 || fQuitMode.load() != QuitMode::kNone) return B_NOT_ALLOWED;
    const char* name = Name() ? Name() : "looper";
    const thread_id thread = spawn_thread(_ThreadEntry, name, fPriority, this);
    if (thread < 0) return thread;
    fSpawned = true;
    fThread.store(thread, std::memory_order_release);
    fPort->thread.store(thread, std::memory_order_release);
    HandlerTable::Default().LooperThreadStarted();
    if (fPort->Lock().IsLocked()) fPort->Lock().Unlock();  // the constructor's lock
    (void)resume_thread(thread);
    return thread;
}

void BLooper::_RunLoopHere() {
    const thread_id self = find_thread(nullptr);
    fThread.store(self, std::memory_order_release);
    fPort->thread.store(self, std::memory_order_release);
    if (fPort->Lock().IsLocked()) fPort->Lock().Unlock();  // the constructor's lock
    _Loop();
}

int32 BLooper::_ThreadEntry(void* data) {
    auto* looper = static_cast<BLooper*>(data);
    looper->_Loop();
    // A looper that quit itself still holds its lock here, so nobody can reach it while it goes;
    // one quit from another thread is deleted by that thread once this one has ended.
    if (looper->fQuitMode.load() == QuitMode::kOwnThread) delete looper;
    HandlerTable::Default().LooperThreadEnded();
    return B_OK;
}

void BLooper::_Loop() {
    BLocker& lock = fPort->Lock();
    for (;;) {
        std::unique_ptr<BMessage> message = fPort->Pop();
        if (!message) {
            if (_IsTerminating() || !fPort->IsAccepting()) break;
            continue;  // woken without a message and without a reason to end
        }
        lock.Lock();
        if (fPort->IsDead() || _IsTerminating()) {
            // Quit from another thread while this message waited for the lock.
            if (auto& delivery = message->_Delivery()) delivery->unansweredStatus = B_BAD_PORT_ID;
            message.reset();
            lock.Unlock();
            fPort->EndDispatch();
            break;
        }
        _DispatchOne(message.release());
        if (!_IsTerminating() && fPort->IsEmpty()) MessageQueueDrained();
        if (_IsTerminating() && fQuitMode.load() == QuitMode::kOwnThread) {
            fPort->EndDispatch();
            return;  // keeping the lock: the thread entry deletes the looper
        }
        lock.Unlock();
        fPort->EndDispatch();
        if (_IsTerminating()) break;
    }
}

void BLooper::_DispatchOne(BMessage* message) {
    fCurrentMessage = message;
    int32 token = BMessenger::kPreferredToken;
    if (auto& delivery = message->_Delivery()) {
        delivery->delivered = true;
        token = delivery->target;
    }
    BHandler* target = _ResolveTarget(token);
    if (target) target = _ApplyFilters(message, target);
    if (target) DispatchMessage(message, target);
    delete fCurrentMessage;  // null when the handler detached it
    fCurrentMessage = nullptr;
}

BHandler* BLooper::_ResolveTarget(int32 token) {
    if (token == BMessenger::kPreferredToken) return fPreferred ? fPreferred : this;
    if (token == _Token()) return this;
    // Null when the handler left this looper after the message was sent.
    return HandlerTable::Default().HandlerIn(token, _Token());
}

namespace {

// Runs `filters` (a copy: a filter may remove itself) on a message; false when one skips it.
bool run_filters(std::vector<BMessageFilter*> filters, BMessage* message, BHandler** target) {
    for (BMessageFilter* filter : filters) {
        if (!filter->_Matches(message)) continue;
        if (filter->_Run(message, target) == B_SKIP_MESSAGE || !*target) return false;
    }
    return true;
}

}  // namespace

BHandler* BLooper::_ApplyFilters(BMessage* message, BHandler* target) {
    if (!fCommonFilters.empty() && !run_filters(fCommonFilters, message, &target)) return nullptr;
    for (int hop = 0; target && !target->FilterList().empty(); ++hop) {
        if (hop == kMaxRedirections) return nullptr;
        BHandler* const filtered = target;
        if (!run_filters(filtered->FilterList(), message, &target)) return nullptr;
        if (target == filtered) break;
    }
    return target && target->Looper() == this ? target : nullptr;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        const bool agreed = QuitRequested();
        if (message->IsSourceWaiting()) {
            BMessage reply(B_REPLY);
            (void)reply.AddBool("result", agreed);
            (void)message->SendReply(&reply);
        }
        if (agreed) Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) { BHandler::MessageReceived(message); }

void BLooper::MessageQueueDrained() {}

bool BLooper::QuitRequested() { return true; }

void BLooper::Quit() {
    if (Thread() >= 0 && Thread() == find_thread(nullptr)) {
        // On the looper's own thread: the loop ends after the current message.
        fQuitMode.store(QuitMode::kOwnThread);
        _Teardown();
        _SetTerminating();
        return;
    }
    BLocker& lock = fPort->Lock();
    if (!lock.IsLocked()) {
        lock.Lock();
        if (fPort->IsDead()) {  // quit by someone else meanwhile
            lock.Unlock();
            return;
        }
    }
    if (fQuitMode.load() != QuitMode::kNone) return;
    if (fSpawned) {
        _StopThread();
        lock.Lock();  // the destructor runs locked, as it does on the looper's own thread
    }
    delete this;
}

void BLooper::_StopThread() {
    fQuitMode.store(QuitMode::kOtherThread);
    _Teardown();
    _SetTerminating();
    fPort->Interrupt();
    _ReleaseCallerLocks();  // the loop needs the lock to see that it must end
    (void)wait_for_thread(Thread(), nullptr);
}

void BLooper::_Teardown() {
    fPort->MarkDead();
    HandlerTable::Default().SetPort(_Token(), nullptr, nullptr);
    fPort->StopAccepting();
}

void BLooper::_StopAccepting() { fPort->StopAccepting(); }

void BLooper::_InterruptLoop() { fPort->Interrupt(); }

void BLooper::_ReleaseCallerLocks() {
    BLocker& lock = fPort->Lock();
    while (lock.IsLocked()) lock.Unlock();
}

status_t BLooper::PostMessage(uint32 command) {
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo) {
    return _Post(message, handler, replyTo, false);
}

status_t BLooper::PostCoalesced(BMessage* message, BHandler* handler) {
    return _Post(message, handler, nullptr, true);
}

status_t BLooper::_PostUnlessQueued(BMessage* message, BHandler* handler) {
    return _Post(message, handler, nullptr, true, true);
}

status_t BLooper::_Post(BMessage* message, BHandler* handler, BHandler* replyTo, bool coalesce,
                        bool keepQueued) {
    if (!message) return B_BAD_VALUE;
    int32 target = BMessenger::kPreferredToken;
    if (handler) {
        if (handler->Looper() != this) return B_MISMATCHED_VALUES;
        target = handler->_Token();
    }
    delivery_request request;
    if (replyTo) request.replyTo = BMessenger(replyTo);
    request.coalesce = coalesce;
    request.keepQueued = keepQueued;
    const BMessenger to = BMessenger::_FromTokens(BMessenger::_OwnTeam(), _Token(), target);
    return deliver_message(to, *message, request);
}

bool BLooper::_HasQueued(uint32 what, BHandler* handler) const {
    return fPort->HasQueued(what, handler ? handler->_Token() : BMessenger::kPreferredToken);
}

void BLooper::_PostFront(BMessage* message) {
    auto copy = std::make_unique<BMessage>(*message);
    auto delivery = std::make_shared<message_delivery>();
    delivery->target = BMessenger::kPreferredToken;
    copy->_Delivery() = std::move(delivery);
    (void)fPort->PushFront(std::move(copy));
}

BMessage* BLooper::DetachCurrentMessage() {
    BMessage* message = fCurrentMessage;
    fCurrentMessage = nullptr;
    return message;
}

void BLooper::AddHandler(BHandler* handler) {
    // A looper is its own looper, so this also refuses loopers.
    if (!handler || handler->Looper()) return;
    handler->_SetLooper(this);
    fHandlers.push_back(handler);
    if (!handler->NextHandler()) handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (!handler || handler == this || handler->Looper() != this) return false;
    fHandlers.erase(std::find(fHandlers.begin(), fHandlers.end(), handler));
    if (fPreferred == handler) fPreferred = nullptr;
    // No handler keeps pointing at one that left.
    for (BHandler* other : fHandlers) {
        if (other->fNextHandler == handler) other->fNextHandler = other == this ? nullptr : this;
    }
    handler->_SetLooper(nullptr);
    handler->fNextHandler = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const { return int32(fHandlers.size()); }

BHandler* BLooper::HandlerAt(int32 index) const {
    return index >= 0 && index < CountHandlers() ? fHandlers[size_t(index)] : nullptr;
}

int32 BLooper::IndexOf(BHandler* handler) const {
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    return it == fHandlers.end() ? -1 : int32(it - fHandlers.begin());
}

void BLooper::SetPreferredHandler(BHandler* handler) {
    if (handler && handler->Looper() != this) return;
    fPreferred = handler;
}

bool BLooper::Lock() { return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK; }

void BLooper::Unlock() { fPort->Lock().Unlock(); }

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
    BLocker& lock = fPort->Lock();
    const bool heldAlready = lock.IsLocked();
    const status_t status = lock.LockWithTimeout(timeout);
    if (status != B_OK) return status;
    if (!heldAlready && fPort->IsDead()) {
        lock.Unlock();
        return B_BAD_VALUE;
    }
    return B_OK;
}

bool BLooper::IsLocked() const { return fPort->Lock().IsLocked(); }

int32 BLooper::CountLocks() const { return fPort->Lock().CountLocks(); }

BLooper* BLooper::LooperForThread(thread_id thread) {
    return HandlerTable::Default().LooperForThread(thread);
}

void BLooper::AddCommonFilter(BMessageFilter* filter) {
    BMessageFilter::_AddTo(fCommonFilters, filter, this);
}

bool BLooper::RemoveCommonFilter(BMessageFilter* filter) {
    return BMessageFilter::_TakeFrom(fCommonFilters, filter);
}

bool BLooper::_WaitUntilIdle(bigtime_t timeout) {
    if (Thread() == find_thread(nullptr)) return false;
    return fPort->WaitUntilIdle(timeout);
}
