#include "kit/display/x11/x11_clipboard.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "kit/app/clipboard_backend.h"
#include "kit/app/message.h"
#include "kit/display/x11/x11_display.h"
#include "kit/support/type_constants.h"

namespace kit::x11 {

namespace {

// The map's key for plain text, which is offered to other programs under five X targets.
constexpr const char* kTextPlain = "text/plain";
// How long a read of another program's selection may take.
constexpr int kFetchTimeoutMs = 1000;

}  // namespace

// The link between the backends and the clipboard, owned by both sides so that a backend may
// outlive the clipboard. `clipboard` is null once the clipboard is gone.
struct X11Clipboard::Shared {
    std::mutex lock;
    X11Clipboard* clipboard = nullptr;
};

namespace {

// Holds the shared lock for the whole call, not just for the null test, so the clipboard's
// destructor waits until a running Store or Load has ended. Later calls return B_NO_INIT.
class Backend final : public ClipboardBackend {
public:
    explicit Backend(std::shared_ptr<X11Clipboard::Shared> shared) : fShared(std::move(shared)) {}
    status_t Store(const BMessage& data) override {
        std::lock_guard<std::mutex> lock(fShared->lock);
        return fShared->clipboard ? fShared->clipboard->Store(data) : B_NO_INIT;
    }
    status_t Load(BMessage* data) override {
        std::lock_guard<std::mutex> lock(fShared->lock);
        return fShared->clipboard ? fShared->clipboard->Load(data) : B_NO_INIT;
    }

private:
    std::shared_ptr<X11Clipboard::Shared> fShared;
};

}  // namespace

X11Clipboard::X11Clipboard(X11Display& display)
    : fDisplay(display), fShared(std::make_shared<Shared>()) {
    fShared->clipboard = this;
}

X11Clipboard::~X11Clipboard() {
    std::lock_guard<std::mutex> lock(fShared->lock);
    fShared->clipboard = nullptr;
}

std::unique_ptr<ClipboardBackend> X11Clipboard::CreateBackend() {
    return std::make_unique<Backend>(fShared);
}

bool X11Clipboard::OwnsSelection() const {
    std::lock_guard<std::mutex> lock(fLock);
    return fOwner;
}

// --- Owning

status_t X11Clipboard::Store(const BMessage& data) {
    // Filled before fLock is taken, so that the event thread is not held up by the copying.
    std::map<std::string, std::string> content;
    const char* name = nullptr;
    type_code type = 0;
    // Visits the fields of type B_MIME_TYPE until GetInfo runs out. FindData is called without an
    // index, so a field with several values gives its first.
    for (int32 i = 0; data.GetInfo(B_MIME_TYPE, i, &name, &type) == B_OK; ++i) {
        const void* bytes = nullptr;
        ssize_t size = 0;
        if (data.FindData(name, B_MIME_TYPE, &bytes, &size) == B_OK)
            content[name] = std::string(static_cast<const char*>(bytes), size_t(size));
    }
    X11Connection& x = fDisplay.Connection();
    if (x.HasFailed()) return B_ERROR;
    xcb_connection_t* c = x.Raw();
    // As of the input that caused the copy; a fresh server time when there was none yet.
    xcb_timestamp_t time = fDisplay.LastUserTime();
    if (!time) time = fDisplay.ServerTime();
    {
        // Content and ownership are in place before the server hears of the claim: a request can
        // reach the event thread at once, and _Convert would refuse it while fOwner is false.
        std::lock_guard<std::mutex> lock(fLock);
        fContent = std::move(content);
        fOwnedSince = time;
        fOwner = true;
    }
    xcb_set_selection_owner(c, fDisplay.HelperWindow(), x[Atom::CLIPBOARD], time);
    // Claiming a selection brings no reply, and the server ignores a claim older than the present
    // owner's. Asking who owns it now is how a failed claim is noticed.
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x[Atom::CLIPBOARD]), nullptr));
    if (!owner || owner->owner != fDisplay.HelperWindow()) {
        std::lock_guard<std::mutex> lock(fLock);
        fOwner = false;
        return B_ERROR;
    }
    return B_OK;
}

