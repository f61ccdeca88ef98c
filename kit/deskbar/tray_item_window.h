// TrayItemWindow: the window that holds one tray item's view in the desktop's tray.
//
// The item's view stands at the window's top-left, as large as the window, under a view whose
// colour is the tray's background: the colour the screen shows most around the tray's slot (the
// window where the tray gives it no larger one), read again whenever the window docks or moves,
// and a few times in the seconds after docking (a panel making room for the icon may not have
// painted itself yet); at each of those looks the window also draws again, for a tray that
// composites the slot and may have missed the first drawing. An item that draws its parent's
// colour (as tray items do) therefore blends into a light panel and a dark one alike. The window's
// contents are opaque, so this stands in for transparency also on trays that would composite their
// icons.
//
// Two kinds of tray: an XEmbed tray, into which the display docks the window, and a host of
// StatusNotifierItems on the session bus, to which the window stays hidden and hands its view's
// drawing as the item's picture (the pixels it would show in an XEmbed slot, with what the view
// fills in its parent's colour transparent), again whenever the view draws something new. The
// host's clicks come back to the view as clicks on it: Activate as a primary click,
// ContextMenu as a secondary one at the host's place on the screen (where the view's menu then
// opens), SecondaryActivate as a tertiary one. While the item is on the bus the display knows
// its hosts' processes, and hears of every call of theirs and every request of the exported
// menu: a press on a host's panel that a floating tool would take for a click elsewhere waits
// for that word (kit/display/tray_host_press.h). Where both kinds may be used, an item uses the
// bus where a watcher with a registered host runs, an XEmbed tray where only that runs, never
// both at once; a host that registers while the item is in an XEmbed tray takes it over.
//
// The window is shown while it is docked in an XEmbed tray and hidden otherwise. Where no tray
// runs it waits, hidden, and docks when one appears. A one-shot item's window ends when the tray
// it docked in goes away (the XEmbed tray, or the bus's host: the watcher ending, or its last
// host); a persistent item's window docks again in the next tray of either kind.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kit/deskbar/dbus_menu_item.h"
#include "kit/deskbar/status_notifier_item.h"
#include "kit/deskbar/tray_icon_image.h"
#include "kit/interface/window.h"

class BMessageRunner;
class BPopUpMenu;

namespace kit {

class DBusMenu;
class TrayMenuSource;

class TrayItemWindow : public BWindow {
public:
    // The kinds of tray an item may use.
    enum class TrayKinds {
        kXEmbed,          // only XEmbed trays (items kept in the caller's process, on tests' trays)
        kStatusNotifier,  // only hosts on the session bus
        kEither,          // the bus's host where one runs, else an XEmbed tray
    };

    // The kinds that an item's process uses: the environment variable <PROGRAM>_TRAY (the
    // program file's name in capitals, other characters than letters and digits as "_", for
    // instance SPYGLINT_TRAY) set to "xembed" or "sni" forces that kind; anything else, or
    // nothing, allows either.
    static TrayKinds KindsFromEnvironment(const char* programName);

    // `item` is owned from now on; the window takes its size and its name as title.
    // `whenGone` runs as the window ends (on whichever thread ends it).
    TrayItemWindow(BView* item, bool persistent, std::function<void()> whenGone,
                   TrayKinds kinds = TrayKinds::kXEmbed);
    ~TrayItemWindow() override;

    // Who exports the item's menu on the bus (see StatusNotifierItem::MenuExport), instead of
    // the window itself (which exports the menu of a view that is a kit::TrayMenuSource); before
    // Start.
    void SetMenuExport(kit::StatusNotifierItem::MenuExport menuExport);

    // Docks and starts the window; call once, from the thread that made it. B_NO_INIT when no
    // tray runs now: the window docks as soon as one appears.
    [[nodiscard]] status_t Start();

    // Whether the item is shown by a host on the session bus now, and under which bus name
    // (empty when it has no bus). With the window's lock.
    bool IsOnSessionBus() const { return fIn == In::kStatusNotifier; }
    std::string BusName() const { return fNotifier ? fNotifier->BusName() : std::string(); }

    // Refuses the window system's requests to close (display.h's "kit:close_request").
    bool QuitRequested() override;
    void MessageReceived(BMessage* message) override;
    void FrameMoved(BPoint where) override;

protected:
    void MessageQueueDrained() override;

private:
    enum class In { kNone, kXEmbed, kStatusNotifier };

    void _DockChanged(const BMessage& message);
    void _FollowTrayBackground();
    void _OpenSessionBus();
    void _HostChanged(bool available);
    void _ShowOnBus();
    void _WaitForTray();
    void _InXEmbedTray();
    void _PublishIcon(bool always);
    void _TellDisplayHosts();
    void _ClickFromHost(uint32 buttons, BPoint where);
    kit::StatusNotifierItem::MenuExport _OwnMenuExport();
    void _ExportMenu();
    void _ChosenFromHost(int32 index, const char* label);

    BView* fBackground;  // owned by the window
    const bool fPersistent;
    const TrayKinds fKinds;
    bool fDocked = false;
    bool fHasDocked = false;
    In fIn = In::kNone;
    bool fWantsXEmbed = false;  // the display docks the window in the next XEmbed tray
    BRect fSlot;  // the tray's slot in the window's coordinates; invalid: the window's bounds
    std::function<void()> fWhenGone;
    std::unique_ptr<BMessageRunner> fLookAgain;
    kit::StatusNotifierItem::MenuExport fMenuExport;
    kit::TrayIconImage fIcon;               // as the bus's host last got it
    std::vector<int32> fHostProcesses;      // as the bus last said
    std::vector<int32> fToldHostProcesses;  // as the display was last told
    // The view's menu as exported on the bus: the menu its items were read from last (whose
    // items a host's choice invokes), those items, and the exporter (used on the bus's thread).
    kit::TrayMenuSource* fMenuSource = nullptr;  // the item's view, when it has a menu
    std::unique_ptr<BPopUpMenu> fExportedMenu;
    std::vector<DBusMenuItem> fExportedItems;
    std::weak_ptr<DBusMenu> fMenuExporter;
    std::unique_ptr<kit::StatusNotifierItem> fNotifier;  // last: its thread ends first
};

}  // namespace kit
