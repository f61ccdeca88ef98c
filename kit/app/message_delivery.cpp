#include "kit/app/message_delivery.h"

#include "kit/app/app_defs.h"
#include "kit/app/application.h"
#include "kit/app/handler_table.h"
#include "kit/app/looper_port.h"
#include "kit/app/message.h"
#include "kit/support/thread.h"

using kit::deliver_and_wait;
using kit::deliver_message;
using kit::delivery_request;
using kit::ReplySlot;

namespace kit {

// --- ReplySlot

ReplySlot::ReplySlot() = default;
// Defined here, where BMessage is complete: destroying fReply needs the full type, which the
// header only forward-declares.
ReplySlot::~ReplySlot() = default;

// Status and reply are stored under the same lock as fDone, so a waiter that sees fDone sees both.
// A timeout in Await leaves fDone alone, so a late reply is still accepted and stays in the slot
// until the slot is destroyed.
bool ReplySlot::Fulfil(std::unique_ptr<BMessage> reply, status_t status) {
    {
        std::lock_guard<std::mutex> guard(fMutex);
        if (fDone) return false;  // `reply` is deleted on the way out, outside the lock
        fDone = true;
        fStatus = status;
        fReply = std::move(reply);
    }
    fAnswered.notify_all();
    return true;
}

bool ReplySlot::IsAnswered() const {
    std::lock_guard<std::mutex> guard(fMutex);
    return fDone;
}

status_t ReplySlot::Await(bigtime_t timeout, BMessage* out) {
    std::unique_lock<std::mutex> guard(fMutex);
    if (!wait_microseconds(fAnswered, guard, timeout, [this] { return fDone; })) return B_TIMED_OUT;
    // The move brings the reply's delivery record along with its fields, so the receiver can
    // answer the reply in turn. With no reply, `*out` stays as it was.
    if (fReply && out) *out = std::move(*fReply);
    fReply.reset();
    return fStatus;
}

// --- message_delivery

namespace {

// A fresh delivery record for a message leaving for `target`.
std::shared_ptr<message_delivery> make_delivery(const BMessenger& target,
                                                const delivery_request& request) {
    auto delivery = std::make_shared<message_delivery>();
    delivery->target = target._HandlerToken();
    delivery->returnAddress = request.replyTo;
    delivery->waiter = request.waiter;
    delivery->isReply = request.isReply;
    return delivery;
}

std::unique_ptr<BMessage> make_reply_copy(const BMessage& reply, const BMessenger& replyTo,
                                          std::shared_ptr<ReplySlot> waiter) {
    auto copy = std::make_unique<BMessage>(reply);
    // Copying the message shared the original's record, so the copy gets a new one instead of
    // changes to the shared one. No looper dequeues this copy, hence `delivered` is set here.
    auto delivery = std::make_shared<message_delivery>();
    delivery->returnAddress = replyTo;
    delivery->waiter = std::move(waiter);
    delivery->isReply = true;
    delivery->delivered = true;
    copy->_Delivery() = std::move(delivery);
    return copy;
}

// Where asynchronous replies go: the sender's choice, or the application when it gave none (a
// reply target that has gone makes the reply fail; it does not go to the application instead).
BMessenger reply_address(const message_delivery& delivery) {
    if (delivery.returnAddress == BMessenger()) return BApplication::_DefaultReplyTarget();
    return delivery.returnAddress;
}

BMessenger messenger_for(BHandler* handler) { return handler ? BMessenger(handler) : BMessenger(); }

}  // namespace

message_delivery::~message_delivery() {
    if (!waiter || waiter->IsAnswered()) return;
    if (unansweredStatus != B_OK) {
        waiter->Fulfil(nullptr, unansweredStatus);
        return;
    }
    // The B_NO_REPLY copy carries a record with a null waiter, so destroying it later ends at the
    // first check above.
    waiter->Fulfil(make_reply_copy(BMessage(B_NO_REPLY), BMessenger(), nullptr), B_OK);
}

namespace {

status_t resolve_port(const BMessenger& target, std::shared_ptr<LooperPort>* port) {
    if (!target.IsTargetLocal()) return B_BAD_PORT_ID;
    return HandlerTable::Default().Resolve(target._LooperToken(), target._HandlerToken(), port);
}

status_t push_copy(LooperPort& port, const BMessenger& target, const BMessage& message,
                   const delivery_request& request) {
    auto copy = std::make_unique<BMessage>(message);
    // A forwarded message may still carry the record of its own sender; replacing it on the copy
    // leaves that sender's slot untouched.
    copy->_Delivery() = make_delivery(target, request);
    const status_t status = port.Push(copy, request.timeout, request.coalesce, request.keepQueued);
    if (status != B_OK && copy) {
        // Never queued: the caller learns the error itself, so the record must not answer too.
        copy->_Delivery()->waiter.reset();
    }
    return status;
}

}  // namespace

status_t deliver_message(const BMessenger& target, const BMessage& message,
                         const delivery_request& request) {
    std::shared_ptr<LooperPort> port;
    const status_t status = resolve_port(target, &port);
    return status == B_OK ? push_copy(*port, target, message, request) : status;
}

// The two timeouts run one after the other: 1,000,000 to send and 2,000,000 to reply can block for
// about three seconds. The slot is shared with the queued record, so it outlives this call if the
// wait times out.
status_t deliver_and_wait(const BMessenger& target, const BMessage& message, BMessage* reply,
                          bigtime_t sendTimeout, bigtime_t replyTimeout, bool isReply) {
    if (!reply) return B_BAD_VALUE;
    std::shared_ptr<LooperPort> port;
    status_t status = resolve_port(target, &port);
    if (status != B_OK) return status;
    // The looper could only answer after this call returned.
    if (port->thread.load(std::memory_order_acquire) == find_thread(nullptr)) return B_WOULD_BLOCK;

    delivery_request request;
    request.waiter = std::make_shared<ReplySlot>();
    request.isReply = isReply;
    request.timeout = sendTimeout;
    status = push_copy(*port, target, message, request);
    if (status != B_OK) return status;
    return request.waiter->Await(replyTimeout, reply);
}

}  // namespace kit

