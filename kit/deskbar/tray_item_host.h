// The process of one tray item: what a program does when BDeskbar (or a login's autostart
// entry) starts it with the item's private command line.
//
// Before any of the program's own start-up, the BApplication constructor hands the command line
// here. The item's process then detaches from whoever started it (when asked to), makes its own
// application object, builds the view (from the archive, through the class's exported
// Instantiate; or through the program's exported instantiate_deskbar_item), registers it
// (tray_registry.h), puts it into a TrayItemWindow in the tray, answers its starter and serves the
// item until the item ends: removed, or, for a one-shot item, when its tray goes away. Then the
// process ends.
#pragma once

namespace kit {

// Hosts the item that `argv` describes and returns once it has ended; false at once, doing
// nothing, when `argv` is not a tray item's command line. A failure to start is reported on the
// channel and ends the process with status 1.
bool host_tray_item_process(int argc, char** argv);

}  // namespace kit
