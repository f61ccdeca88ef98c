// ClipboardBackend: the store behind BClipboard. The kit starts with one that keeps the data in
// the process; a display installs its own (the system clipboard) when it opens.
#pragma once

#include <memory>

#include "kit/support/support_defs.h"

class BMessage;

namespace kit {

class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    // Publishes `data` as the clipboard's content.
    virtual status_t Store(const BMessage& data) = 0;
    // Fills `data` with the clipboard's current content (empty when there is none).
    virtual status_t Load(BMessage* data) = 0;
};

// Installs the backend that every BClipboard uses from now on; null returns to the in-process
// store. Safe from any thread; calls into backends are serialised.
void set_clipboard_backend(std::unique_ptr<ClipboardBackend> backend);

// What runs once, when be_clipboard is first used: the display layer sets it when a native display
// is registered, so that the display opens then, as it does for anything that needs it, and
// installs the system clipboard's backend. Must be set before that first use; null (the default)
// leaves the in-process store, or whatever backend a display installed already.
void set_clipboard_first_use(void (*firstUse)());

}  // namespace kit
