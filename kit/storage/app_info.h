// app_info: what the running application knows about itself: its main thread, its process, its
// launch flags, a reference to its program file and its signature.
#pragma once

#include "kit/storage/entry_ref.h"
#include "kit/storage/storage_defs.h"
#include "kit/support/support_defs.h"

struct app_info {
    thread_id thread = -1;                    // the thread that runs the application loop
    int32 team = -1;                          // the process id
    uint32 flags = 0;                         // launch flags
    entry_ref ref;                            // the program file (an absolute path; see entry_ref)
    char signature[B_MIME_TYPE_LENGTH] = {};  // nul-terminated MIME type text
};
