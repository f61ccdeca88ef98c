// BRoster: what the running program can learn about applications. This kit knows one
// application, the running program itself; asking for any other signature gives
// B_NAME_NOT_FOUND.
#pragma once

#include "kit/storage/app_info.h"
#include "kit/storage/entry_ref.h"
#include "kit/support/support_defs.h"

class BRoster {
public:
    BRoster() = default;

    // The program file of the application with this signature (compared case-insensitively):
    // for the running program, its own file. B_BAD_VALUE for null arguments.
    status_t FindApp(const char* signature, entry_ref* ref) const;
    status_t GetAppInfo(const char* signature, app_info* info) const;

    // Kit-internal: the running program's file, from /proc/self/exe.
    static status_t _OwnProgramFile(entry_ref* ref);
};