// Reads fContent, so the caller must hold fLock. With text/plain and one other type the list has 3
// + 5 + 1 = 9 targets.
std::vector<xcb_atom_t> X11Clipboard::_Targets() const {
    X11Connection& x = fDisplay.Connection();
    std::vector<xcb_atom_t> targets = {x[Atom::TARGETS], x[Atom::TIMESTAMP], x[Atom::MULTIPLE]};
    if (fContent.count(kTextPlain)) {
        for (Atom text :
             {Atom::UTF8_STRING, Atom::STRING, Atom::TEXT, Atom::TEXT_PLAIN_UTF8, Atom::TEXT_PLAIN})
            targets.push_back(x[text]);
    }
    for (const auto& [mime, bytes] : fContent)
        if (mime != kTextPlain) targets.push_back(x.Intern(mime.c_str()));
    return targets;
}

// Writes the data into the requestor's property and returns true, or returns false and leaves the
// property alone. Takes fLock itself, so the caller must not hold it.
bool X11Clipboard::_Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    std::lock_guard<std::mutex> lock(fLock);
    // Checked again because _AnswerRequest released the lock after its own check, and ownership
    // may have ended since.
    if (!fOwner) return false;
    if (target == x[Atom::TARGETS]) {
        std::vector<xcb_atom_t> targets = _Targets();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                            uint32_t(targets.size()), targets.data());
        return true;
    }
    if (target == x[Atom::TIMESTAMP]) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &fOwnedSince);
        return true;
    }
    const std::string* bytes = nullptr;
    xcb_atom_t type = target;
    auto text = fContent.find(kTextPlain);
    if (text != fContent.end()) {
        // TEXT leaves the encoding to the owner, so the reply names the type actually sent,
        // UTF8_STRING.
        if (target == x[Atom::UTF8_STRING] || target == x[Atom::TEXT]) {
            bytes = &text->second;
            type = x[Atom::UTF8_STRING];
        } else if (target == x[Atom::STRING] || target == x[Atom::TEXT_PLAIN_UTF8] ||
                   target == x[Atom::TEXT_PLAIN]) {
            bytes = &text->second;
        }
    }
    // Other types are matched by atom, through the same interning that _Targets uses to offer
    // them. `bytes` points into fContent and is good while the lock is held.
    if (!bytes) {
        for (const auto& [mime, value] : fContent)
            if (mime != kTextPlain && x.Intern(mime.c_str()) == target) bytes = &value;
    }
    // Larger than one request would need the incremental protocol; text of that size is not ours.
    if (!bytes || bytes->size() + 64 > x.MaximumRequestBytes()) return false;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                        uint32_t(bytes->size()), bytes->data());
    return true;
}

// Sends a notify for refused requests too, with None as property; without it the requestor would
// wait for its own timeout.
void X11Clipboard::_AnswerRequest(const xcb_selection_request_event_t* request) {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = XCB_ATOM_NONE;
    // Obsolete clients name no property: the target's name serves (ICCCM 2.2).
    const xcb_atom_t property = request->property ? request->property : request->target;
    // Server times are 32-bit milliseconds that wrap around, so they are compared by signed
    // difference: with ownership since 0xfffffff0, a request at 0x10 gives 32 and counts as later.
    // The lock is released at the end of this block because _Convert takes it.
    bool current;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // A request from before we owned the selection is not ours to answer (ICCCM 2.2).
        current = fOwner && request->selection == x[Atom::CLIPBOARD] &&
                  (request->time == XCB_CURRENT_TIME || int32_t(request->time - fOwnedSince) >= 0);
    }
    if (current && request->target == x[Atom::MULTIPLE]) {
        // The property holds (target, property) pairs; a pair that fails gets None as property,
        // and so does one that names no property, which is not valid inside MULTIPLE (ICCCM
        // 2.6.2).
        Reply<xcb_get_property_reply_t> pairs(xcb_get_property_reply(
            c, xcb_get_property(c, 0, request->requestor, property, x[Atom::ATOM_PAIR], 0, 1024),
            nullptr));
        if (pairs && pairs->format == 32 && request->property) {
            auto* items = static_cast<xcb_atom_t*>(xcb_get_property_value(pairs.get()));
            const int count = xcb_get_property_value_length(pairs.get()) / 4;
            // A copy, in which failed pairs are marked before it goes back. If (UTF8_STRING, A)
            // succeeds and (an unknown target, B) does not, the second returns as (that target,
            // None). The request as a whole still succeeds.
            std::vector<xcb_atom_t> answer(items, items + count);
            for (int i = 0; i + 1 < count; i += 2)
                if (answer[size_t(i) + 1] == XCB_ATOM_NONE ||
                    !_Convert(request->requestor, answer[size_t(i)], answer[size_t(i) + 1]))
                    answer[size_t(i) + 1] = XCB_ATOM_NONE;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                x[Atom::ATOM_PAIR], 32, uint32_t(answer.size()), answer.data());
            notify.property = property;
        }
    } else if (current && _Convert(request->requestor, request->target, property)) {
        notify.property = property;
    }
    // Sent after the properties are written, since the requestor reads them when this arrives.
    // With an empty event mask it goes to the client that created the window.
    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    x.Flush();
}