// --- BMessage delivery functions

using kit::make_reply_copy;
using kit::messenger_for;
using kit::reply_address;

bool BMessage::WasDelivered() const { return fDelivery && fDelivery->delivered; }

bool BMessage::IsSourceWaiting() const {
    return fDelivery && fDelivery->waiter && !fDelivery->waiter->IsAnswered();
}

bool BMessage::IsReply() const { return fDelivery && fDelivery->isReply; }

// Gives the address as the sender set it, without the fallback to the application that
// reply_address applies.
BMessenger BMessage::ReturnAddress() const {
    return fDelivery ? fDelivery->returnAddress : BMessenger();
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout) {
    if (!reply || !fDelivery) return B_BAD_VALUE;
    // Filling a slot needs no room in a queue, so `timeout` counts only on the queued path below.
    if (fDelivery->waiter) {
        return fDelivery->waiter->Fulfil(make_reply_copy(*reply, messenger_for(replyTo), nullptr),
                                         B_OK)
                   ? B_OK
                   : B_NOT_ALLOWED;  // answered already
    }
    const BMessenger to = reply_address(*fDelivery);
    delivery_request request;
    request.replyTo = messenger_for(replyTo);
    request.isReply = true;
    request.timeout = timeout;
    return deliver_message(to, *reply, request);
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo) {
    // A local is enough, since both reply paths copy the message before returning.
    BMessage reply(command);
    return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BMessage* replyToReply, bigtime_t sendTimeout,
                             bigtime_t replyTimeout) {
    if (!reply || !replyToReply || !fDelivery) return B_BAD_VALUE;
    if (fDelivery->waiter) {
        // The new slot travels in the reply's record, so when the original sender answers the
        // reply, or drops it unanswered, this thread wakes.
        auto slot = std::make_shared<ReplySlot>();
        if (!fDelivery->waiter->Fulfil(make_reply_copy(*reply, BMessenger(), slot), B_OK))
            return B_NOT_ALLOWED;
        return slot->Await(replyTimeout, replyToReply);
    }
    const BMessenger to = reply_address(*fDelivery);
    // This path fails with B_WOULD_BLOCK when the return address belongs to the calling thread's
    // own looper.
    return deliver_and_wait(to, *reply, replyToReply, sendTimeout, replyTimeout, true);
}
