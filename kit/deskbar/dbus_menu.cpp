#include "kit/deskbar/dbus_menu.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/storage/errno_status.h"

namespace kit {

// Every negative sd-bus result is passed up as it stands; these keep the handlers short.
#define RETURN_IF_FAILED(expression)      \
    do {                                  \
        const int _result = (expression); \
        if (_result < 0) return _result;  \
    } while (0)

namespace {

constexpr int32 kRootId = 0;
constexpr uint32 kProtocolVersion = 3;
constexpr const char* kEventClicked = "clicked";
constexpr const char* kEventOpened = "opened";

// sd_bus_error_setf fills `error` and also returns a negative errno, so a handler can return this
// result directly and sd-bus sends the error as the answer.
int no_such_item(sd_bus_error* error, int32 id) {
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "The menu has no item %d", id);
}

// Leaves the read position just behind the array, so the caller can go on with the next argument.
// The strings are copied, because sd-bus hands out pointers into the message.
int read_strings(sd_bus_message* call, std::vector<std::string>* strings) {
    RETURN_IF_FAILED(sd_bus_message_enter_container(call, 'a', "s"));
    const char* string = nullptr;
    // A read gives a positive result for each string and 0 at the end of the array. A negative
    // result also ends the loop and has to outlive it, so that the check below can pass it up.
    int r;
    while ((r = sd_bus_message_read(call, "s", &string)) > 0) strings->emplace_back(string);
    RETURN_IF_FAILED(r);
    return sd_bus_message_exit_container(call);
}

int read_ids(sd_bus_message* call, std::vector<int32>* ids) {
    const void* data = nullptr;
    size_t size = 0;
    RETURN_IF_FAILED(sd_bus_message_read_array(call, 'i', &data, &size));
    // sd-bus gives the array's size in bytes: 12 bytes are 3 ids.
    const size_t count = size / sizeof(int32);
    ids->resize(count);
    // An empty array may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0) std::memcpy(ids->data(), data, count * sizeof(int32));
    return 0;
}

// The size is again in bytes, and an empty list still writes an empty array, which the reply's
// signature needs.
int append_ids(sd_bus_message* reply, const std::vector<int32>& ids) {
    return sd_bus_message_append_array(reply, 'i', ids.data(), ids.size() * sizeof(int32));
}

bool wanted(const std::vector<std::string>& names, const std::string& name) {
    if (names.empty()) return true;
    for (const std::string& candidate : names)
        if (candidate == name) return true;
    return false;
}

// The signature given to the variant has to match the one value appended inside it, so both are
// chosen from the alternative that `value` holds.
int append_value(sd_bus_message* message, const DBusMenuValue& value) {
    const char* signature = dbus_menu_value_signature(value);
    RETURN_IF_FAILED(sd_bus_message_open_container(message, 'v', signature));
    if (const auto* string = std::get_if<std::string>(&value))
        RETURN_IF_FAILED(sd_bus_message_append_basic(message, 's', string->c_str()));
    else if (const auto* number = std::get_if<int32>(&value))
        RETURN_IF_FAILED(sd_bus_message_append_basic(message, 'i', number));
    else {
        // For 'b' sd-bus reads a whole int through the pointer, so the address of a one-byte bool
        // would not do.
        const int boolean = std::get<bool>(value) ? 1 : 0;
        RETURN_IF_FAILED(sd_bus_message_append_basic(message, 'b', &boolean));
    }
    return sd_bus_message_close_container(message);
}

// An a{sv} of the properties named in `names` (all when it is empty).
int append_properties(sd_bus_message* message, const DBusMenuProperties& properties,
                      const std::vector<std::string>& names) {
    // A failure returns with containers still open. The message cannot be continued then, and
    // callers must drop the whole reply.
    RETURN_IF_FAILED(sd_bus_message_open_container(message, 'a', "{sv}"));
    for (const auto& [name, value] : properties) {
        // The filter comes before the entry is opened, since an open dictionary entry must receive
        // both a key and a value. When no name matches, the result is an empty dictionary.
        if (!wanted(names, name)) continue;
        RETURN_IF_FAILED(sd_bus_message_open_container(message, 'e', "sv"));
        RETURN_IF_FAILED(sd_bus_message_append_basic(message, 's', name.c_str()));
        RETURN_IF_FAILED(append_value(message, value));
        RETURN_IF_FAILED(sd_bus_message_close_container(message));
    }
    return sd_bus_message_close_container(message);
}

// Sends `reply` as the answer to its call and drops it.
int send_reply(sd_bus_message* reply) {
    // With a null bus, sd-bus uses the connection the message belongs to. It takes its own
    // reference when it queues the message, so ours is released on success and failure alike, and
    // callers must not touch `reply` afterwards.
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

}  // namespace

DBusMenu::DBusMenu(sd_bus* bus, std::string objectPath, std::function<void(int index)> onClicked)
    : fBus(bus), fObjectPath(std::move(objectPath)), fOnClicked(std::move(onClicked)) {}

// Releasing the slot removes the vtable, so no handler can be called with this object once it is
// gone. For a menu that was never published the slot is null, which sd-bus accepts.
DBusMenu::~DBusMenu() { sd_bus_slot_unref(fSlot); }

status_t DBusMenu::Publish() {
    // The table is static because sd-bus keeps using it after registration. Each signature is a
    // contract with its handler: "iias" is read in _GetLayout as two integers and then a string
    // array, and the reply must be appended in the order of the result signature. Change the two
    // together.
    static const sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD_WITH_NAMES("GetLayout", "iias",
                                 SD_BUS_PARAM(parentId) SD_BUS_PARAM(recursionDepth)
                                     SD_BUS_PARAM(propertyNames),
                                 "u(ia{sv}av)", SD_BUS_PARAM(revision) SD_BUS_PARAM(layout),
                                 &DBusMenu::_GetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("GetGroupProperties", "aias",
                                 SD_BUS_PARAM(ids) SD_BUS_PARAM(propertyNames), "a(ia{sv})",
                                 SD_BUS_PARAM(properties), &DBusMenu::_GetGroupProperties,
                                 SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("GetProperty", "is", SD_BUS_PARAM(id) SD_BUS_PARAM(name), "v",
                                 SD_BUS_PARAM(value), &DBusMenu::_GetProperty,
                                 SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("Event", "isvu",
                                 SD_BUS_PARAM(id) SD_BUS_PARAM(eventId) SD_BUS_PARAM(data)
                                     SD_BUS_PARAM(timestamp),
                                 "", "", &DBusMenu::_Event, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("EventGroup", "a(isvu)", SD_BUS_PARAM(events), "ai",
                                 SD_BUS_PARAM(idErrors), &DBusMenu::_EventGroup,
                                 SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("AboutToShow", "i", SD_BUS_PARAM(id), "b",
                                 SD_BUS_PARAM(needUpdate), &DBusMenu::_AboutToShow,
                                 SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD_WITH_NAMES("AboutToShowGroup", "ai", SD_BUS_PARAM(ids), "aiai",
                                 SD_BUS_PARAM(updatesNeeded) SD_BUS_PARAM(idErrors),
                                 &DBusMenu::_AboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("Version", "u", &DBusMenu::_GetMenuProperty, 0,
                        SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("TextDirection", "s", &DBusMenu::_GetMenuProperty, 0,
                        SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Status", "s", &DBusMenu::_GetMenuProperty, 0,
                        SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconThemePath", "as", &DBusMenu::_GetMenuProperty, 0,
                        SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_SIGNAL_WITH_NAMES("ItemsPropertiesUpdated", "a(ia{sv})a(ias)",
                                 SD_BUS_PARAM(updatedProps) SD_BUS_PARAM(removedProps), 0),
        SD_BUS_SIGNAL_WITH_NAMES("LayoutUpdated", "ui", SD_BUS_PARAM(revision) SD_BUS_PARAM(parent),
                                 0),
        SD_BUS_SIGNAL_WITH_NAMES("ItemActivationRequested", "iu",
                                 SD_BUS_PARAM(id) SD_BUS_PARAM(timestamp), 0),
        SD_BUS_VTABLE_END,
    };
    // A set slot means the object is already on the bus; a second registration would overwrite the
    // only handle to the first.
    if (fSlot) return B_NOT_ALLOWED;
    if (!sd_bus_object_path_is_valid(fObjectPath.c_str())) return B_BAD_VALUE;
    const int r =
        sd_bus_add_object_vtable(fBus, &fSlot, fObjectPath.c_str(), kInterface, kVtable, this);
    if (r < 0) {
        // A null slot is how SetItems and the destructor recognise a menu that is not on the bus.
        fSlot = nullptr;
        return status_from_errno(-r);
    }
    return B_OK;
}

// An equal list returns early, so an owner may call this as often as it likes without making hosts
// fetch again. The first list that differs from the initial empty one takes the revision from 1 to
// 2.
void DBusMenu::SetItems(std::vector<DBusMenuItem> items) {
    if (items == fItems) return;
    fItems = std::move(items);
    // The items and the revision are both in place before the signal goes out, so a host that
    // reacts to it gets the layout the signal announced.
    fRevision++;
    if (!fSlot) return;
    // Names the root as the changed parent, because the list is replaced as a whole. A failed send
    // is only logged: the new items stay, and a later GetLayout still returns them.
    const int r = sd_bus_emit_signal(fBus, fObjectPath.c_str(), kInterface, "LayoutUpdated", "ui",
                                     fRevision, kRootId);
    if (r < 0)
        std::fprintf(stderr, "The menu at %s could not announce its new items: %s\n",
                     fObjectPath.c_str(), std::strerror(-r));
}

void DBusMenu::SetAboutToShow(std::function<void()> onAboutToShow) {
    fOnAboutToShow = std::move(onAboutToShow);
}

void DBusMenu::SetOnRequest(std::function<void()> onRequest) { fOnRequest = std::move(onRequest); }

// The caller must have checked `id` with _HasId, as the index is not checked here: id 3 reads
// fItems[2]. The result is a fresh list that does not refer to the item.
DBusMenuProperties DBusMenu::_PropertiesOf(int32 id) const {
    if (id == kRootId) return dbus_menu_root_properties();
    return dbus_menu_item_properties(fItems[size_t(id) - 1]);
}

// Writes one node and calls itself for the children. The recursion goes one level deep at most,
// because only the root has children.
int DBusMenu::_AppendNode(sd_bus_message* reply, int32 id, int32 depth,
                          const std::vector<std::string>& names) const {
    RETURN_IF_FAILED(sd_bus_message_open_container(reply, 'r', "ia{sv}av"));
    RETURN_IF_FAILED(sd_bus_message_append_basic(reply, 'i', &id));
    RETURN_IF_FAILED(append_properties(reply, _PropertiesOf(id), names));
    // An item without children still gets an empty array, since the node's signature has a fixed
    // "av" at its end.
    RETURN_IF_FAILED(sd_bus_message_open_container(reply, 'a', "v"));
    // Depth 0 gives the root alone. Depth 1 gives the root and its items, each written with depth
    // 0; a negative depth is handed down unchanged and so never runs out.
    if (id == kRootId && depth != 0) {
        for (size_t index = 0; index < fItems.size(); index++) {
            // The array holds variants, so each child node is wrapped in one that names the node's
            // own signature.
            RETURN_IF_FAILED(sd_bus_message_open_container(reply, 'v', "(ia{sv}av)"));
            RETURN_IF_FAILED(
                _AppendNode(reply, int32(index + 1), depth < 0 ? depth : depth - 1, names));
            RETURN_IF_FAILED(sd_bus_message_close_container(reply));
        }
    }
    RETURN_IF_FAILED(sd_bus_message_close_container(reply));
    return sd_bus_message_close_container(reply);
}

// Asking for the root gives the tree down to `depth`; asking for an item gives that one node with
// no children.
int DBusMenu::_GetLayout(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const auto* menu = static_cast<const DBusMenu*>(userdata);
    int32 parent = 0, depth = 0;
    std::vector<std::string> names;
    RETURN_IF_FAILED(sd_bus_message_read(call, "ii", &parent, &depth));
    RETURN_IF_FAILED(read_strings(call, &names));
    if (!menu->_HasId(parent)) return no_such_item(error, parent);

    sd_bus_message* reply = nullptr;
    RETURN_IF_FAILED(sd_bus_message_new_method_return(call, &reply));
    // From here on a failure must release `reply` before returning, so results are collected in
    // `r` instead of using RETURN_IF_FAILED. The revision and the items are written with no
    // callback in between, so they belong together.
    int r = sd_bus_message_append_basic(reply, 'u', &menu->fRevision);
    if (r >= 0) r = menu->_AppendNode(reply, parent, depth, names);
    if (r < 0) {
        sd_bus_message_unref(reply);
        return r;
    }
    return send_reply(reply);
}

// Ids are answered in the order asked, and one that is named twice is answered twice.
int DBusMenu::_GetGroupProperties(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const auto* menu = static_cast<const DBusMenu*>(userdata);
    std::vector<int32> ids;
    std::vector<std::string> names;
    RETURN_IF_FAILED(read_ids(call, &ids));
    RETURN_IF_FAILED(read_strings(call, &names));
    // No ids asks for every item; ids the menu does not have are left out, unless none is left.
    const bool all = ids.empty();
    // Starts at 0, so the root is included: a menu of three items gives 0, 1, 2 and 3.
    if (all)
        for (size_t id = 0; id <= menu->fItems.size(); id++) ids.push_back(int32(id));
    size_t found = 0;
    for (int32 id : ids) found += menu->_HasId(id) ? 1 : 0;
    // `ids` cannot be empty here, because an empty request was filled with at least the root. With
    // three items, a request for 2 and 9 is answered for 2 alone, while 9 alone is an error.
    if (found == 0) return no_such_item(error, ids.front());

    sd_bus_message* reply = nullptr;
    RETURN_IF_FAILED(sd_bus_message_new_method_return(call, &reply));
    int r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (int32 id : ids) {
        // Once a step fails, `r` stays negative and the remaining steps are skipped, down to the
        // release of the reply.
        if (r < 0) break;
        if (!menu->_HasId(id)) continue;
        r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
        if (r >= 0) r = sd_bus_message_append_basic(reply, 'i', &id);
        if (r >= 0) r = append_properties(reply, menu->_PropertiesOf(id), names);
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r < 0) {
        sd_bus_message_unref(reply);
        return r;
    }
    return send_reply(reply);
}

// Looks first among the properties the item would send, then among the defaults. An enabled item
// sends no "enabled", so asking for it falls through to the default, true.
int DBusMenu::_GetProperty(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const auto* menu = static_cast<const DBusMenu*>(userdata);
    int32 id = 0;
    const char* name = nullptr;
    RETURN_IF_FAILED(sd_bus_message_read(call, "is", &id, &name));
    if (!menu->_HasId(id)) return no_such_item(error, id);

    std::optional<DBusMenuValue> value;
    for (const auto& [key, candidate] : menu->_PropertiesOf(id))
        if (key == name) value = candidate;
    // A default is given even where the property says little about the item: the root's "label" is
    // an empty string, not an error. Only a name missing from the defaults too is refused.
    if (!value) value = dbus_menu_property_default(name);
    if (!value)
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS,
                                 "Menu items have no property \"%s\"", name);

    sd_bus_message* reply = nullptr;
    RETURN_IF_FAILED(sd_bus_message_new_method_return(call, &reply));
    const int r = append_value(reply, *value);
    if (r < 0) {
        sd_bus_message_unref(reply);
        return r;
    }
    return send_reply(reply);
}

// The result tells whether the id exists, not whether anything was done: a click on a separator or
// an event type without an action also returns true.
bool DBusMenu::_HandleEvent(int32 id, const std::string& type) {
    if (!_HasId(id)) return false;
    if (id == kRootId) {
        // The result is dropped because an event's reply has no place for it; hosts learn of a
        // change from the LayoutUpdated signal.
        if (type == kEventOpened) (void)_RefreshBeforeShow();
        return true;
    }
    // Hosts also report "hovered", "opened" and "closed"; only a click on an item that can be
    // chosen does something.
    const DBusMenuItem& item = fItems[size_t(id) - 1];
    // The item is judged by the current list, so a click on one that was disabled after the host
    // fetched the layout does nothing. The callback comes last because it may call SetItems, which
    // would leave `item` dangling.
    if (type == kEventClicked && item.enabled && !item.separator && fOnClicked) fOnClicked(id - 1);
    return true;
}

// Counts only real changes: an owner that sets an equal list leaves fRevision alone, and the
// result is false. It is also false without a callback.
bool DBusMenu::_RefreshBeforeShow() {
    const uint32 before = fRevision;
    if (fOnAboutToShow) fOnAboutToShow();
    return fRevision != before;
}

int DBusMenu::_Event(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto* menu = static_cast<DBusMenu*>(userdata);
    menu->_NoteRequest();
    int32 id = 0;
    const char* type = nullptr;
    RETURN_IF_FAILED(sd_bus_message_read(call, "is", &id, &type));
    RETURN_IF_FAILED(sd_bus_message_skip(call, "vu"));
    if (!menu->_HandleEvent(id, type)) return no_such_item(error, id);
    return sd_bus_reply_method_return(call, "");
}

int DBusMenu::_EventGroup(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto* menu = static_cast<DBusMenu*>(userdata);
    menu->_NoteRequest();
    // Read every event before handling any, so that a handler that changes the items acts on a
    // whole, well-formed call.
    std::vector<std::pair<int32, std::string>> events;
    RETURN_IF_FAILED(sd_bus_message_enter_container(call, 'a', "(isvu)"));
    int r;
    while ((r = sd_bus_message_enter_container(call, 'r', "isvu")) > 0) {
        int32 id = 0;
        const char* type = nullptr;
        RETURN_IF_FAILED(sd_bus_message_read(call, "is", &id, &type));
        RETURN_IF_FAILED(sd_bus_message_skip(call, "vu"));
        RETURN_IF_FAILED(sd_bus_message_exit_container(call));
        events.emplace_back(id, type);
    }
    RETURN_IF_FAILED(r);
    RETURN_IF_FAILED(sd_bus_message_exit_container(call));

    std::vector<int32> unknown;
    for (const auto& [id, type] : events)
        if (!menu->_HandleEvent(id, type)) unknown.push_back(id);
    // As the protocol asks: an error only when every event named an unknown id.
    if (!events.empty() && unknown.size() == events.size())
        return no_such_item(error, unknown.front());

    sd_bus_message* reply = nullptr;
    RETURN_IF_FAILED(sd_bus_message_new_method_return(call, &reply));
    r = append_ids(reply, unknown);
    if (r < 0) {
        sd_bus_message_unref(reply);
        return r;
    }
    return send_reply(reply);
}

int DBusMenu::_AboutToShow(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto* menu = static_cast<DBusMenu*>(userdata);
    menu->_NoteRequest();
    int32 id = 0;
    RETURN_IF_FAILED(sd_bus_message_read(call, "i", &id));
    if (!menu->_HasId(id)) return no_such_item(error, id);
    const int needUpdate = menu->_RefreshBeforeShow() ? 1 : 0;
    return sd_bus_reply_method_return(call, "b", needUpdate);
}

int DBusMenu::_AboutToShowGroup(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    auto* menu = static_cast<DBusMenu*>(userdata);
    menu->_NoteRequest();
    std::vector<int32> ids;
    RETURN_IF_FAILED(read_ids(call, &ids));
    std::vector<int32> known, unknown;
    for (int32 id : ids) (menu->_HasId(id) ? known : unknown).push_back(id);
    if (!ids.empty() && known.empty()) return no_such_item(error, unknown.front());

    // One refresh serves every id asked about: the items are one flat list.
    std::vector<int32> updated;
    if (!known.empty() && menu->_RefreshBeforeShow()) updated = known;

    sd_bus_message* reply = nullptr;
    RETURN_IF_FAILED(sd_bus_message_new_method_return(call, &reply));
    int r = append_ids(reply, updated);
    if (r >= 0) r = append_ids(reply, unknown);
    if (r < 0) {
        sd_bus_message_unref(reply);
        return r;
    }
    return send_reply(reply);
}

// One getter serves all four properties and picks the answer by name. The answers are constants,
// which is why the table can mark them as such and the menu itself is not needed.
int DBusMenu::_GetMenuProperty(sd_bus*, const char*, const char*, const char* property,
                               sd_bus_message* reply, void*, sd_bus_error* error) {
    if (std::strcmp(property, "Version") == 0)
        return sd_bus_message_append(reply, "u", kProtocolVersion);
    if (std::strcmp(property, "TextDirection") == 0)
        return sd_bus_message_append(reply, "s", "ltr");
    if (std::strcmp(property, "Status") == 0) return sd_bus_message_append(reply, "s", "normal");
    // The 0 is the number of strings that follow, so this writes an empty array.
    if (std::strcmp(property, "IconThemePath") == 0) return sd_bus_message_append(reply, "as", 0);
    return sd_bus_error_setf(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
}

}  // namespace kit
