// BMessageRunner: sends a copy of a message to a target at a fixed interval.
//
// A runner is served by the thread of the looper it is aimed at: that looper waits for messages
// only until its earliest runner is due and then queues the copy itself, so a copy wakes no other
// thread. The first copy goes out one interval after the runner is made (or after SetInterval),
// then one each interval. A copy is queued when the looper next takes a message, behind those
// already waiting; when the looper falls behind by more than an interval (busy, or not yet
// running) the schedule restarts from then instead of sending a burst. A runner ends on its own
// after `count` copies (-1: never), or quietly when its target no longer exists. A runner may be
// made, changed and deleted on any thread; once the destructor returns no further copy is sent
// (copies already queued at the target are handled like any other message).
#pragma once

#include <memory>

#include "kit/app/messenger.h"
#include "kit/support/support_defs.h"

class BMessage;
namespace kit {
class RunnerSet;
}

class BMessageRunner {
public:
    // `replyTo` receives replies to the copies (invalid: the application). InitCheck reports
    // B_BAD_VALUE for a null message, an interval of 0 or less, a count of 0 or below -1, or an
    // invalid target; such a runner sends nothing.
    BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval, int32 count = -1,
                   BMessenger replyTo = BMessenger());
    BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval, int32 count = -1,
                   BMessenger replyTo = BMessenger());
    ~BMessageRunner();
    BMessageRunner(const BMessageRunner&) = delete;
    BMessageRunner& operator=(const BMessageRunner&) = delete;

    status_t InitCheck() const { return fStatus; }

    // A new interval, counted from now. B_BAD_VALUE for 0 or less; B_NO_INIT for a runner that
    // has ended (its count ran out, or its target went away) or never started.
    status_t SetInterval(bigtime_t interval);
    // How many copies are still to be sent (-1: no limit); B_BAD_VALUE for 0 or below -1.
    status_t SetCount(int32 count);
    // The interval and the copies still to be sent. B_NO_INIT once the runner has ended.
    status_t GetInfo(bigtime_t* interval, int32* count) const;

    // A runner that nobody holds: sends `count` (at least 1) copies and then ends.
    static status_t StartSending(BMessenger target, const BMessage* message, bigtime_t interval,
                                 int32 count, BMessenger replyTo = BMessenger());

private:
    void _Start(BMessenger target, const BMessage* message, bigtime_t interval, int32 count,
                BMessenger replyTo);

    std::shared_ptr<kit::RunnerSet> fRunners;  // the target looper's; null when never started
    int32 fId = -1;
    status_t fStatus = B_NO_INIT;
};
