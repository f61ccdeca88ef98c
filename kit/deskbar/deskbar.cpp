#include "kit/deskbar/deskbar.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/app/application.h"
#include "kit/app/archivable.h"
#include "kit/app/message.h"
#include "kit/app/roster.h"
#include "kit/deskbar/autostart_entry.h"
#include "kit/deskbar/local_tray_items.h"
#include "kit/deskbar/tray_item_command.h"
#include "kit/deskbar/tray_item_host.h"
#include "kit/deskbar/tray_item_launcher.h"
#include "kit/deskbar/tray_registry.h"
#include "kit/display/display.h"
#include "kit/interface/view.h"
#include "kit/storage/entry_ref.h"
#include "kit/storage/errno_status.h"

using kit::status_from_errno;

using kit::LocalTrayItems;
using kit::TrayItemEntry;
using kit::TrayRegistry;

namespace {

using deskbar_item_func = BView* (*)();

// On the headless display items stay in this process; other processes' items are not ours to see.
bool keeps_items_here() {
    // The display is asked for its name only once it is known to be open. Without an open display
    // the answer is false, and items are launched as processes.
    return kit::Display::IsOpen() && std::strcmp(kit::Display::Get().Name(), "headless") == 0;
}

void say_waiting(const std::string& name) {
    std::fprintf(stderr,
                 "%s: no system tray is running on this display; \"%s\" will appear in the tray "
                 "once one starts\n",
                 program_invocation_short_name, name.c_str());
}

void say_failed(const std::string& name, const std::string& why) {
    std::fprintf(stderr, "%s: the tray item \"%s\" could not be started: %s\n",
                 program_invocation_short_name, name.c_str(), why.c_str());
}

// The items of other processes on this display, with the registry that knows them.
std::vector<TrayItemEntry> others_items(TrayRegistry* registry) {
    std::vector<TrayItemEntry> items;
    // A registry that cannot be reached gives an empty list, not an error, so callers then simply
    // find no items of other processes.
    if (keeps_items_here() || TrayRegistry::ForThisDisplay(false, registry) != B_OK) return items;
    for (TrayItemEntry& item : registry->Items()) {
        // This process's own items are left out because callers get them from LocalTrayItems;
        // otherwise a removal would meet them twice.
        if (item.pid != ::getpid()) items.push_back(std::move(item));
    }
    return items;
}

status_t host_here(BView* view, bool persistent, int32* id) {
    const std::string name = view->Name() ? view->Name() : "";
    bool waiting = false;
    const status_t status = LocalTrayItems::Default().Host(view, persistent, -1, {}, id, &waiting);
    // Waiting for a tray is still a success: the item is hosted, and the user is only told why
    // nothing shows yet.
    if (status == B_OK && waiting) say_waiting(name);
    return status;
}

// The signature an item of `program` is hosted under: ours, when it is our own program file.
std::string signature_for(const entry_ref& program) {
    entry_ref own;
    // Without an application object, or when our own file cannot be determined, the signature is
    // empty, just as for another program's file.
    if (!be_app || BRoster::_OwnProgramFile(&own) != B_OK || own != program) return {};
    return be_app->Signature();
}

}  // namespace

// Hosts a copy rebuilt from the view's archive, never `view` itself, which is neither kept nor
// deleted here. The item is not persistent, so no autostart entry is written.
status_t BDeskbar::AddItem(BView* view, int32* id) {
    if (!view || !view->Name() || !*view->Name()) return B_BAD_VALUE;
    const std::string name = view->Name();
    BMessage archive;
    if (status_t status = view->Archive(&archive, true); status != B_OK) return status;
    const char* addOn = nullptr;
    // "add_on" is the signature by which the program that can rebuild the view is found below, so
    // an archive without it is refused.
    if (archive.FindString("add_on", &addOn) != B_OK) return B_BAD_VALUE;

    if (keeps_items_here()) {
        BArchivable* object = instantiate_object(&archive);
        BView* item = dynamic_cast<BView*>(object);
        if (!item) {
            // The archive may have produced an object that is not a view, which has to be freed;
            // deleting null does nothing.
            delete object;
            say_failed(name, "the view could not be rebuilt from its archive");
            return B_BAD_VALUE;
        }
        return host_here(item, false, id);
    }

    entry_ref program;
    if (status_t status = BRoster().FindApp(addOn, &program); status != B_OK) {
        say_failed(name, std::string("no program is known for ") + addOn);
        return status;
    }
    kit::TrayItemLaunch launch;
    if (status_t status = kit::launch_tray_item(program.path(), addOn, &archive, &launch);
        status != B_OK) {
        say_failed(name, launch.error);
        return status;
    }
    if (launch.waitingForTray) say_waiting(launch.name);
    if (id) *id = launch.id;
    return B_OK;
}

