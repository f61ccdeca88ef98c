// X11Clipboard: the kit's clipboard as the X CLIPBOARD selection (ICCCM 2).
//
// Storing makes the program the selection's owner, as of the user input that caused it, and it
// answers TARGETS, TIMESTAMP, MULTIPLE and its text under UTF8_STRING, STRING, TEXT,
// text/plain;charset=utf-8 and text/plain, always with exactly the stored bytes (other MIME
// fields of the message are offered under their own names). Loading never waits on another
// program beyond a short time-out: what another owner holds is converted only when read.
//
// At exit the content is handed to a running clipboard manager (the freedesktop
// ClipboardManager protocol: SAVE_TARGETS on CLIPBOARD_MANAGER), waiting a bounded time, so that
// the text outlives the program.
#pragma once

#include <xcb/xcb.h>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/support/support_defs.h"

class BMessage;

namespace kit {
class ClipboardBackend;
}

namespace kit::x11 {

class X11Display;

class X11Clipboard {
public:
    explicit X11Clipboard(X11Display& display);
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;
    ~X11Clipboard();

    // The backend that BClipboard uses; it forwards to this object, which outlives it only while
    // the display is open (a backend used after that answers B_NO_INIT).
    std::unique_ptr<ClipboardBackend> CreateBackend();

    status_t Store(const BMessage& data);
    status_t Load(BMessage* data);
    bool OwnsSelection() const;

    // Gives the content to the clipboard manager, if one runs and we own the selection; waits at
    // most `timeoutMs` for it to say it has it. True when it took it.
    bool HandOverToManager(int timeoutMs = 2000);

    // Event thread: selection events and property changes on the helper window.
    void OnEvent(xcb_generic_event_t* event);
    // The server went away: wake whoever waits.
    void ConnectionLost();

    struct Shared;  // what the backends hold on to

private:
    void _AnswerRequest(const xcb_selection_request_event_t* request);
    // Whether the selection is still ours after `clear`, which may be forged or stale.
    bool _KeptDespite(const xcb_selection_clear_event_t* clear);
    // Writes one target's value into `property` on `requestor`; false when it has none.
    bool _Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
    std::vector<xcb_atom_t> _Targets() const;  // with fLock held
    std::optional<std::string> _Fetch(xcb_atom_t target, int timeoutMs);

    X11Display& fDisplay;
    std::shared_ptr<Shared> fShared;

    mutable std::mutex fLock;
    std::map<std::string, std::string> fContent;  // MIME type -> bytes, while we own it
    bool fOwner = false;
    xcb_timestamp_t fOwnedSince = 0;

    // One conversion at a time waits for its SelectionNotify here.
    std::mutex fTransferLock;
    std::condition_variable fNotified;
    std::optional<xcb_selection_notify_event_t> fNotify;
    bool fLost = false;
};

}  // namespace kit::x11
