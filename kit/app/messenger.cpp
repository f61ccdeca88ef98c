#include "kit/app/messenger.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include <tuple>

#include "kit/app/handler_table.h"
#include "kit/app/looper.h"
#include "kit/app/looper_port.h"
#include "kit/app/message.h"
#include "kit/app/message_delivery.h"

using kit::deliver_and_wait;
using kit::deliver_message;
using kit::delivery_request;
using kit::HandlerTable;
using kit::LooperPort;

namespace {

// The id cached by _OwnTeam(); 0 means not asked yet. Relaxed order is enough: no other data
// depends on it, and threads racing to fill it store the same value.
std::atomic<pid_t> gTeam{0};

void forget_team_in_child() { gTeam.store(0, std::memory_order_relaxed); }

// Low byte first on every machine: 0x01020304 is written as 04 03 02 01.
void put_le32(uint8* out, uint32 value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8(value >> (8 * i));
}

uint32 get_le32(const uint8* in) {
    return uint32(in[0]) | uint32(in[1]) << 8 | uint32(in[2]) << 16 | uint32(in[3]) << 24;
}

}  // namespace

pid_t BMessenger::_OwnTeam() {
    // Asked of the system once (a system call costs more than a whole local send), and asked
    // again in a forked child, which is a process of its own.
    pid_t team = gTeam.load(std::memory_order_relaxed);
    if (team == 0) {
        // The static registers the hook a single time; a forked child comes through this branch
        // again but inherits the registration.
        static const bool registered = pthread_atfork(nullptr, nullptr, forget_team_in_child) == 0;
        (void)registered;
        team = ::getpid();
        gTeam.store(team, std::memory_order_relaxed);
    }
    return team;
}

// On failure the messenger stays as the default constructor left it. A looper given alone is
// stored with kPreferredToken, for which Target() reports the looper but a null handler.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
    : BMessenger() {
    status_t status = B_OK;
    if (handler) {
        const BLooper* owner = handler->Looper();
        if (!owner) {
            status = B_BAD_HANDLER;
        } else if (looper && looper != owner) {
            status = B_MISMATCHED_VALUES;
        } else {
            *this = _FromTokens(_OwnTeam(), owner->_Token(), handler->_Token());
        }
    } else if (looper) {
        *this = _FromTokens(_OwnTeam(), looper->_Token(), kPreferredToken);
    } else {
        status = B_BAD_VALUE;
    }
    if (result) *result = status;
}

BMessenger BMessenger::_FromTokens(pid_t team, int32 looperToken, int32 handlerToken) {
    BMessenger messenger;
    messenger.fTeam = team;
    messenger.fLooperToken = looperToken;
    messenger.fHandlerToken = handlerToken;
    return messenger;
}

bool BMessenger::IsTargetLocal() const { return fTeam == _OwnTeam(); }

bool BMessenger::IsValid() const {
    if (!IsTargetLocal()) return false;
    std::shared_ptr<LooperPort> port;
    return HandlerTable::Default().Resolve(fLooperToken, fHandlerToken, &port) == B_OK &&
           port->IsAccepting();
}

BHandler* BMessenger::Target(BLooper** looper) const {
    HandlerTable& table = HandlerTable::Default();
    BLooper* owner = IsTargetLocal() ? table.LooperOf(fLooperToken) : nullptr;
    BHandler* handler = nullptr;
    // Equal tokens, such as 5 and 5, mean the looper itself is the handler.
    if (owner && fHandlerToken == fLooperToken)
        handler = owner;
    else if (owner && fHandlerToken != kPreferredToken)
        handler = table.HandlerIn(fHandlerToken, fLooperToken);
    if (looper) *looper = owner;
    return handler;
}

bool BMessenger::LockTarget() const { return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK; }

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const {
    if (!IsTargetLocal()) return B_BAD_PORT_ID;
    HandlerTable& table = HandlerTable::Default();
    std::shared_ptr<LooperPort> port;
    status_t status = table.Resolve(fLooperToken, fHandlerToken, &port);
    if (status != B_OK) return status;

    BLocker& lock = port->Lock();
    // Must be read before locking, since afterwards this thread holds the lock either way.
    const bool heldAlready = lock.IsLocked();
    status = lock.LockWithTimeout(timeout);
    if (status != B_OK) return status;
    // The target may have gone while this thread waited for the lock.
    if (!heldAlready && port->IsDead()) {
        lock.Unlock();
        return B_BAD_PORT_ID;
    }
    // The handler may have left its looper during the wait, so the tokens are resolved again under
    // the lock. On B_OK the lock stays held and the caller must release it.
    status = table.Resolve(fLooperToken, fHandlerToken, &port);
    if (status != B_OK) {
        lock.Unlock();
        return status;
    }
    return B_OK;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t timeout) const {
    return SendMessage(message, replyTo ? BMessenger(replyTo) : BMessenger(), timeout);
}

status_t BMessenger::SendMessage(BMessage* message, BMessenger replyTo, bigtime_t timeout) const {
    if (!message) return B_BAD_VALUE;
    delivery_request request;
    request.replyTo = replyTo;
    request.timeout = timeout;
    return deliver_message(*this, *message, request);
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const {
    BMessage message(command);
    return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(BMessage* message, BMessage* reply, bigtime_t sendTimeout,
                                 bigtime_t replyTimeout) const {
    if (!message) return B_BAD_VALUE;
    return deliver_and_wait(*this, *message, reply, sendTimeout, replyTimeout, false);
}

// Fills 16 bytes, the size BMessage requires of a B_MESSENGER_TYPE item; the last four are 0, so
// equal messengers give equal bytes.
void BMessenger::FlattenTo(uint8* out) const {
    put_le32(out, uint32(fTeam));
    put_le32(out + 4, uint32(fLooperToken));
    put_le32(out + 8, uint32(fHandlerToken));
    put_le32(out + 12, 0);
}

// Takes the tokens as they come; IsValid() tells whether they name a live target.
BMessenger BMessenger::UnflattenFrom(const uint8* in) {
    return _FromTokens(pid_t(get_le32(in)), int32(get_le32(in + 4)), int32(get_le32(in + 8)));
}

bool BMessenger::operator==(const BMessenger& other) const {
    return fTeam == other.fTeam && fLooperToken == other.fLooperToken &&
           fHandlerToken == other.fHandlerToken;
}

// Compares team, then looper, then handler: (1, 5, 9) sorts before (1, 6, 2).
bool BMessenger::operator<(const BMessenger& other) const {
    return std::tie(fTeam, fLooperToken, fHandlerToken) <
           std::tie(other.fTeam, other.fLooperToken, other.fHandlerToken);
}
