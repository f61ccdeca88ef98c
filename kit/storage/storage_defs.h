// Limits shared by the storage kit and the structures that carry names of files and types.
#pragma once

#include "kit/support/support_defs.h"

// Longest file name (one path component) including its terminating nul.
constexpr int32 B_FILE_NAME_LENGTH = 256;
// Longest path text including its terminating nul.
constexpr int32 B_PATH_NAME_LENGTH = 4096;
// Longest MIME type text (an application signature) including its terminating nul.
constexpr int32 B_MIME_TYPE_LENGTH = 256;
