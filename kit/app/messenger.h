// BMessenger: the address of a looper, or of one handler inside a looper, by token.
//
// A messenger never holds a pointer to its target. It names the target by the tokens that the
// process-wide handler table hands out, so a messenger whose looper or handler has been deleted
// simply stops being valid: sends fail with B_BAD_PORT_ID (looper gone) or B_BAD_HANDLER
// (handler gone or moved to another looper) instead of touching freed memory. Messengers are small
// values; copy them freely and from any thread.
#pragma once

#include <sys/types.h>

#include "kit/support/support_defs.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    // An invalid messenger: IsValid() is false and every send fails. Constant-initialised, so a
    // namespace-scope messenger (be_app_messenger) needs no start-up code.
    constexpr BMessenger() : fTeam(0), fLooperToken(kNullToken), fHandlerToken(kNullToken) {}
    // Addresses `handler` in the looper it belongs to. When `handler` is null the messenger
    // addresses `looper`'s preferred handler. When both are given, `handler` must belong to
    // `looper`. `result` (optional) receives B_OK, B_BAD_VALUE (nothing given),
    // B_MISMATCHED_VALUES (handler in another looper) or B_BAD_HANDLER (handler in no looper).
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);
    BMessenger(const BMessenger& other) = default;
    BMessenger& operator=(const BMessenger& other) = default;
    ~BMessenger() = default;

    // True while the looper still exists (and, for a handler target, the handler is still
    // attached to it). A true answer can go stale at once when another thread quits the looper.
    bool IsValid() const;
    // True when the target lives in this process (messengers from other processes arrive inside
    // flattened messages; they compare and flatten, but sends to them fail with B_BAD_PORT_ID).
    bool IsTargetLocal() const;
    // True when the messenger names the looper's preferred handler rather than one handler.
    bool IsPreferredTarget() const { return fHandlerToken == kPreferredToken; }

    // The handler named (null for the preferred target or when gone); `looper` receives its looper.
    // The pointers are only safe to use while the looper is locked (see LockTarget).
    BHandler* Target(BLooper** looper) const;
    // Locks the target's looper. False when the target is gone.
    bool LockTarget() const;
    // B_OK, B_TIMED_OUT, B_BAD_PORT_ID when the looper is gone (also when it went while this
    // thread waited for the lock), B_BAD_HANDLER when the handler is gone or left the looper.
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    // Asynchronous sends: the message is copied into the target's queue. Replies go to `replyTo`
    // (or, when none, to be_app_messenger when an application exists). When the queue is full the
    // send waits up to `timeout`, then fails with B_TIMED_OUT (B_WOULD_BLOCK for a zero timeout).
    // B_BAD_PORT_ID when the looper is gone, B_BAD_HANDLER when the handler is gone or left it,
    // B_BAD_VALUE for a null message.
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;
    status_t SendMessage(BMessage* message, BMessenger replyTo,
                         bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    // Synchronous sends: wait for the target to reply, then `reply` holds the reply. A target that
    // drops the message without replying answers with a B_NO_REPLY message (status B_OK); a target
    // that quits before handling it gives B_BAD_PORT_ID; a reply slower than `replyTimeout` gives
    // B_TIMED_OUT (a later reply is then thrown away).
    // Sending synchronously to the calling thread's own looper returns B_WOULD_BLOCK, since that
    // looper could never answer.
    status_t SendMessage(uint32 command, BMessage* reply) const;
    status_t SendMessage(BMessage* message, BMessage* reply,
                         bigtime_t sendTimeout = B_INFINITE_TIMEOUT,
                         bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

    // The byte form used inside flattened messages: process id, looper token, handler token and a
    // reserved word, each a little-endian 32-bit value.
    static constexpr size_t kFlattenedSize = 16;
    void FlattenTo(uint8* out) const;
    static BMessenger UnflattenFrom(const uint8* in);

    // Two messengers are equal when they name the same process, looper and handler.
    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }
    // An arbitrary but stable order, so messengers can key ordered containers.
    bool operator<(const BMessenger& other) const;

    // Kit-internal: the tokens this messenger names.
    static constexpr int32 kNullToken = -1;
    static constexpr int32 kPreferredToken = -2;
    int32 _LooperToken() const { return fLooperToken; }
    int32 _HandlerToken() const { return fHandlerToken; }
    pid_t _Team() const { return fTeam; }
    static BMessenger _FromTokens(pid_t team, int32 looperToken, int32 handlerToken);
    static pid_t _OwnTeam();  // this process's id

private:
    pid_t fTeam;
    int32 fLooperToken;
    int32 fHandlerToken;
};
