// The delivery record that travels with every message a looper queues: whom it is for, where its
// replies go, and the slot a synchronous sender waits on. BMessage holds it through a shared
// pointer (copies of a received message share it), and the BMessage delivery functions
// (WasDelivered, IsSourceWaiting, SendReply, ...) are implemented in message_delivery.cpp.
//
// A sender waiting for a reply is always answered exactly once: by the first reply, or, when the
// last message sharing the record is deleted unanswered, by a B_NO_REPLY message (or an error
// status when the message never reached its handler because its looper quit).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "kit/app/messenger.h"
#include "kit/support/support_defs.h"

class BMessage;

namespace kit {

// Where a synchronous sender waits for its answer.
class ReplySlot {
public:
    ReplySlot();
    ~ReplySlot();
    ReplySlot(const ReplySlot&) = delete;
    ReplySlot& operator=(const ReplySlot&) = delete;

    // Hands over the answer: a reply (may be null with an error status). Only the first answer
    // counts; later ones return false and are deleted.
    bool Fulfil(std::unique_ptr<BMessage> reply, status_t status);
    bool IsAnswered() const;
    // Waits up to `timeout` for the answer. B_TIMED_OUT, or the answer's status with the reply
    // moved into `*out` when there is one.
    status_t Await(bigtime_t timeout, BMessage* out);

private:
    mutable std::mutex fMutex;
    std::condition_variable fAnswered;
    bool fDone = false;
    status_t fStatus = B_OK;
    std::unique_ptr<BMessage> fReply;
};

struct message_delivery {
    message_delivery() = default;
    message_delivery(const message_delivery&) = delete;
    message_delivery& operator=(const message_delivery&) = delete;
    // Answers a waiting sender that got no reply.
    ~message_delivery();

    int32 target = BMessenger::kNullToken;  // handler token in the target looper, or preferred
    BMessenger returnAddress;               // where asynchronous replies go (may be invalid)
    std::shared_ptr<ReplySlot> waiter;      // a synchronous sender, or null
    bool isReply = false;
    bool delivered = false;            // taken from the queue by its looper
    status_t unansweredStatus = B_OK;  // B_OK: answer B_NO_REPLY; else report this error
};

// Kit-internal: how a message is to be queued.
struct delivery_request {
    BMessenger replyTo;                 // invalid: replies go to the application
    std::shared_ptr<ReplySlot> waiter;  // set for synchronous sends
    bool isReply = false;
    bool coalesce = false;                   // replace a queued one of the same what and target
    bool keepQueued = false;                 // with coalesce: keep that one, drop this one
    bigtime_t timeout = B_INFINITE_TIMEOUT;  // how long to wait for room in the queue
};

// Kit-internal: queues a copy of `message` with a fresh delivery record for `target`.
// B_BAD_PORT_ID when the looper is gone (or in another process), B_BAD_HANDLER when the handler
// is gone or in another looper, B_WOULD_BLOCK / B_TIMED_OUT when the queue stays full.
[[nodiscard]] status_t deliver_message(const BMessenger& target, const BMessage& message,
                                       const delivery_request& request);

// Kit-internal: a synchronous send; waits for the answer (see BMessenger::SendMessage).
[[nodiscard]] status_t deliver_and_wait(const BMessenger& target, const BMessage& message,
                                        BMessage* reply, bigtime_t sendTimeout,
                                        bigtime_t replyTimeout, bool isReply);

}  // namespace kit
