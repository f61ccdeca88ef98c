// BHandler: an object that handles messages inside a looper.
//
// Every handler carries a process-wide token, registered in the handler table for as long as the
// handler lives, which is what BMessenger names: a messenger never points at a handler, so a
// deleted or detached handler makes sends fail instead of touching freed memory.
//
// A handler belongs to at most one looper (BLooper::AddHandler). Its hooks run on that looper's
// thread with the looper locked; other threads lock the looper first (LockLooper).
#pragma once

#include <string>
#include <vector>

#include "kit/app/archivable.h"
#include "kit/support/support_defs.h"

class BLooper;
class BMessage;
class BMessageFilter;

class BHandler : public BArchivable {
public:
    explicit BHandler(const char* name = nullptr);
    // Restores the name from the "_name" field of an archive.
    explicit BHandler(BMessage* archive);
    // A handler still attached to a looper is removed from it first (with the looper locked, as
    // for any change to a looper's handlers). Deletes the handler's filters.
    ~BHandler() override;
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    static BArchivable* Instantiate(BMessage* archive);
    // Adds "class" (through BArchivable) and "_name".
    status_t Archive(BMessage* into, bool deep = true) const override;

    // Handles a message. The default passes it to the next handler; at the end of the chain a
    // message whose sender waits for a reply is answered with B_MESSAGE_NOT_UNDERSTOOD, and
    // anything else (replies included) is dropped silently.
    virtual void MessageReceived(BMessage* message);

    // The looper this handler belongs to, or null. A looper is its own looper.
    BLooper* Looper() const { return fLooper; }

    void SetName(const char* name);
    // Null when the handler has no name.
    const char* Name() const;

    // The handler that MessageReceived passes unhandled messages to. AddHandler makes the looper
    // the next handler of a handler that has none. Only a handler of the same looper (or null) is
    // accepted, and never one that would close a cycle.
    virtual void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const { return fNextHandler; }

    // Filters run on the looper thread before a message reaches this handler (after the looper's
    // common filters). The handler owns the filters it holds and deletes them; RemoveFilter hands
    // ownership back. A filter can belong to one handler or looper at a time.
    virtual void AddFilter(BMessageFilter* filter);
    virtual bool RemoveFilter(BMessageFilter* filter);
    const std::vector<BMessageFilter*>& FilterList() const { return fFilters; }

    // Locks the looper this handler belongs to, checking afterwards that the handler still
    // belongs to it. False (B_BAD_VALUE) when it belongs to none or the looper is gone.
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

    // Kit-internal: the handler's token in the process-wide handler table.
    int32 _Token() const { return fToken; }

private:
    friend class BLooper;
    void _SetLooper(BLooper* looper);

    std::string fName;
    bool fHasName = false;
    int32 fToken;
    BLooper* fLooper = nullptr;
    BHandler* fNextHandler = nullptr;
    std::vector<BMessageFilter*> fFilters;  // owned
};