// Any client may send a SelectionClear (SendEvent), and the server's own may come after the
// program took the selection again: only the server's owner ends the ownership.
bool X11Clipboard::_KeptDespite(const xcb_selection_clear_event_t* clear) {
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fOwner) return false;
        // It reports a change from before the ownership we hold now, which the server granted
        // only for a time no earlier than the selection's last change.
        if (int32_t(clear->time - fOwnedSince) < 0) return true;
    }
    X11Connection& x = fDisplay.Connection();
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.Raw(), xcb_get_selection_owner(x.Raw(), x[Atom::CLIPBOARD]), nullptr));
    return owner && owner->owner == fDisplay.HelperWindow();
}

void X11Clipboard::OnEvent(xcb_generic_event_t* event) {
    X11Connection& x = fDisplay.Connection();
    switch (event->response_type & ~0x80) {
        case XCB_SELECTION_REQUEST:
            _AnswerRequest(reinterpret_cast<xcb_selection_request_event_t*>(event));
            break;
        case XCB_SELECTION_CLEAR: {
            auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
            if (clear->selection != x[Atom::CLIPBOARD] || _KeptDespite(clear)) break;
            std::lock_guard<std::mutex> lock(fLock);
            fOwner = false;
            fContent.clear();
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            std::lock_guard<std::mutex> lock(fTransferLock);
            fNotify = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
            fNotified.notify_all();
            break;
        }
        default:
            break;
    }
}

// Wakes a waiting transfer at once instead of letting it run into its timeout.
void X11Clipboard::ConnectionLost() {
    std::lock_guard<std::mutex> lock(fTransferLock);
    fLost = true;
    fNotified.notify_all();
}

// --- Reading another program's selection

std::optional<std::string> X11Clipboard::_Fetch(xcb_atom_t target, int timeoutMs) {
    X11Connection& x = fDisplay.Connection();
    xcb_connection_t* c = x.Raw();
    const xcb_atom_t property = x[Atom::_KIT_SELECTION];
    std::unique_lock<std::mutex> lock(fTransferLock);
    // Forgets an earlier answer. The lock is held from here into the wait, so OnEvent cannot
    // record the new answer before this thread is ready for it.
    fNotify.reset();
    // Removes what an earlier transfer may have left, so that it is not read as the new data.
    xcb_delete_property(c, fDisplay.HelperWindow(), property);
    xcb_convert_selection(c, fDisplay.HelperWindow(), x[Atom::CLIPBOARD], target, property,
                          fDisplay.LastUserTime() ? fDisplay.LastUserTime() : XCB_CURRENT_TIME);
    x.Flush();
    // The wait releases the lock so that OnEvent can get in. Comparing the target drops late
    // answers: a UTF8_STRING reply that missed its time does not pass for the STRING one asked for
    // next.
    const bool answered = fNotified.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return fLost ||
               (fNotify && fNotify->selection == x[Atom::CLIPBOARD] && fNotify->target == target);
    });
    // The order matters: after a timeout or a lost connection fNotify may be empty and must not be
    // read.
    if (!answered || fLost || fNotify->property == XCB_ATOM_NONE) return std::nullopt;
    lock.unlock();
    // The 1 deletes the property once it is read to the end. The length counts 4-byte units, so 1
    // << 22 allows 16 MiB.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 1, fDisplay.HelperWindow(), property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 22),
                               nullptr));
    // The incremental protocol (INCR) is for large data; the kit's clipboard text is small.
    if (!reply || reply->format != 8 || reply->type == x[Atom::INCR]) return std::nullopt;
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

