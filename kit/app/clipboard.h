// BClipboard: the system clipboard as one message of typed fields, shared with other programs
// through the installed ClipboardBackend.
//
// Use: Lock(); Clear(); add fields to Data(); Commit(); Unlock(). The current content is loaded
// from the backend when it is first needed under the outermost lock (Data(), Commit()), never by
// Lock itself: locking never waits on another program that owns the system clipboard, and a
// Clear() before Data() needs no load at all. Commit publishes Data() to the backend.
#pragma once

#include <memory>
#include <string>

#include "kit/support/locker.h"
#include "kit/support/support_defs.h"

class BMessage;

class BClipboard {
public:
    explicit BClipboard(const char* name);
    ~BClipboard();
    BClipboard(const BClipboard&) = delete;
    BClipboard& operator=(const BClipboard&) = delete;

    const char* Name() const { return fName.c_str(); }

    // Recursive; the first level makes the next Data() load the content from the backend.
    bool Lock();
    void Unlock();
    bool IsLocked() const;  // by the calling thread

    // The content, valid while the caller holds the lock; null otherwise.
    BMessage* Data() const;
    // Empties Data() (not yet published). B_NOT_ALLOWED without the lock.
    status_t Clear();
    // Publishes Data() through the backend. B_NOT_ALLOWED without the lock.
    status_t Commit();
    // Throws away uncommitted changes: Data() is loaded again. B_NOT_ALLOWED without the lock.
    status_t Revert();
    // How many commits this process made to this clipboard.
    uint32 LocalCount() const { return fCommits; }

private:
    std::string fName;
    BLocker fLock;
    // Loads the backend's content into fData unless that happened under this lock (or Clear()
    // made it unnecessary).
    void _LoadIfNeeded() const;

    std::unique_ptr<BMessage> fData;
    mutable bool fLoaded = false;
    uint32 fCommits = 0;
};

// be_clipboard behaves as a pointer to the system clipboard, made on first use (which also opens
// the display where a native one is registered; see set_clipboard_first_use).
namespace kit {
struct ClipboardAccess {
    BClipboard* operator->() const { return Get(); }
    operator BClipboard*() const { return Get(); }
    static BClipboard* Get();
};
}  // namespace kit
inline constexpr kit::ClipboardAccess be_clipboard{};
