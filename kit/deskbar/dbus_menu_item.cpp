#include "kit/deskbar/dbus_menu_item.h"

#include "kit/interface/menu.h"
#include "kit/interface/menu_item.h"

namespace kit {

namespace {

// The protocol's property names and the values this menu sends.
constexpr const char* kType = "type";
constexpr const char* kLabel = "label";
constexpr const char* kEnabled = "enabled";
constexpr const char* kVisible = "visible";
constexpr const char* kToggleType = "toggle-type";
constexpr const char* kToggleState = "toggle-state";
constexpr const char* kChildrenDisplay = "children-display";

constexpr const char* kTypeSeparator = "separator";
constexpr const char* kToggleRadio = "radio";
constexpr const char* kToggleCheckmark = "checkmark";
constexpr const char* kChildrenSubmenu = "submenu";

}  // namespace

std::vector<DBusMenuItem> dbus_menu_snapshot(const BMenu& menu) {
    std::vector<DBusMenuItem> items;
    items.reserve(size_t(menu.CountItems()));
    for (int32 index = 0; index < menu.CountItems(); index++) {
        const BMenuItem* source = menu.ItemAt(index);
        DBusMenuItem item;
        // A separator keeps an empty label and no marks, so any two separators compare equal and
        // do not count as a change of the menu.
        if (dynamic_cast<const BSeparatorItem*>(source)) {
            item.separator = true;
            item.enabled = false;
        } else {
            item.label = source->Label();
            item.enabled = source->IsEnabled();
            item.marked = source->IsMarked();
            item.radio = menu.IsRadioMode();
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::string dbus_menu_escape_label(std::string_view label) {
    std::string escaped;
    escaped.reserve(label.size());
    for (char c : label) {
        escaped += c;
        // "a_b" becomes "a__b". Going byte by byte is fine for UTF-8, where the byte of '_' never
        // occurs inside a longer character.
        if (c == '_') escaped += '_';
    }
    return escaped;
}

DBusMenuProperties dbus_menu_item_properties(const DBusMenuItem& item) {
    DBusMenuProperties properties;
    if (item.separator) {
        properties.emplace_back(kType, std::string(kTypeSeparator));
        return properties;
    }
    if (!item.label.empty()) properties.emplace_back(kLabel, dbus_menu_escape_label(item.label));
    if (!item.enabled) properties.emplace_back(kEnabled, false);
    // An unmarked radio item still sends its type with state 0, so that it is drawn as a choice. A
    // plain unmarked item sends neither, which leaves the default state of -1.
    if (item.radio || item.marked) {
        properties.emplace_back(kToggleType,
                                std::string(item.radio ? kToggleRadio : kToggleCheckmark));
        properties.emplace_back(kToggleState, int32(item.marked ? 1 : 0));
    }
    return properties;
}

DBusMenuProperties dbus_menu_root_properties() {
    return {{kChildrenDisplay, std::string(kChildrenSubmenu)}};
}

std::optional<DBusMenuValue> dbus_menu_property_default(std::string_view name) {
    static const DBusMenuProperties defaults = {
        {kType, std::string("standard")},
        {kLabel, std::string()},
        {kEnabled, true},
        {kVisible, true},
        {kToggleType, std::string()},
        {kToggleState, int32(-1)},
        {kChildrenDisplay, std::string()},
    };
    for (const auto& [key, value] : defaults)
        if (key == name) return value;
    return std::nullopt;
}

const char* dbus_menu_value_signature(const DBusMenuValue& value) {
    static constexpr const char* kSignatures[] = {"s", "i", "b"};
    // The letters must stay in the order of the variant's alternatives: an int32 has index 1 and
    // gives "i".
    return kSignatures[value.index()];
}

}  // namespace kit
