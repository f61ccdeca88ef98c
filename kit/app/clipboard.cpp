#include "kit/app/clipboard.h"

#include <atomic>
#include <mutex>

#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"

using kit::ClipboardBackend;

namespace {

// The store used until a display installs the system's.
class InProcessClipboard final : public ClipboardBackend {
public:
    status_t Store(const BMessage& data) override {
        fData = data;
        return B_OK;
    }
    status_t Load(BMessage* data) override {
        *data = fData;
        return B_OK;
    }

private:
    BMessage fData;
};

// The installed backend. Calls into it are serialised, so a backend need not be thread-safe.
class BackendSlot {
public:
    static BackendSlot& Default() {
        static BackendSlot* slot = new BackendSlot;
        return *slot;
    }

    void Install(std::unique_ptr<ClipboardBackend> backend) {
        std::lock_guard<std::mutex> guard(fMutex);
        // The old backend is destroyed with the mutex held, so no Store or Load can still be
        // inside it. Its destructor must not call back into the slot, which would deadlock.
        fBackend = backend ? std::move(backend) : std::make_unique<InProcessClipboard>();
    }
    status_t Store(const BMessage& data) {
        std::lock_guard<std::mutex> guard(fMutex);
        return fBackend->Store(data);
    }
    status_t Load(BMessage* data) {
        std::lock_guard<std::mutex> guard(fMutex);
        return fBackend->Load(data);
    }

private:
    BackendSlot() : fBackend(std::make_unique<InProcessClipboard>()) {}

    std::mutex fMutex;
    std::unique_ptr<ClipboardBackend> fBackend;
};

}  // namespace

void kit::set_clipboard_backend(std::unique_ptr<ClipboardBackend> backend) {
    BackendSlot::Default().Install(std::move(backend));
}

BClipboard::BClipboard(const char* name)
    : fName(name ? name : ""), fData(std::make_unique<BMessage>()) {}

BClipboard::~BClipboard() = default;

bool BClipboard::Lock() {
    if (!fLock.Lock()) return false;
    // Only the outermost lock makes the copy stale; at a count of 2 or more, edits made under the
    // outer lock must survive.
    if (fLock.CountLocks() == 1) fLoaded = false;
    return true;
}

void BClipboard::Unlock() { fLock.Unlock(); }

bool BClipboard::IsLocked() const { return fLock.IsLocked(); }

BMessage* BClipboard::Data() const {
    if (!fLock.IsLocked()) return nullptr;
    _LoadIfNeeded();
    return fData.get();
}

void BClipboard::_LoadIfNeeded() const {
    if (fLoaded) return;
    // Set before the load, so a failed one also counts: Data() is then empty and the backend is
    // not asked again under this lock unless Revert() is called.
    fLoaded = true;
    BMessage current;
    const status_t status = BackendSlot::Default().Load(&current);
    *fData = status == B_OK ? std::move(current) : BMessage();
}

status_t BClipboard::Clear() {
    if (!fLock.IsLocked()) return B_NOT_ALLOWED;
    fData->MakeEmpty();
    fLoaded = true;
    return B_OK;
}

status_t BClipboard::Commit() {
    if (!fLock.IsLocked()) return B_NOT_ALLOWED;
    // Without a prior Data() or Clear(), fData may hold content from an earlier lock, which must
    // not be published.
    _LoadIfNeeded();
    const status_t status = BackendSlot::Default().Store(*fData);
    if (status == B_OK) ++fCommits;
    return status;
}

status_t BClipboard::Revert() {
    if (!fLock.IsLocked()) return B_NOT_ALLOWED;
    BMessage current;
    const status_t status = BackendSlot::Default().Load(&current);
    *fData = status == B_OK ? std::move(current) : BMessage();
    fLoaded = true;
    return status;
}

namespace {
constinit std::atomic<void (*)()> gFirstUse{nullptr};
}  // namespace

void kit::set_clipboard_first_use(void (*firstUse)()) { gFirstUse.store(firstUse); }

BClipboard* kit::ClipboardAccess::Get() {
    static BClipboard* clipboard = [] {
        if (void (*firstUse)() = gFirstUse.load()) firstUse();
        return new BClipboard("system");
    }();
    return clipboard;
}
