// Autostart entries of persistent tray items: a desktop entry in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart) whose Exec line starts the item's
// program again at every login, as the XDG Autostart specification has desktops do.
//
// The Exec line is written by the Desktop Entry rules, so that any program path starts the right
// file: an argument holding a reserved character is put in double quotes, inside which '"', '`',
// '$' and '\' are escaped with a backslash; '%' is doubled (it starts field codes); and the whole
// value then gets the escapes of a string value (a backslash doubled, newline, tab and carriage
// return as \n, \t, \r). So a literal backslash in a quoted argument is written as four.
//
// The entry's TryExec key names the program file (argv[0]), so that desktops skip the entry once
// that file is gone, as after the program was uninstalled while its icon was persistent.
//
// Each entry names its item in the key X-Kit-Tray-Item, and an item's entry is replaced or removed
// only when that key names it: a file the user made under the same name stays as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/support/support_defs.h"

namespace kit {

// `value` with the escapes of a Desktop Entry string value.
std::string desktop_entry_escape(std::string_view value);
// The inverse of desktop_entry_escape (unknown escapes are kept as they stand).
std::string desktop_entry_unescape(std::string_view value);
// One argument as an Exec line holds it before the string escapes: quoted where it must be, '%'
// doubled.
std::string desktop_exec_argument(std::string_view argument);
// The value of an Exec key that runs `argv` (argv[0] the program's absolute path).
std::string desktop_exec_value(const std::vector<std::string>& argv);

// Whether `text` is well-formed UTF-8 (desktop entries are UTF-8 text).
bool is_valid_utf8(std::string_view text);

// The entry's file name for item `name`: the name where it is made of letters, digits and
// "._-" only, otherwise those characters with '_' for the others and a hash of the whole name.
std::string autostart_file_name(std::string_view name);
// The entry's text.
std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& argv);

// The user's autostart folder, made (0700) where missing with `create`.
[[nodiscard]] status_t autostart_folder(std::string* folder, bool create);

// Writes (or replaces, in one step) the entry of item `name` that runs `argv`. B_BAD_VALUE for an
// empty name or argument list, or text that is not UTF-8; B_FILE_EXISTS where a file of the
// entry's name is there that is not this item's entry (it is left as it is).
[[nodiscard]] status_t write_autostart_entry(std::string_view name,
                                             const std::vector<std::string>& argv);
// Removes the entry written for item `name`. B_ENTRY_NOT_FOUND when there is none.
[[nodiscard]] status_t remove_autostart_entry(std::string_view name);
// The entry for item `name` is there.
bool has_autostart_entry(std::string_view name);

}  // namespace kit
