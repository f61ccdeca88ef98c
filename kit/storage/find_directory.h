// find_directory: where the user's standard folders are on this system, following the XDG base
// directory rules.
#pragma once

#include "kit/support/support_defs.h"

class BPath;

enum directory_which {
    B_USER_DIRECTORY = 3000,           // the home folder: $HOME, else the password database
    B_USER_CONFIG_DIRECTORY = 3001,    // $XDG_CONFIG_HOME, else ~/.config
    B_USER_SETTINGS_DIRECTORY = 3006,  // the same folder as B_USER_CONFIG_DIRECTORY
    B_USER_DATA_DIRECTORY = 3100,      // $XDG_DATA_HOME, else ~/.local/share
    B_USER_CACHE_DIRECTORY = 3101,     // $XDG_CACHE_HOME, else ~/.cache
    B_SYSTEM_TEMP_DIRECTORY = 3102,    // $TMPDIR, else /tmp
};

// Sets `path` to the folder `which` names. An XDG or TMPDIR variable counts only when it holds an
// absolute path; otherwise the default applies. With `create`, missing folders on the way are
// made with mode 0700. `volume` is accepted for the kit's signature and must be null.
// Errors: B_BAD_VALUE (null path, unknown `which`, a volume), B_ENTRY_NOT_FOUND (no home folder
// known), and with `create` the error of making a folder (B_NOT_A_DIRECTORY where a file stands
// in the way). On error `path` is uninitialised.
status_t find_directory(directory_which which, BPath* path, bool create = false,
                        void* volume = nullptr);
