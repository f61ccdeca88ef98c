#include "kit/app/message_runner.h"

#include "kit/app/handler_table.h"
#include "kit/app/looper_port.h"
#include "kit/app/message.h"
#include "kit/app/runner_set.h"

using kit::HandlerTable;
using kit::LooperPort;
using kit::RunnerSet;

namespace {

bool valid_arguments(const BMessenger& target, const BMessage* message, bigtime_t interval,
                     int32 count) {
    return message && interval > 0 && (count > 0 || count == -1) && target.IsValid();
}

// The runners of the looper that `target` reaches: that looper's thread sends the copies. A
// target that cannot be reached (gone meanwhile, or in another process) gets a closed set, in
// which the runner has ended from the start.
std::shared_ptr<RunnerSet> runners_for(const BMessenger& target) {
    std::shared_ptr<LooperPort> port;
    if (target.IsTargetLocal() && HandlerTable::Default().Resolve(
                                      target._LooperToken(), target._HandlerToken(), &port) == B_OK)
        return port->Runners();
    auto closed = std::make_shared<RunnerSet>(nullptr);
    return closed;
}

}  // namespace

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count, BMessenger replyTo) {
    _Start(target, message, interval, count, replyTo);
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count, BMessenger replyTo) {
    _Start(target, &message, interval, count, replyTo);
}

BMessageRunner::~BMessageRunner() {
    if (fRunners) fRunners->Remove(fId);
}

void BMessageRunner::_Start(BMessenger target, const BMessage* message, bigtime_t interval,
                            int32 count, BMessenger replyTo) {
    if (!valid_arguments(target, message, interval, count)) {
        fStatus = B_BAD_VALUE;
        return;
    }
    fRunners = runners_for(target);
    fId = fRunners->Add(target, *message, interval, count, replyTo, false);
    fStatus = B_OK;
}

status_t BMessageRunner::SetInterval(bigtime_t interval) {
    if (interval <= 0) return B_BAD_VALUE;
    return fRunners ? fRunners->SetInterval(fId, interval) : B_NO_INIT;
}

status_t BMessageRunner::SetCount(int32 count) {
    if (count == 0 || count < -1) return B_BAD_VALUE;
    return fRunners ? fRunners->SetCount(fId, count) : B_NO_INIT;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const {
    return fRunners ? fRunners->GetInfo(fId, interval, count) : B_NO_INIT;
}

status_t BMessageRunner::StartSending(BMessenger target, const BMessage* message,
                                      bigtime_t interval, int32 count, BMessenger replyTo) {
    if (count < 1 || !valid_arguments(target, message, interval, count)) return B_BAD_VALUE;
    // Nobody holds this one: it leaves its looper's set when it ends.
    (void)runners_for(target)->Add(target, *message, interval, count, replyTo, true);
    return B_OK;
}
