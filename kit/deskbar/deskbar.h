// BDeskbar: puts views into the desktop's system tray and takes them out again.
//
// A tray item is a view that lives in the tray, in a process of its own started from a program
// file, so that it outlives the program that added it. The item's process runs detached from
// that program (its own session, none of its terminal or pipes) and docks the view into the tray
// through the display; see tray_item_host.h. Two kinds:
//   - One-shot: AddItem(BView*) archives the view; the program named by the archive's "add_on"
//     signature (found with BRoster::FindApp) rebuilds it from the archive through the class's
//     exported Instantiate. It lasts until the tray it is docked in goes away.
//   - Persistent: AddItem(entry_ref*) runs that program file, which makes the view with its
//     exported instantiate_deskbar_item. The item docks again whenever a tray starts, and an XDG
//     autostart entry (autostart_entry.h) starts it again at every login.
// An item started where no tray runs yet waits and docks when one appears; AddItem then says so
// in one line on standard error.
//
// Items are found through the registry of the display the process's DISPLAY names
// (tray_registry.h): only this user's items on this display are seen, listed or removed.
//
// On the headless display (tests) the items are kept in the calling process instead, on the
// display's virtual tray, where the tests can click them; no other process's items are touched.
//
// Item ids: the item's process id, or for items kept in this process, a number of its own.
// A BDeskbar holds nothing: make one where it is needed, from any thread.
#pragma once

#include "kit/support/support_defs.h"

struct entry_ref;
class BView;

class BDeskbar {
public:
    BDeskbar() = default;

    // Adds a one-shot item rebuilt from `view`'s archive, which must name the program that
    // rebuilds it in the string "add_on". The caller keeps `view`; it is not used afterwards.
    // B_BAD_VALUE for a null view, one without a name or without "add_on"; the error of
    // BRoster::FindApp for a signature no program answers to; otherwise the item's start: the
    // item's own reason when its process failed (its display could not be opened, it could not
    // register), B_ERROR when it ended without one, B_TIMED_OUT when it did not answer within a
    // few seconds (it then ends by itself). Every failure past the checks of the view itself
    // says why in one line on standard error. An item that started where no tray runs yet is
    // added (B_OK): it docks once a tray appears, and one line on standard error says so.
    // `id` (optional) receives the item's id.
    status_t AddItem(BView* view, int32* id = nullptr);
    // Adds the persistent item of the program file `addOn`: its process, and its autostart entry.
    // B_BAD_VALUE for a null or empty reference, or a path that is not UTF-8 text (an autostart
    // entry cannot hold it: nothing is started); B_ENTRY_NOT_FOUND / B_PERMISSION_DENIED for a
    // file that is missing or not executable; the start's failures as for a one-shot item; the
    // failure to write the autostart entry, after which the item runs on for this session. Each
    // says why in one line on standard error.
    status_t AddItem(entry_ref* addOn, int32* id = nullptr);

    // Ends every item of that name and removes its autostart entry. B_OK when anything was
    // removed; B_NAME_NOT_FOUND when there was nothing to remove; the error of an item that could
    // not be ended when that was all there was. Items in other processes are asked to end and
    // waited for (a bounded wait, then signals); an item of this process itself is not waited
    // for, so that an item can remove itself from its own process.
    status_t RemoveItem(const char* name);
    // The same for the one item `id`.
    status_t RemoveItem(int32 id);

    bool HasItem(const char* name) const;
    bool HasItem(int32 id) const;
};

namespace kit {

// Lets this program file host tray items: the processes that BDeskbar (or a login's autostart
// entry) starts from it with an item's private command line then serve the item instead of the
// program (tray_item_host.h). A program that adds items calls it first thing in main, before its
// application object is made. B_NO_MEMORY when no early-start hook can be added.
[[nodiscard]] status_t enable_tray_item_hosting();

}  // namespace kit