// Starts the item first and writes its autostart entry afterwards, because the entry needs the
// item's name, and that is known only from the view made here or from the launch.
status_t BDeskbar::AddItem(entry_ref* addOn, int32* id) {
    if (!addOn || addOn->IsEmpty()) {
        say_failed("", "no program file was named");
        return B_BAD_VALUE;
    }
    const std::string path = addOn->path();
    // Refused before anything starts: an item that could not come back at the next login is
    // not the one asked for.
    if (!kit::is_valid_utf8(path)) {
        std::fprintf(stderr,
                     "%s: the tray item \"%s\" was not added: the path of its program file is not "
                     "UTF-8 text, which the autostart entry that starts it at every login cannot "
                     "hold\n",
                     program_invocation_short_name, addOn->name());
        return B_BAD_VALUE;
    }
    if (::access(path.c_str(), X_OK) != 0) {
        // errno is turned into a status at once, before building the message can change it.
        const status_t status = status_from_errno(errno);
        say_failed(addOn->name(), path + " cannot be run: " + strerror_status(status));
        return status;
    }
    const std::string signature = signature_for(*addOn);

    std::string name;
    int32 itemId = -1;
    if (keeps_items_here()) {
        // The headless display hosts items in this process: the maker is this program's own.
        auto make =
            reinterpret_cast<deskbar_item_func>(::dlsym(RTLD_DEFAULT, "instantiate_deskbar_item"));
        BView* view = make ? make() : nullptr;
        if (!view) {
            say_failed(addOn->name(), "the program makes no view with instantiate_deskbar_item");
            return B_NAME_NOT_FOUND;
        }
        name = view->Name() ? view->Name() : "";
        // The name is what the autostart entry and RemoveItem go by, so a view without one is
        // refused. It has not been handed to a host yet and is deleted here.
        if (name.empty()) {
            delete view;
            say_failed(addOn->name(), "its view has no name");
            return B_BAD_VALUE;
        }
        if (status_t status = host_here(view, true, &itemId); status != B_OK) return status;
    } else {
        kit::TrayItemLaunch launch;
        // No archive goes along, unlike for a given view; the launch reports the item's name and
        // id back.
        if (status_t status = kit::launch_tray_item(path, signature, nullptr, &launch);
            status != B_OK) {
            say_failed(addOn->name(), launch.error);
            return status;
        }
        if (launch.waitingForTray) say_waiting(launch.name);
        name = launch.name;
        itemId = launch.id;
    }
    // Set before the autostart entry is written: if that fails, the caller gets an error but also
    // the id of the item that is already running.
    if (id) *id = itemId;

    kit::TrayItemCommand command;
    command.persistent = true;
    command.signature = signature;
    // The entry holds the same path and signature as this start, marked persistent, so the next
    // login starts the item in the same way.
    if (status_t status = kit::write_autostart_entry(name, kit::tray_item_arguments(path, command));
        status != B_OK) {
        std::string folder;
        (void)kit::autostart_folder(&folder, false);
        std::fprintf(stderr,
                     "%s: the autostart entry of \"%s\" could not be written in %s; it will not "
                     "come back at the next login\n",
                     program_invocation_short_name, name.c_str(), folder.c_str());
        return status;
    }
    return B_OK;
}

// Removes every item of that name, here and in other processes, along with its autostart entry.
// One success is enough for B_OK; otherwise the last failure is returned, or B_NAME_NOT_FOUND when
// nothing matched.
status_t BDeskbar::RemoveItem(const char* name) {
    if (!name) return B_BAD_VALUE;
    LocalTrayItems& local = LocalTrayItems::Default();
    std::vector<int32> own;
    for (const LocalTrayItems::Item& item : local.Items()) {
        if (item.name == name) own.push_back(item.id);
    }
    bool removed = false;
    status_t failure = B_NAME_NOT_FOUND;
    TrayRegistry registry;
    for (const TrayItemEntry& item : others_items(&registry)) {
        if (item.name != name) continue;
        const status_t status = registry.EndItem(item);
        if (status == B_OK)
            removed = true;
        else
            failure = status;
    }
    // The call stands to the left of ||, so it is made even when an item was already removed; the
    // other way round it would be skipped. Deleting an entry counts as a removal by itself, so an
    // item that is not running can be removed too.
    removed = kit::remove_autostart_entry(name) == B_OK || removed;
    // Last: when the item is this process's own, its host ends now, and so may the process.
    removed = local.End(own) || removed;
    return removed ? B_OK : failure;
}

status_t BDeskbar::RemoveItem(int32 id) {
    LocalTrayItems::Item mine;
    if (LocalTrayItems::Default().Find(id, &mine)) {
        // Done before End, since ending our own item may end the process. Only a persistent item
        // has its entry deleted.
        if (mine.persistent) (void)kit::remove_autostart_entry(mine.name);
        return LocalTrayItems::Default().End({id}) ? B_OK : B_NAME_NOT_FOUND;
    }
    TrayRegistry registry;
    for (const TrayItemEntry& item : others_items(&registry)) {
        // Ids are matched one to one: the first match is ended and its result returned, unlike
        // removal by name, which goes through them all.
        if (item.id != id) continue;
        if (item.persistent) (void)kit::remove_autostart_entry(item.name);
        return registry.EndItem(item);
    }
    return B_NAME_NOT_FOUND;
}

bool BDeskbar::HasItem(const char* name) const {
    if (!name) return false;
    // This process's items are checked first, so a match here never needs the registry.
    for (const LocalTrayItems::Item& item : LocalTrayItems::Default().Items()) {
        if (item.name == name) return true;
    }
    TrayRegistry registry;
    for (const TrayItemEntry& item : others_items(&registry)) {
        if (item.name == name) return true;
    }
    return false;
}

bool BDeskbar::HasItem(int32 id) const {
    // Only existence matters, so no item is asked for in return.
    if (LocalTrayItems::Default().Find(id, nullptr)) return true;
    TrayRegistry registry;
    for (const TrayItemEntry& item : others_items(&registry)) {
        if (item.id == id) return true;
    }
    return false;
}

status_t kit::enable_tray_item_hosting() {
    return add_application_start_hook(kit::host_tray_item_process);
}
