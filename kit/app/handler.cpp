#include "kit/app/handler.h"

#include "kit/app/app_defs.h"
#include "kit/app/handler_table.h"
#include "kit/app/looper.h"
#include "kit/app/message.h"
#include "kit/app/message_filter.h"
#include "kit/app/messenger.h"

using kit::HandlerTable;

BHandler::BHandler(const char* name) : fToken(HandlerTable::Default().Register(this)) {
    SetName(name);
}

BHandler::BHandler(BMessage* archive)
    : BArchivable(archive), fToken(HandlerTable::Default().Register(this)) {
    const char* name = nullptr;
    if (archive && archive->FindString("_name", &name) == B_OK) SetName(name);
}

BHandler::~BHandler() {
    // A looper is its own looper, and by now its BLooper part is already destroyed, so it must not
    // be asked to remove itself.
    if (fLooper && fLooper != this) fLooper->RemoveHandler(this);
    for (BMessageFilter* filter : fFilters) {
        filter->fOwner = nullptr;
        delete filter;
    }
    HandlerTable::Default().Unregister(fToken);
}

BArchivable* BHandler::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "BHandler")) return nullptr;
    return new BHandler(archive);
}

status_t BHandler::Archive(BMessage* into, bool deep) const {
    status_t status = BArchivable::Archive(into, deep);
    // A nameless handler writes no field, so the rebuilt one also returns null from Name(), not an
    // empty string.
    if (status == B_OK && fHasName) status = into->AddString("_name", fName.c_str());
    return status;
}

void BHandler::MessageReceived(BMessage* message) {
    if (fNextHandler) {
        // A virtual call, so an override in the next handler gets the message and decides whether
        // it goes further.
        fNextHandler->MessageReceived(message);
        return;
    }
    // The end of the chain: tell a waiting sender, drop everything else (replies included, so
    // that two handlers never answer each other's answers).
    if (message->IsSourceWaiting() && !message->IsReply()) {
        (void)message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
    }
}

void BHandler::SetName(const char* name) {
    fHasName = name != nullptr;
    fName = name ? name : "";
}

const char* BHandler::Name() const { return fHasName ? fName.c_str() : nullptr; }

// Refused requests return silently and leave the old link in place. If A already passes to B,
// B.SetNextHandler(A) walks from A, reaches B and gives up, since the link would make
// MessageReceived recurse without end.
void BHandler::SetNextHandler(BHandler* handler) {
    if (handler == this) return;
    if (handler) {
        if (!fLooper || handler->Looper() != fLooper) return;
        for (BHandler* step = handler; step; step = step->fNextHandler) {
            if (step == this) return;  // would close a cycle
        }
    }
    fNextHandler = handler;
}

void BHandler::AddFilter(BMessageFilter* filter) { BMessageFilter::_AddTo(fFilters, filter, this); }

bool BHandler::RemoveFilter(BMessageFilter* filter) {
    return BMessageFilter::_TakeFrom(fFilters, filter);
}

bool BHandler::LockLooper() { return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK; }

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout) {
    if (!fLooper) return B_BAD_VALUE;
    // Through the token, which also checks afterwards that this handler still belongs there.
    const status_t status = BMessenger(this).LockTargetWithTimeout(timeout);
    // Callers can tell a timeout from failure; other errors become B_BAD_VALUE.
    return status == B_OK || status == B_TIMED_OUT ? status : B_BAD_VALUE;
}

void BHandler::UnlockLooper() {
    if (fLooper) fLooper->Unlock();
}

void BHandler::_SetLooper(BLooper* looper) {
    fLooper = looper;
    // With a null looper the table gets kNullToken, so sends naming this handler and its former
    // looper fail with B_BAD_HANDLER.
    HandlerTable::Default().SetLooper(fToken, looper ? looper->_Token() : BMessenger::kNullToken);
}
