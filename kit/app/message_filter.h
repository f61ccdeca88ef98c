// BMessageFilter: a test that a looper applies to messages before they reach their handler.
//
// A filter may let the message through (B_DISPATCH_MESSAGE), swallow it (B_SKIP_MESSAGE) or
// redirect it by changing *target. The looper's common filters run first, then the filters of
// the target handler (and of each handler a filter redirects to). Filters run on the looper's
// thread with the looper locked.
#pragma once

#include <vector>

#include "kit/support/support_defs.h"

class BHandler;
class BLooper;
class BMessage;

enum filter_result {
    B_SKIP_MESSAGE,
    B_DISPATCH_MESSAGE,
};

// Which deliveries a filter looks at. Every message in this kit is posted by a program; dropped
// (drag and drop) delivery does not occur, so B_DROPPED_DELIVERY filters never run.
enum message_delivery_mode {
    B_ANY_DELIVERY,
    B_DROPPED_DELIVERY,
    B_PROGRAMMED_DELIVERY,
};

// Which senders a filter looks at. Messages reach a looper only from its own process, so
// B_REMOTE_SOURCE filters never run.
enum message_source {
    B_ANY_SOURCE,
    B_REMOTE_SOURCE,
    B_LOCAL_SOURCE,
};

class BMessageFilter;
using filter_hook = filter_result (*)(BMessage* message, BHandler** target, BMessageFilter* filter);

class BMessageFilter {
public:
    // Filters one command; a hook, when given, runs instead of Filter().
    explicit BMessageFilter(uint32 command, filter_hook hook = nullptr);
    // Filters every command of the given delivery and source.
    BMessageFilter(message_delivery_mode delivery, message_source source,
                   filter_hook hook = nullptr);
    BMessageFilter(message_delivery_mode delivery, message_source source, uint32 command,
                   filter_hook hook = nullptr);
    // A copy has the same settings and belongs to nobody.
    BMessageFilter(const BMessageFilter& other);
    BMessageFilter& operator=(const BMessageFilter& other);
    virtual ~BMessageFilter();

    // Decides about a message that matched. The default lets it through.
    virtual filter_result Filter(BMessage* message, BHandler** target);

    message_delivery_mode MessageDelivery() const { return fDelivery; }
    message_source MessageSource() const { return fSource; }
    uint32 Command() const { return fCommand; }
    bool FiltersAnyCommand() const { return fAnyCommand; }
    filter_hook FilterFunction() const { return fHook; }

    // The looper of the handler (or looper) holding this filter, or null.
    BLooper* Looper() const;

    // Kit-internal: whether the filter looks at `message`, and running it.
    bool _Matches(const BMessage* message) const;
    filter_result _Run(BMessage* message, BHandler** target);
    // Kit-internal: adding to and taking from the list that `owner` keeps. Adding a filter that
    // belongs to somebody already does nothing.
    static void _AddTo(std::vector<BMessageFilter*>& list, BMessageFilter* filter, BHandler* owner);
    static bool _TakeFrom(std::vector<BMessageFilter*>& list, BMessageFilter* filter);

private:
    friend class BHandler;
    friend class BLooper;

    message_delivery_mode fDelivery;
    message_source fSource;
    uint32 fCommand;
    bool fAnyCommand;
    filter_hook fHook;
    BHandler* fOwner = nullptr;  // the handler or looper whose list holds the filter
};
