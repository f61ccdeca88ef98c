// BInvoker: a message and the target it is sent to when something is invoked (a control
// pressed, a menu item chosen).
//
// The invoker owns its message and sends a copy of it at each Invoke, so the same message can be
// sent any number of times. The target is held as a BMessenger, never as a pointer, so an invoker
// whose target was deleted fails its sends (B_BAD_PORT_ID or B_BAD_HANDLER) instead of touching
// freed memory.
#pragma once

#include <memory>

#include "kit/app/messenger.h"
#include "kit/support/support_defs.h"

class BHandler;
class BLooper;
class BMessage;

// Kinds of invocation (InvokeNotify): a final choice, or a change on the way to one (a slider
// being dragged).
enum : uint32 {
    B_CONTROL_INVOKED = 'kcin',
    B_CONTROL_MODIFIED = 'kcmd',
};

class BInvoker {
public:
    // No message, no target.
    BInvoker();
    // Takes ownership of `message` (may be null); the target as for SetTarget.
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // Replaces (and deletes) the current message; the invoker owns `message`, which may be null.
    virtual status_t SetMessage(BMessage* message);
    // The invoker's own message (still owned by the invoker), or null.
    BMessage* Message() const { return fMessage.get(); }
    // The message's command code, 0 without a message.
    uint32 Command() const;

    // With a handler: that handler, in the looper it belongs to (`looper`, when given, must be
    // that looper). With only a looper: the looper's preferred handler. With neither: no target,
    // and Invoke fails. B_OK, or the messenger's error (a handler in no looper: B_BAD_HANDLER;
    // a handler in another looper than `looper`: B_MISMATCHED_VALUES); on error there is no
    // target.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    // True once SetTarget succeeded with something to address.
    bool HasTarget() const { return fHasTarget; }
    bool IsTargetLocal() const { return fMessenger.IsTargetLocal(); }
    // The target handler (null for a preferred target or when gone); `looper` receives its
    // looper. Only safe to use while that looper is locked.
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const { return fMessenger; }

    // Where replies to the sent messages go; null: to the application, as BMessenger does.
    virtual status_t SetHandlerForReply(BHandler* handler);
    BHandler* HandlerForReply() const { return fReplyTo; }

    // How long Invoke waits for room in the target's queue (default: as long as it takes).
    status_t SetTimeout(bigtime_t timeout);
    bigtime_t Timeout() const { return fTimeout; }

    // Sends a copy of `message`, or of the invoker's own message when null. B_BAD_VALUE with no
    // message at all, B_BAD_PORT_ID with no target, else the result of the send.
    virtual status_t Invoke(BMessage* message = nullptr);
    // Invoke, with InvokeKind() telling the overriding Invoke which kind of invocation runs.
    status_t InvokeNotify(BMessage* message, uint32 kind = B_CONTROL_INVOKED);

protected:
    // B_CONTROL_INVOKED outside InvokeNotify; `notify` (optional) says whether InvokeNotify runs.
    uint32 InvokeKind(bool* notify = nullptr) const;
    // Sends `message` as it stands to the target (no copy is added to).
    status_t _Send(BMessage* message) const;
    // Fills `copy` with `message` (or, when null, the invoker's own message) carrying fresh
    // "when" (now) and "source" (`source`, the invoking object) fields, replacing any a reused
    // message still had. B_BAD_VALUE when there is no message to copy.
    status_t _StampedCopy(BMessage* message, const void* source, BMessage* copy) const;

private:
    std::unique_ptr<BMessage> fMessage;
    BMessenger fMessenger;
    bool fHasTarget = false;
    BHandler* fReplyTo = nullptr;
    bigtime_t fTimeout = B_INFINITE_TIMEOUT;
    uint32 fNotifyKind = B_CONTROL_INVOKED;
    bool fNotifying = false;
};
