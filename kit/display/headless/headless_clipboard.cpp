// The headless display's clipboard: one message in memory, shared by every backend the display
// hands out, so that all BClipboards of the process see the same system clipboard.
#include <mutex>

#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"
#include "kit/display/headless/headless_display.h"

namespace kit {

class HeadlessDisplay::Clipboard {
public:
    status_t Store(const BMessage& data) {
        std::lock_guard<std::mutex> lock(fLock);
        fData = data;
        return B_OK;
    }
    status_t Load(BMessage* data) {
        std::lock_guard<std::mutex> lock(fLock);
        *data = fData;
        return B_OK;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(fLock);
        fData.MakeEmpty();
    }

private:
    std::mutex fLock;
    BMessage fData;
};

namespace {

class HeadlessClipboardBackend final : public ClipboardBackend {
public:
    explicit HeadlessClipboardBackend(std::shared_ptr<HeadlessDisplay::Clipboard> store)
        : fStore(std::move(store)) {}
    status_t Store(const BMessage& data) override { return fStore->Store(data); }
    status_t Load(BMessage* data) override { return fStore->Load(data); }

private:
    std::shared_ptr<HeadlessDisplay::Clipboard> fStore;
};

}  // namespace

std::shared_ptr<HeadlessDisplay::Clipboard> HeadlessDisplay::_NewClipboard() {
    return std::make_shared<Clipboard>();
}

void HeadlessDisplay::_ClearClipboard() { fClipboard->Clear(); }

std::unique_ptr<ClipboardBackend> HeadlessDisplay::CreateClipboardBackend() {
    return std::make_unique<HeadlessClipboardBackend>(fClipboard);
}

}  // namespace kit
