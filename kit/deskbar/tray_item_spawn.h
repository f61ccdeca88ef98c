// Starting a process for a tray item, detached from everything of the starter's that could keep
// the starter's terminal, pipes or files busy: standard input and output on /dev/null, standard
// error on /dev/null or on a descriptor the starter chose (through which a process that fails
// before it can answer still says why), the folder "/" as working folder, default signal
// handling with nothing blocked, and none of the starter's descriptors except the item's
// channel, which the new process finds as kTrayChannelFd.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "kit/support/support_defs.h"

namespace kit {

constexpr int kTrayChannelFd = 3;

// Runs `args` (args[0] the program file's path) as described above, in a session of its own
// with `newSession`, with `errors` as standard error (negative: /dev/null). `channel` and
// `errors` must not be standard input or output. The error of posix_spawn, as a status, when
// the program could not be run.
[[nodiscard]] status_t spawn_tray_process(const std::vector<std::string>& args, int channel,
                                          int errors, bool newSession, pid_t* pid);

}  // namespace kit
