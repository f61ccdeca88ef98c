// BLooper: a thread with a message queue, and the lock that guards everything the thread owns.
//
// A looper is made locked by the thread that constructs it (so it can be set up before anything
// runs); Run() starts its thread and releases that lock. The thread takes one message at a time
// from the queue, locks the looper, runs the common filters and the target handler's filters, and
// calls DispatchMessage, then unlocks. Another thread that holds Lock() therefore excludes the
// handling of messages, and is the only way another thread may touch a looper's handlers.
//
// Lifetime: loopers are made with new and end with Quit(), which deletes them; never delete a
// running looper. Messengers address loopers by token, so once a looper has quit, messengers to it
// report IsValid() false and sends fail with B_BAD_PORT_ID; messages still queued are deleted
// (a sender waiting for a reply to one of them gets B_BAD_PORT_ID).
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "kit/app/handler.h"
#include "kit/support/support_defs.h"
#include "kit/support/thread.h"

class BMessage;
class BMessageFilter;
namespace kit {
class LooperPort;
}

// How many messages a looper's queue holds before senders wait (or fail, with a zero time-out).
constexpr int32 B_LOOPER_PORT_DEFAULT_CAPACITY = 10000;

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
                     int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    explicit BLooper(BMessage* archive);
    // Called by Quit(). Deletes the queued messages and the common filters, and detaches (does
    // not delete) the handlers.
    ~BLooper() override;

    static BArchivable* Instantiate(BMessage* archive);
    status_t Archive(BMessage* into, bool deep = true) const override;

    // Starts the looper's thread, named after the looper, and releases the lock the constructing
    // thread holds. Returns the thread's id, or a negative status (B_NOT_ALLOWED when already
    // running).
    virtual thread_id Run();

    // Ends the looper and deletes it. On the looper's own thread the current message is finished
    // and the loop ends. From another thread, the caller must hold the lock (it is taken when it
    // does not): the looper stops accepting messages, the caller's locks are released, the looper
    // thread ends, and the object is deleted before Quit returns. Either way the object is gone
    // afterwards: never unlock or touch it again.
    virtual void Quit();

    // Asked when a B_QUIT_REQUESTED reaches the looper itself; true lets it quit. Default: true.
    virtual bool QuitRequested();

    // Queues a copy of `message` for `handler` (null: the preferred handler, or the looper itself
    // when it has none). Replies go to `replyTo`, or to the application when none is given.
    // B_MISMATCHED_VALUES when `handler` belongs to another looper; B_BAD_PORT_ID once the looper
    // has quit. Messages may be posted before Run(); they wait in the queue.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr,
                         BHandler* replyTo = nullptr);

    // Like PostMessage, except that when a message with the same `what` and the same target
    // handler is still waiting in the queue (not yet taken by the loop), that message is replaced
    // by this one in its queue position. Used to keep only the latest pointer position.
    status_t PostCoalesced(BMessage* message, BHandler* handler);

    // Hands a message to its handler. The default: a B_QUIT_REQUESTED addressed to the looper
    // asks QuitRequested() and, when it agrees, quits (a waiting sender gets a B_REPLY with bool
    // "result" first); everything else goes to handler->MessageReceived().
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    // The message being dispatched, owned by the loop; null outside dispatch.
    BMessage* CurrentMessage() const { return fCurrentMessage; }
    // Takes the current message away from the loop: the caller owns it and must delete it (a
    // waiting sender is answered with B_NO_REPLY only when it is deleted unanswered).
    BMessage* DetachCurrentMessage();

    // Handlers of this looper. The looper itself is always its first handler. Call with the
    // looper locked. A handler of another looper is not taken.
    virtual void AddHandler(BHandler* handler);
    virtual bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    int32 IndexOf(BHandler* handler) const;

    // The handler that messages without a handler of their own go to; null means the looper.
    BHandler* PreferredHandler() const { return fPreferred; }
    void SetPreferredHandler(BHandler* handler);

    // The looper's recursive lock. Lock() is false, and LockWithTimeout gives B_BAD_VALUE, once
    // the looper is quitting (a thread that already holds the lock may always lock it again).
    bool Lock();
    void Unlock();
    status_t LockWithTimeout(bigtime_t timeout);
    bool IsLocked() const;  // by the calling thread
    int32 CountLocks() const;

    // The looper's thread, or -1 before Run().
    thread_id Thread() const { return fThread.load(std::memory_order_acquire); }
    // The running looper whose thread is `thread`, or null.
    static BLooper* LooperForThread(thread_id thread);

    // Filters applied to every message of this looper before the handler's own filters. The
    // looper owns them; RemoveCommonFilter hands ownership back.
    virtual void AddCommonFilter(BMessageFilter* filter);
    virtual bool RemoveCommonFilter(BMessageFilter* filter);
    const std::vector<BMessageFilter*>& CommonFilterList() const { return fCommonFilters; }

    // Kit-internal, for tests and their helpers: waits until nothing is queued and the loop is not
    // dispatching (nor running MessageQueueDrained). True when that happened within `timeout`;
    // false on time-out or when the looper quit. Never call it on the looper's own thread.
    bool _WaitUntilIdle(bigtime_t timeout);

protected:
    // Called on the looper thread, with the looper locked, each time it has dispatched a message
    // and found the queue empty. Windows draw here, so that a burst of changes draws once.
    virtual void MessageQueueDrained();

    // Kit-internal, for BApplication, which runs its loop on the thread that calls Run().
    void _RunLoopHere();  // takes this thread as the looper's, returns when the loop ends
    void _PostFront(BMessage* message);  // queues ahead of everything already waiting
    bool _HasQueued(uint32 what, BHandler* handler) const;  // one for `handler` waits in the queue
    // Posts as PostMessage unless a message of the same what for `handler` waits in the queue,
    // checked and queued in one step: a message that may be older than the waiting one.
    status_t _PostUnlessQueued(BMessage* message, BHandler* handler);
    void _StopAccepting();  // refuses further messages and deletes the queued ones
    void _InterruptLoop();  // makes the loop end after the current message
    bool _IsTerminating() const { return fTerminating.load(std::memory_order_acquire); }
    void _SetTerminating() { fTerminating.store(true, std::memory_order_release); }
    void _ReleaseCallerLocks();  // releases every count the calling thread holds on the lock

private:
    enum class QuitMode { kNone, kOwnThread, kOtherThread };

    void _Init();
    static int32 _ThreadEntry(void* looper);
    status_t _Post(BMessage* message, BHandler* handler, BHandler* replyTo, bool coalesce,
                   bool keepQueued = false);
    void _Loop();
    void _DispatchOne(BMessage* message);
    BHandler* _ResolveTarget(int32 token);
    BHandler* _ApplyFilters(BMessage* message, BHandler* target);
    void _StopThread();
    void _Teardown();

    std::shared_ptr<kit::LooperPort> fPort;
    std::vector<BHandler*> fHandlers;             // not owned; the looper itself first
    std::vector<BMessageFilter*> fCommonFilters;  // owned
    BHandler* fPreferred = nullptr;
    BMessage* fCurrentMessage = nullptr;  // owned by the loop unless detached
    int32 fPriority;
    std::atomic<thread_id> fThread{-1};
    std::atomic<bool> fTerminating{false};
    std::atomic<QuitMode> fQuitMode{QuitMode::kNone};
    bool fSpawned = false;  // the thread is ours (not BApplication's caller)
};
