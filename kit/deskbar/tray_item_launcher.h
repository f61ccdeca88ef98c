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
// (string) and "waiting" (bool: no tray runs yet), otherwise "error" (string, why not).
#pragma once

#include <string>

#include "kit/support/support_defs.h"

class BMessage;

namespace kit {

constexpr uint32 kTrayItemStarted = 'ktis';

struct TrayItemLaunch {
    int32 id = -1;
    std::string name;
    bool waitingForTray = false;
    std::string error;  // on failure, why (for the one line the caller prints)
};

// How long an item may take to start (a loaded machine, a slow display) before the caller gives up.
constexpr bigtime_t kTrayItemStartTimeout = 30000000;

// Runs `program` as a tray item: rebuilt from `archive`, or, when that is null, a persistent item
// made by the program's instantiate_deskbar_item. `signature` (may be empty) is the signature of
// the application object that hosts the item. Returns the item's answer status, or B_TIMED_OUT,
// or B_ERROR when the process ended without answering.
status_t launch_tray_item(const std::string& program, const std::string& signature,
                          const BMessage* archive, TrayItemLaunch* launch,
                          bigtime_t timeout = kTrayItemStartTimeout);

}  // namespace kit
