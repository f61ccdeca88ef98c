// The kit's status code for a POSIX errno value, so that file calls report errors the kit's way.
#pragma once

#include "kit/support/support_defs.h"

namespace kit {

status_t status_from_errno(int error);

}  // namespace kit
