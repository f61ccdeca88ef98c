/*
 * Decides which messages a filter looks at, runs its test and records who holds it. _Matches
 * compares the stored command, delivery and source; _Run, which does not repeat that test, hands
 * the message to the hook or to Filter(). _AddTo and _TakeFrom keep fOwner in step with the lists,
 * and Looper() gets its answer through that owner.
 */
#include "kit/app/message_filter.h"

#include <algorithm>

#include "kit/app/handler.h"
#include "kit/app/message.h"

BMessageFilter::BMessageFilter(uint32 command, filter_hook hook)
    : fDelivery(B_ANY_DELIVERY),
      fSource(B_ANY_SOURCE),
      fCommand(command),
      fAnyCommand(false),
      fHook(hook) {}

// The 0 is only a filler: with fAnyCommand set, _Matches skips the command test.
BMessageFilter::BMessageFilter(message_delivery_mode delivery, message_source source,
                               filter_hook hook)
    : fDelivery(delivery), fSource(source), fCommand(0), fAnyCommand(true), fHook(hook) {}

BMessageFilter::BMessageFilter(message_delivery_mode delivery, message_source source,
                               uint32 command, filter_hook hook)
    : fDelivery(delivery), fSource(source), fCommand(command), fAnyCommand(false), fHook(hook) {}

// fOwner is left out and so starts null, which lets _AddTo accept the copy while the original
// stays held.
BMessageFilter::BMessageFilter(const BMessageFilter& other)
    : fDelivery(other.fDelivery),
      fSource(other.fSource),
      fCommand(other.fCommand),
      fAnyCommand(other.fAnyCommand),
      fHook(other.fHook) {}

BMessageFilter& BMessageFilter::operator=(const BMessageFilter& other) {
    // The owner stays: assignment changes what the filter tests, not where it sits.
    fDelivery = other.fDelivery;
    fSource = other.fSource;
    fCommand = other.fCommand;
    fAnyCommand = other.fAnyCommand;
    fHook = other.fHook;
    return *this;
}

BMessageFilter::~BMessageFilter() = default;

filter_result BMessageFilter::Filter(BMessage*, BHandler**) { return B_DISPATCH_MESSAGE; }

BLooper* BMessageFilter::Looper() const { return fOwner ? fOwner->Looper() : nullptr; }

bool BMessageFilter::_Matches(const BMessage* message) const {
    if (!fAnyCommand && message->what != fCommand) return false;
    // Every message here is programmed and local (see the enumerations).
    if (fDelivery == B_DROPPED_DELIVERY || fSource == B_REMOTE_SOURCE) return false;
    return true;
}

filter_result BMessageFilter::_Run(BMessage* message, BHandler** target) {
    return fHook ? fHook(message, target, this) : Filter(message, target);
}

void BMessageFilter::_AddTo(std::vector<BMessageFilter*>& list, BMessageFilter* filter,
                            BHandler* owner) {
    // fOwner can name one holder only, so a held filter must not enter a second list.
    if (!filter || filter->fOwner) return;
    filter->fOwner = owner;
    list.push_back(filter);
}

bool BMessageFilter::_TakeFrom(std::vector<BMessageFilter*>& list, BMessageFilter* filter) {
    auto it = std::find(list.begin(), list.end(), filter);
    if (it == list.end()) return false;
    list.erase(it);
    // Reached only when the filter was found here, so one held by another list keeps its owner.
    filter->fOwner = nullptr;
    return true;
}
