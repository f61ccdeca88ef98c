// The private command line of a tray item's process. BDeskbar starts the item's program file
// with it, and the autostart entry of a persistent item holds it; the program's BApplication
// constructor recognises it (the early-start hook that enable_tray_item_hosting adds) before any
// of the program's own start-up runs, hosts the item and ends the process. The option word
// contains neither "deskbar" nor "persist", so that a program that took it for its own arguments
// could not take it for a request to install an item (and start another process, and another).
//
//   <program> --kit-tray-item archive [signature=<sig>] channel=<fd> [detach]
//       a one-shot item rebuilt from the archive that comes through the channel
//   <program> --kit-tray-item persistent [signature=<sig>] [channel=<fd> [detach]]
//       the view made by the program's exported instantiate_deskbar_item
//
// `signature` is the application signature of the hosting application object; `channel` the
// inherited socket through which the process that started the item hears how it went; `detach`
// asks the process to start the item as a process of its own (the same command line without
// `detach`) and end, so that the item is not its starter's child.
#pragma once

#include <string>
#include <vector>

namespace kit {

constexpr const char* kTrayItemOption = "--kit-tray-item";

struct TrayItemCommand {
    bool persistent = false;
    std::string signature;
    int channel = -1;
    bool detach = false;
};

// Reads the item's command line; false when `argv` is not one.
bool parse_tray_item_command(int argc, const char* const* argv, TrayItemCommand* command);
// The command line that starts `program` as the item `command` describes.
std::vector<std::string> tray_item_arguments(const std::string& program,
                                             const TrayItemCommand& command);

}  // namespace kit
