// BInvoker: the message, the target messenger and the send.
#include "kit/app/invoker.h"

#include "kit/app/handler.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"

BInvoker::BInvoker() = default;

// The invoker takes ownership of the message. A target that cannot be resolved is not reported
// here; it shows up later, when sending returns B_BAD_PORT_ID.
BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message) {
    (void)SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message) {
    (void)SetTarget(target);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message) {
    // Setting the message already held must do nothing, as reset() would delete it and keep the
    // dangling pointer.
    if (message != fMessage.get()) fMessage.reset(message);
    return B_OK;
}

uint32 BInvoker::Command() const { return fMessage ? fMessage->what : 0; }

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper) {
    // The old target goes first, so a failed call leaves no target instead of the previous one.
    // Two nulls clear the target and count as success.
    fMessenger = BMessenger();
    fHasTarget = false;
    if (!handler && !looper) return B_OK;
    status_t result = B_OK;
    BMessenger messenger(handler, looper, &result);
    if (result != B_OK) return result;
    fMessenger = messenger;
    fHasTarget = true;
    return B_OK;
}

status_t BInvoker::SetTarget(BMessenger messenger) {
    fMessenger = messenger;
    // An invalid messenger is accepted with B_OK but leaves the invoker without a target.
    fHasTarget = messenger.IsValid();
    return B_OK;
}

BHandler* BInvoker::Target(BLooper** looper) const {
    BLooper* found = nullptr;
    BHandler* handler = fHasTarget ? fMessenger.Target(&found) : nullptr;
    if (looper) *looper = found;
    return handler;
}

status_t BInvoker::SetHandlerForReply(BHandler* handler) {
    // Only the pointer is kept and used again at every send, so the handler must outlive its use
    // here or be replaced.
    fReplyTo = handler;
    return B_OK;
}

status_t BInvoker::SetTimeout(bigtime_t timeout) {
    // Negative values do not mean forever: -1 becomes 0.
    fTimeout = timeout < 0 ? 0 : timeout;
    return B_OK;
}

status_t BInvoker::Invoke(BMessage* message) {
    BMessage* source = message ? message : fMessage.get();
    if (!source) return B_BAD_VALUE;
    // Sending works on a copy, leaving the caller's message or the invoker's own unchanged.
    BMessage copy(*source);
    return _Send(&copy);
}

status_t BInvoker::InvokeNotify(BMessage* message, uint32 kind) {
    // Nested notifications (an Invoke that invokes again) keep the outer kind afterwards.
    const uint32 previousKind = fNotifyKind;
    const bool previousNotifying = fNotifying;
    fNotifyKind = kind;
    fNotifying = true;
    const status_t result = Invoke(message);
    fNotifyKind = previousKind;
    fNotifying = previousNotifying;
    return result;
}

uint32 BInvoker::InvokeKind(bool* notify) const {
    if (notify) *notify = fNotifying;
    // Outside InvokeNotify the stored kind is ignored, so a plain Invoke reports
    // B_CONTROL_INVOKED.
    return fNotifying ? fNotifyKind : B_CONTROL_INVOKED;
}

status_t BInvoker::_StampedCopy(BMessage* message, const void* source, BMessage* copy) const {
    BMessage* original = message ? message : fMessage.get();
    if (!original || !copy) return B_BAD_VALUE;
    *copy = *original;
    // Adding to an existing name appends an item, so old stamps are removed first; otherwise a
    // reader taking the first item would get the stale one.
    copy->RemoveName("when");
    (void)copy->AddInt64("when", system_time());
    copy->RemoveName("source");
    (void)copy->AddPointer("source", source);
    return B_OK;
}

status_t BInvoker::_Send(BMessage* message) const {
    if (!fHasTarget) return B_BAD_PORT_ID;
    return fMessenger.SendMessage(message, fReplyTo, fTimeout);
}
