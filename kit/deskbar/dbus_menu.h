// DBusMenu: a flat menu served on a D-Bus connection through the com.canonical.dbusmenu
// interface, for the tray hosts that draw an item's menu themselves (the StatusNotifierItem's
// Menu property names its object path).
//
// The menu is one root (id 0, shown as a submenu) whose children are the items, with ids 1..n
// by position: item i (0-based, the index of dbus_menu_snapshot) is id i + 1, so an id stays the
// same item as long as the menu's shape does. Every change of the items gives a new layout
// revision and a LayoutUpdated signal, on which hosts fetch the layout again. A host's "clicked"
// event on an enabled item calls `onClicked` with the item's index; a call that names an id the
// menu does not have, or brings arguments of the wrong types, gets an error reply.
//
// Threads: sd-bus connections are not thread-safe, so the object is made, used and destroyed on
// the thread that processes `bus`, and its callbacks run there, from within sd_bus_process. A
// callback may call SetItems, but must not destroy the menu.
#pragma once

#include <systemd/sd-bus.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/deskbar/dbus_menu_item.h"
#include "kit/support/support_defs.h"

namespace kit {

class DBusMenu {
public:
    // The interface this class serves.
    static constexpr const char* kInterface = "com.canonical.dbusmenu";

    // Serves the menu at `objectPath` on `bus` (not owned; it must outlive the menu) once
    // Publish succeeds. `onClicked` may be empty.
    DBusMenu(sd_bus* bus, std::string objectPath, std::function<void(int index)> onClicked);
    // Takes the object off the bus.
    ~DBusMenu();
    DBusMenu(const DBusMenu&) = delete;
    DBusMenu& operator=(const DBusMenu&) = delete;

    // Adds the object to the bus: B_OK; B_BAD_VALUE for an invalid object path, B_NOT_ALLOWED
    // when already published, or the status of the bus's error.
    [[nodiscard]] status_t Publish();

    // Replaces the items. When they differ from the current ones the layout revision goes up
    // and, once published, LayoutUpdated(revision, 0) is sent.
    void SetItems(std::vector<DBusMenuItem> items);

    // Called when a host is about to show the menu (AboutToShow, or an "opened" event on the
    // root), so that the owner can bring the items up to date with SetItems first; the host is
    // told whether the layout changed meanwhile. May be empty.
    void SetAboutToShow(std::function<void()> onAboutToShow);

    // Called at every request a host makes as it shows the menu or the user works it
    // (AboutToShow, AboutToShowGroup, Event, EventGroup), before it is handled, whatever it
    // names; not at the reads of the layout and properties, which a host also makes whenever the
    // items change. May be empty.
    void SetOnRequest(std::function<void()> onRequest);

    const std::vector<DBusMenuItem>& Items() const { return fItems; }
    uint32 Revision() const { return fRevision; }
    const std::string& ObjectPath() const { return fObjectPath; }

private:
    // The vtable's handlers: `userdata` is the menu.
    static int _GetLayout(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int _GetGroupProperties(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int _GetProperty(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int _Event(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int _EventGroup(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int _AboutToShow(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int _AboutToShowGroup(sd_bus_message* call, void* userdata, sd_bus_error* error);
    static int _GetMenuProperty(sd_bus* bus, const char* path, const char* interface,
                                const char* property, sd_bus_message* reply, void* userdata,
                                sd_bus_error* error);

    bool _HasId(int32 id) const { return id >= 0 && size_t(id) <= fItems.size(); }
    DBusMenuProperties _PropertiesOf(int32 id) const;
    // Appends the (ia{sv}av) of `id` with its children down to `depth` levels (-1: all).
    int _AppendNode(sd_bus_message* reply, int32 id, int32 depth,
                    const std::vector<std::string>& names) const;
    // Handles one event; false when `id` is no item of the menu.
    bool _HandleEvent(int32 id, const std::string& type);
    // Lets the owner refresh the items; true when the layout changed meanwhile.
    bool _RefreshBeforeShow();
    void _NoteRequest() const {
        if (fOnRequest) fOnRequest();
    }

    sd_bus* fBus;
    std::string fObjectPath;
    std::function<void(int index)> fOnClicked;
    std::function<void()> fOnAboutToShow;
    std::function<void()> fOnRequest;
    std::vector<DBusMenuItem> fItems;
    uint32 fRevision = 1;
    sd_bus_slot* fSlot = nullptr;  // owned: the vtable's registration
};

}  // namespace kit
