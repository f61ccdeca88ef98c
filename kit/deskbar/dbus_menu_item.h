// One entry of a menu exported on the session bus (dbus_menu.h), how a kit BMenu becomes a list of
// them, and the properties the com.canonical.dbusmenu protocol shows for each. Pure: no bus here.
//
// The protocol describes an item by a dictionary of properties in which only the values that
// differ from the protocol's defaults are sent; hosts fill in the rest. The defaults are listed
// once, in dbus_menu_property_default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kit/support/support_defs.h"

class BMenu;

namespace kit {

// What a host shows of one item. `marked` is the check mark; `radio` says the item is one of a
// group of which one is chosen (shown with a radio mark, marked or not); a marked item that is
// not `radio` shows a check mark. A separator shows none of the rest.
struct DBusMenuItem {
    std::string label;
    bool enabled = true;
    bool marked = false;
    bool radio = false;
    bool separator = false;

    bool operator==(const DBusMenuItem&) const = default;
};

// A property's value: the protocol's items use strings ("s"), integers ("i") and booleans ("b").
using DBusMenuValue = std::variant<std::string, int32, bool>;
using DBusMenuProperties = std::vector<std::pair<std::string, DBusMenuValue>>;

// The items of `menu`, top to bottom, one for each of its items (separators included, so that an
// item's index here is its index in the menu): labels, enabled state (a disabled menu disables
// every item), marks, and `radio` on every item of a menu in radio mode. Call it on the thread
// that owns the menu (its window's, once attached).
std::vector<DBusMenuItem> dbus_menu_snapshot(const BMenu& menu);

// The label as hosts read it: they take '_' as the mark of a mnemonic, so a literal one is
// doubled.
std::string dbus_menu_escape_label(std::string_view label);

// The properties of `item` that differ from the protocol's defaults.
DBusMenuProperties dbus_menu_item_properties(const DBusMenuItem& item);
// The properties of the root item, the parent of every item: it opens as a submenu.
DBusMenuProperties dbus_menu_root_properties();

// The protocol's default for the property `name`, or nothing for a name this menu does not know.
std::optional<DBusMenuValue> dbus_menu_property_default(std::string_view name);

// The D-Bus type letter of `value` ("s", "i" or "b").
const char* dbus_menu_value_signature(const DBusMenuValue& value);

}  // namespace kit
