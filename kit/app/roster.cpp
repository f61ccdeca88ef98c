/*
 * Answers lookups by signature for the running program alone, so with no be_app object every
 * well-formed query ends in B_NAME_NOT_FOUND.
 */
#include "kit/app/roster.h"

#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "kit/app/application.h"

namespace {

// The running program's signature matches `signature`.
bool is_own_signature(const char* signature) {
    return be_app && strcasecmp(be_app->Signature(), signature) == 0;
}

}  // namespace

status_t BRoster::FindApp(const char* signature, entry_ref* ref) const {
    if (!signature || !ref) return B_BAD_VALUE;
    if (!is_own_signature(signature)) return B_NAME_NOT_FOUND;
    return _OwnProgramFile(ref);
}

status_t BRoster::GetAppInfo(const char* signature, app_info* info) const {
    if (!signature || !info) return B_BAD_VALUE;
    if (!is_own_signature(signature)) return B_NAME_NOT_FOUND;
    // be_app cannot be null here: is_own_signature has already answered false without one.
    return be_app->GetAppInfo(info);
}

status_t BRoster::_OwnProgramFile(entry_ref* ref) {
    if (!ref) return B_BAD_VALUE;
    char path[B_PATH_NAME_LENGTH];
    // readlink writes no terminating NUL, so one byte of the buffer is held back for the one
    // stored below.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return B_ENTRY_NOT_FOUND;
    path[length] = '\0';
    *ref = entry_ref(path);
    return B_OK;
}
