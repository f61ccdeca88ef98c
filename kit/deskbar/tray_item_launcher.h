// Starting a tray item's process: the program file is run with the item's private command line
// (tray_item_command.h), detached from the caller, and the caller hears back once the item is
// registered and has asked the tray to take it.
//
// Detached means: a session of its own (setsid), none of the caller's terminal, pipes and files
// (tray_item_spawn.h), and no longer the caller's child (the process started starts the item's
// own and ends at once). So a terminal, a pipe or a harness that reads the caller's output ends
// when the caller does, and an ended item never waits as a zombie for a caller that runs on.
//
// Channel messages (frames of tray_socket.h): the caller sends the archive (one-shot items); the
// item answers kTrayItemStarted with "status" (int32), and on success "id" (int32), "name"
// (string) and "waiting" (bool: no tray runs yet), otherwise "error" (string, why not). A
// started item then waits for kTrayItemAccepted: an item whose caller gave up on it (it did not
// answer in time) hears none, and ends instead of staying in a tray that nobody was told of.
//
// Until it answers, the item's standard error goes back to the caller, so that a process that
// ends before it can answer (its display cannot be opened, say) still says why: the last line
// it wrote becomes the reason. From its answer on, its standard error is /dev/null.
#pragma once

#include <string>

#include "kit/support/support_defs.h"

class BMessage;

namespace kit {

constexpr uint32 kTrayItemStarted = 'ktis';
constexpr uint32 kTrayItemAccepted = 'ktia';

struct TrayItemLaunch {
    int32 id = -1;
    std::string name;
    bool waitingForTray = false;
    std::string error;  // on failure, why (for the one line the caller prints)
};

// How long an item may take to start before the caller gives up: a start takes some tens of
// milliseconds, and the caller waits for the item's process, never for a tray.
constexpr bigtime_t kTrayItemStartTimeout = 5000000;

// Runs `program` as a tray item: rebuilt from `archive`, or, when that is null, a persistent item
// made by the program's instantiate_deskbar_item. `signature` (may be empty) is the signature of
// the application object that hosts the item. Returns the item's answer status, or B_TIMED_OUT,
// or B_ERROR when the process ended without answering; `launch->error` then says why in words.
status_t launch_tray_item(const std::string& program, const std::string& signature,
                          const BMessage* archive, TrayItemLaunch* launch,
                          bigtime_t timeout = kTrayItemStartTimeout);

}  // namespace kit