// Empties `data` first, so nothing old is left on any later return. Finding no text that can be
// read is not an error: the message stays empty and the result is B_OK.
status_t X11Clipboard::Load(BMessage* data) {
    if (!data) return B_BAD_VALUE;
    data->MakeEmpty();
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Our own content is copied straight from the map with all its types, without the server;
        // from another program just text is fetched.
        if (fOwner) {
            for (const auto& [mime, bytes] : fContent)
                data->AddData(mime.c_str(), B_MIME_TYPE, bytes.data(), ssize_t(bytes.size()));
            return B_OK;
        }
    }
    X11Connection& x = fDisplay.Connection();
    if (x.HasFailed()) return B_ERROR;
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.Raw(), xcb_get_selection_owner(x.Raw(), x[Atom::CLIPBOARD]), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) return B_OK;  // an empty clipboard
    std::optional<std::string> text = _Fetch(x[Atom::UTF8_STRING], kFetchTimeoutMs);
    // For owners that do not offer UTF-8. With half the time for this second try, the two waits
    // last 1500 ms at most.
    if (!text) text = _Fetch(x[Atom::STRING], kFetchTimeoutMs / 2);
    if (text) data->AddData(kTextPlain, B_MIME_TYPE, text->data(), ssize_t(text->size()));
    return B_OK;
}

// --- Handing over at exit

bool X11Clipboard::HandOverToManager(int timeoutMs) {
    X11Connection& x = fDisplay.Connection();
    if (x.HasFailed() || !OwnsSelection()) return false;
    xcb_connection_t* c = x.Raw();
    Reply<xcb_get_selection_owner_reply_t> manager(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, x[Atom::CLIPBOARD_MANAGER]), nullptr));
    if (!manager || manager->owner == XCB_WINDOW_NONE) return false;
    // The targets worth saving: the data, not the meta targets.
    std::vector<xcb_atom_t> targets;
    {
        // Released before the wait below: _Convert needs this lock to serve the manager, and
        // holding it would stall the hand-over until the timeout.
        std::lock_guard<std::mutex> lock(fLock);
        for (xcb_atom_t target : _Targets())
            if (target != x[Atom::TARGETS] && target != x[Atom::TIMESTAMP] &&
                target != x[Atom::MULTIPLE])
                targets.push_back(target);
    }
    const xcb_atom_t property = x[Atom::_KIT_SELECTION];
    std::unique_lock<std::mutex> lock(fTransferLock);
    fNotify.reset();
    // For SAVE_TARGETS the property named in the request carries input: the list of targets the
    // manager should fetch.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, fDisplay.HelperWindow(), property, XCB_ATOM_ATOM,
                        32, uint32_t(targets.size()), targets.data());
    xcb_timestamp_t time = fDisplay.LastUserTime();
    xcb_convert_selection(c, fDisplay.HelperWindow(), x[Atom::CLIPBOARD_MANAGER],
                          x[Atom::SAVE_TARGETS], property, time ? time : XCB_CURRENT_TIME);
    x.Flush();
    // The event thread answers the manager's requests for the data meanwhile.
    const bool answered = fNotified.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return fLost || (fNotify && fNotify->selection == x[Atom::CLIPBOARD_MANAGER]);
    });
    // None as property is the manager's refusal. fNotify is read last, as it may be empty when the
    // wait timed out or the connection was lost.
    return answered && !fLost && fNotify->property != XCB_ATOM_NONE;
}

}  // namespace kit::x11
