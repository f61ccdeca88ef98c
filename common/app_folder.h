// The application folder: the folder that holds the running program's file, below which the
// program's pictures lie (its "icons" folder). The launcher finds it so, and records it in the
// settings file; a tray item that runs in a process of its own, started from the same program
// file, finds it so too where the recorded one no longer holds the pictures.
#pragma once

#include "kit/storage/path.h"

// The folder of the running application's program file (links not followed, so a program
// started through a link in another folder still finds its own). Uninitialised without an
// application.
BPath spyglint_app_folder();
