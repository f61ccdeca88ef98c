#include "kit/deskbar/tray_item_window.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "kit/app/app_defs.h"
#include "kit/app/message.h"
#include "kit/app/message_runner.h"
#include "kit/app/messenger.h"
#include "kit/deskbar/dbus_menu.h"
#include "kit/deskbar/tray_icon_image.h"
#include "kit/deskbar/tray_menu_source.h"
#include "kit/display/display.h"
#include "kit/display/display_events.h"
#include "kit/graphics/bitmap.h"
#include "kit/graphics/color_utils.h"
#include "kit/interface/menu_item.h"
#include "kit/interface/pop_up_menu.h"
#include "kit/interface/screen.h"
#include "kit/interface/view.h"
#include "kit/support/program_variable.h"

namespace kit {

namespace {

constexpr uint32 kMsgLookAgain = 'ktbg';
constexpr bigtime_t kLookAgainInterval = 500000;
constexpr int32 kLookAgainCount = 4;
// From the bus's thread: "available" (bool), whether a host on the bus runs now.
constexpr uint32 kMsgBusHost = 'ktbh';
// From the bus's thread: a host's click, "buttons" (int32) at "screen_where" (BPoint).
constexpr uint32 kMsgBusClick = 'ktbc';
// From the bus's thread: a host chose the item "index" (int32) of the exported menu, which it
// knew as "label" (string).
constexpr uint32 kMsgBusMenuChosen = 'ktbm';
// From the bus's thread: a host is about to show the exported menu.
constexpr uint32 kMsgBusMenuShowing = 'ktbs';
// From the bus's thread: the hosts' process ids, "pid" (int32, any number of them).
constexpr uint32 kMsgBusHostProcesses = 'ktbp';
// The square sizes of the item's picture that hosts ask for, beside its own size.
constexpr int32 kIconSizes[] = {16, 22, 24, 32, 48};

BRect window_frame(const BView* item) {
    const BRect bounds = item->Bounds();
    return BRect(0, 0, bounds.Width(), bounds.Height());
}

// The colour most often seen on the one-pixel ring around `frame` (screen coordinates), leaving
// out what lies off the screen; false when nothing of the ring could be read.
bool ring_color(BRect frame, rgb_color* color) {
    kit::Display& display = kit::Display::Get();
    const BRect ring(frame.left - 1, frame.top - 1, frame.right + 1, frame.bottom + 1);
    BBitmap pixels(BRect(0, 0, ring.Width(), ring.Height()), B_RGB32);
    // Through BScreen: logical pixels, whatever the scale.
    BRect area = ring;
    if (!pixels.IsValid() || BScreen().ReadBitmap(&pixels, false, &area) != B_OK) return false;
    const BRect screen = display.ScreenFrame();
    const int32 width = int32(ring.Width()) + 1, height = int32(ring.Height()) + 1;
    std::map<uint32, int32> counts;
    for (int32 y = 0; y < height; y++) {
        const auto* row = reinterpret_cast<const uint32*>(static_cast<const uint8*>(pixels.Bits()) +
                                                          size_t(y) * size_t(pixels.BytesPerRow()));
        for (int32 x = 0; x < width; x++) {
            const bool onRing = y == 0 || y == height - 1 || x == 0 || x == width - 1;
            if (onRing && screen.Contains(BPoint(ring.left + float(x), ring.top + float(y))))
                counts[row[x] & 0x00ffffff]++;
        }
    }
    if (counts.empty()) return false;
    const auto most =
        std::max_element(counts.begin(), counts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // B_RGB32 words hold blue, green, red from the low byte up.
    *color = make_color(uint8(most->first >> 16), uint8(most->first >> 8), uint8(most->first));
    return true;
}

}  // namespace

TrayItemWindow::TrayKinds TrayItemWindow::KindsFromEnvironment(const char* programName) {
    const char* value = std::getenv(kit::program_variable(programName, "_TRAY").c_str());
    const std::string kind = value ? value : "";
    if (kind == "xembed") return TrayKinds::kXEmbed;
    if (kind == "sni") return TrayKinds::kStatusNotifier;
    return TrayKinds::kEither;
}

TrayItemWindow::TrayItemWindow(BView* item, bool persistent, std::function<void()> whenGone,
                               TrayKinds kinds)
    : BWindow(window_frame(item), item->Name() ? item->Name() : "", B_NO_BORDER_WINDOW_LOOK,
              B_NORMAL_WINDOW_FEEL,
              B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_AVOID_FOCUS),
      fBackground(new BView(Bounds(), "trayBackground", B_FOLLOW_ALL, B_WILL_DRAW)),
      fPersistent(persistent),
      fKinds(kinds),
      fWhenGone(std::move(whenGone)) {
    // Until the tray's own colour is read, the panel colour is the likeliest guess.
    fBackground->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(fBackground);
    item->MoveTo(0, 0);
    fBackground->AddChild(item);
    fMenuSource = dynamic_cast<kit::TrayMenuSource*>(item);
}

TrayItemWindow::~TrayItemWindow() {
    if (!fToldHostProcesses.empty()) kit::Display::Get().SetTrayHostProcesses(this, {});
    if (fWhenGone) fWhenGone();
}

void TrayItemWindow::SetMenuExport(kit::StatusNotifierItem::MenuExport menuExport) {
    fMenuExport = std::move(menuExport);
}

status_t TrayItemWindow::Start() {
    if (fKinds != TrayKinds::kXEmbed) _OpenSessionBus();
    status_t status = B_NO_INIT;
    if (fNotifier && fNotifier->HostAvailable()) {
        _ShowOnBus();
        status = B_OK;
    } else if (fKinds != TrayKinds::kStatusNotifier) {
        fWantsXEmbed = true;
        status = _DockInTray(true);
        // Docking is under way: the XEmbed tray has the item, whatever comes meanwhile.
        if (status == B_OK) _InXEmbedTray();
    }
    Run();
    return status;
}

void TrayItemWindow::_OpenSessionBus() {
    const BMessenger self(this);
    kit::StatusNotifierItem::Listener listener;
    listener.hostChanged = [self](bool available) {
        BMessage message(kMsgBusHost);
        (void)message.AddBool("available", available);
        (void)self.SendMessage(&message);
    };
    auto click = [self](uint32 buttons) {
        return [self, buttons](int32 x, int32 y) {
            // A press on the host's panel that the display holds is the host's.
            kit::Display::Get().TrayHostAnswered();
            BMessage message(kMsgBusClick);
            (void)message.AddInt32(kit::event_field::kButtons, int32(buttons));
            (void)message.AddPoint(kit::event_field::kScreenWhere, BPoint(float(x), float(y)));
            (void)self.SendMessage(&message);
        };
    };
    listener.activate = click(B_PRIMARY_MOUSE_BUTTON);
    listener.contextMenu = click(B_SECONDARY_MOUSE_BUTTON);
    listener.secondaryActivate = click(B_TERTIARY_MOUSE_BUTTON);
    listener.hostProcesses = [self](std::vector<int32> pids) {
        BMessage message(kMsgBusHostProcesses);
        for (int32 pid : pids) (void)message.AddInt32("pid", pid);
        (void)self.SendMessage(&message);
    };
    // Without a bus (or where it cannot be reached) the item is what it always was: XEmbed.
    std::string whyNot;
    fNotifier = kit::StatusNotifierItem::Open(
        Title(), std::move(listener), fMenuExport ? fMenuExport : _OwnMenuExport(), &whyNot);
}

kit::StatusNotifierItem::MenuExport TrayItemWindow::_OwnMenuExport() {
    if (!fMenuSource) return {};
    // The items as they are now: a host may read the menu as soon as the item registers.
    _ExportMenu();
    return [this](sd_bus* bus, const char* path) -> std::shared_ptr<void> {
        const BMessenger self(this);
        // The menu's callbacks run on the bus's thread, inside the menu, which they only read;
        // they reach the window by messages.
        auto exporter = std::make_shared<const DBusMenu*>(nullptr);
        auto menu = std::make_shared<DBusMenu>(bus, path, [self, exporter](int index) {
            BMessage message(kMsgBusMenuChosen);
            (void)message.AddInt32("index", index);
            const auto& items = (*exporter)->Items();
            if (size_t(index) < items.size())
                (void)message.AddString("label", items[size_t(index)].label.c_str());
            (void)self.SendMessage(&message);
        });
        *exporter = menu.get();
        // The window exports every change on its own; this asks it to look once more.
        menu->SetAboutToShow([self] { (void)self.SendMessage(kMsgBusMenuShowing); });
        // A host shows the menu, or the user works it: a press on the host's panel that the
        // display holds is the host's, not a click elsewhere.
        menu->SetOnRequest([] { kit::Display::Get().TrayHostAnswered(); });
        menu->SetItems(fExportedItems);
        if (menu->Publish() != B_OK) return nullptr;
        fMenuExporter = menu;
        return menu;
    };
}

void TrayItemWindow::_ExportMenu() {
    std::unique_ptr<BPopUpMenu> menu(fMenuSource->MakeTrayMenu());
    if (!menu) return;
    std::vector<DBusMenuItem> items = dbus_menu_snapshot(*menu);
    for (size_t index = 0; index < items.size(); index++)
        if (fMenuSource->IsTrayMenuChoice(int32(index))) items[index].radio = true;
    // The newest menu is the one whose items a choice invokes, changed or not.
    fExportedMenu = std::move(menu);
    if (items == fExportedItems) return;
    fExportedItems = items;
    if (fNotifier)
        fNotifier->RunOnBus([exporter = fMenuExporter, items = std::move(items)]() mutable {
            if (auto menu = exporter.lock()) menu->SetItems(std::move(items));
        });
}

void TrayItemWindow::_ChosenFromHost(int32 index, const char* label) {
    BMenuItem* item = fExportedMenu ? fExportedMenu->ItemAt(index) : nullptr;
    // A menu that changed between the host's reading and its click: the item it showed there
    // is gone, and another is not chosen in its place.
    if (!item || !label || std::string(item->Label()) != label || !item->IsEnabled()) return;
    // As a click on the icon: the host brings no time of the user's input, and what the item
    // does (a tool woken, the settings window) must still be let to take the focus.
    kit::Display::Get().NoteUserAction();
    (void)item->Invoke();
}

bool TrayItemWindow::QuitRequested() {
    // The item is not the window system's to close: it ends with its tray, or when it is
    // removed. A tray may still ask its icon's window to close as it lets go of it (xfce4-panel's
    // status tray does so for an icon that leaves it just after docking, on its way to the
    // bus), which would end the item for good.
    const BMessage* request = CurrentMessage();
    return !(request && request->what == B_QUIT_REQUESTED &&
             request->GetBool(kit::event_field::kCloseRequest, false));
}

void TrayItemWindow::MessageReceived(BMessage* message) {
    if (message->what == kit::kMsgTrayDockChanged) {
        _DockChanged(*message);
        return;
    }
    if (message->what == kMsgLookAgain) {
        if (!fDocked) return;
        _FollowTrayBackground();
        // A tray that composites its icons' slots itself (xfce4-panel's status tray on a server
        // with Composite) draws a slot again only when the icon draws: it may miss the first
        // drawing while it is still settling the new slot, and then shows the slot empty until
        // the icon draws anew. The icon draws again at every look.
        fBackground->Invalidate();
        return;
    }
    if (message->what == kMsgBusHost) {
        _HostChanged(message->GetBool("available", false));
        return;
    }
    if (message->what == kMsgBusMenuChosen) {
        if (fIn == In::kStatusNotifier)
            _ChosenFromHost(message->GetInt32("index", -1), message->GetString("label", nullptr));
        return;
    }
    if (message->what == kMsgBusHostProcesses) {
        fHostProcesses.clear();
        int32 pid;
        for (int32 index = 0; message->FindInt32("pid", index, &pid) == B_OK; index++)
            fHostProcesses.push_back(pid);
        return;
    }
    if (message->what == kMsgBusMenuShowing) {
        if (fMenuSource) _ExportMenu();
        return;
    }
    if (message->what == kMsgBusClick) {
        if (fIn == In::kStatusNotifier)
            _ClickFromHost(uint32(message->GetInt32(kit::event_field::kButtons, 0)),
                           message->GetPoint(kit::event_field::kScreenWhere, BPoint()));
        return;
    }
    BWindow::MessageReceived(message);
}

void TrayItemWindow::MessageQueueDrained() {
    BWindow::MessageQueueDrained();
    // Hidden, the window draws nothing of its own; what the view marked for drawing is what
    // the host may have to show anew.
    if (fIn == In::kStatusNotifier && NeedsUpdate()) _PublishIcon(false);
    // What the window handled may have changed the view's menu (a tool chosen).
    if (fIn == In::kStatusNotifier && fMenuSource) _ExportMenu();
    _TellDisplayHosts();
}

void TrayItemWindow::_TellDisplayHosts() {
    // Only while the item is on the bus: in an XEmbed tray a press on the icon is on the
    // window itself, and one beside it on the panel a click elsewhere as on any other.
    const std::vector<int32> hosts =
        fIn == In::kStatusNotifier ? fHostProcesses : std::vector<int32>();
    if (hosts == fToldHostProcesses) return;
    fToldHostProcesses = hosts;
    kit::Display::Get().SetTrayHostProcesses(this, hosts);
}

void TrayItemWindow::FrameMoved(BPoint) {
    if (fDocked) _FollowTrayBackground();
}

void TrayItemWindow::_DockChanged(const BMessage& message) {
    const bool docked = message.GetBool(kit::event_field::kDocked, false);
    // A dock that was under way when the item went to the bus instead (the display has been
    // told to undock it since): never both.
    if (docked && !fWantsXEmbed) return;
    fDocked = docked;
    if (docked) {
        _InXEmbedTray();
        // The slot's margins are the window's own pixels, not the tray's: the ring goes round
        // the slot.
        if (message.FindRect(kit::event_field::kSlot, &fSlot) != B_OK) fSlot = BRect();
        fHasDocked = true;
        _FollowTrayBackground();
        fLookAgain = std::make_unique<BMessageRunner>(BMessenger(this), BMessage(kMsgLookAgain),
                                                      kLookAgainInterval, kLookAgainCount);
        if (IsHidden()) Show();
        return;
    }
    // The display hid the window already; this keeps the count of Show and Hide in step.
    if (!IsHidden()) Hide();
    if (fIn != In::kXEmbed) return;
    fIn = In::kNone;
    if (!fPersistent && fHasDocked) {
        PostMessage(B_QUIT_REQUESTED);
        return;
    }
    // The display docks the window in the next XEmbed tray; a host on the bus may be there
    // already.
    if (fNotifier && fNotifier->HostAvailable()) _ShowOnBus();
}

void TrayItemWindow::_HostChanged(bool available) {
    if (available) {
        // Where both kinds run the bus is the item's, whichever came first: a panel that hosts
        // both (xfce4-panel's status tray) and restarts may open its XEmbed tray before its
        // host registers. The item leaves the XEmbed tray as it goes: never both at once.
        if (fIn != In::kStatusNotifier) _ShowOnBus();
        return;
    }
    if (fIn != In::kStatusNotifier) return;
    fIn = In::kNone;
    // A one-shot item ends with its tray, as in an XEmbed tray.
    if (!fPersistent) {
        fNotifier->Withdraw();
        PostMessage(B_QUIT_REQUESTED);
        return;
    }
    // A persistent one stays registered: the bus registers it again with the next watcher,
    // unless an XEmbed tray takes it first.
    _WaitForTray();
}

void TrayItemWindow::_ShowOnBus() {
    if (fWantsXEmbed) {
        _UndockFromTray();
        fWantsXEmbed = false;
    }
    fIn = In::kStatusNotifier;
    fHasDocked = true;
    // The picture first: the host reads it as soon as the item registers.
    _PublishIcon(true);
    fNotifier->Register();
}

void TrayItemWindow::_WaitForTray() {
    if (fKinds == TrayKinds::kStatusNotifier || fWantsXEmbed) return;
    // Docks at once where an XEmbed tray runs; otherwise whichever kind comes first.
    fWantsXEmbed = true;
    if (_DockInTray(true) == B_OK) _InXEmbedTray();
}

void TrayItemWindow::_InXEmbedTray() {
    fIn = In::kXEmbed;
    // A persistent item waiting for a tray stays registered on the bus, so that a watcher that
    // starts meanwhile has it at once; the XEmbed tray came first.
    if (fNotifier) fNotifier->Withdraw();
}

void TrayItemWindow::_PublishIcon(bool always) {
    const BRect bounds = Bounds();
    BBitmap overBlack(bounds, B_RGB32), overWhite(bounds, B_RGB32);
    if (!overBlack.IsValid() || !overWhite.IsValid()) return;
    // The view draws over its parent's colour: once over black and once over white tell its
    // own pixels from that colour (see tray_icon_image.h).
    const rgb_color trayColor = fBackground->ViewColor();
    fBackground->SetViewColor(make_color(0, 0, 0));
    _DrawInto(&overBlack);
    fBackground->SetViewColor(make_color(255, 255, 255));
    _DrawInto(&overWhite);
    fBackground->SetViewColor(trayColor);
    kit::TrayIconImage icon =
        kit::tray_icon_from_drawings(overBlack, overWhite, overBlack.Width(), overBlack.Height());
    if (!always && icon == fIcon) return;
    fIcon = icon;
    std::vector<kit::TrayIconImage> icons;
    icons.push_back(icon);
    for (int32 size : kIconSizes) icons.push_back(kit::scale_tray_icon(icon, size));
    fNotifier->SetIcons(std::move(icons));
}

void TrayItemWindow::_ClickFromHost(uint32 buttons, BPoint screenWhere) {
    // The host's click brings no time of the user's input; the tool it wakes must still be
    // let to take the focus.
    kit::Display::Get().NoteUserAction();
    // The hidden window stands where the host says the click was, so that what the view opens
    // at the click (its menu) opens there.
    MoveTo(screenWhere);
    const BPoint where(0, 0);
    BMessage down(B_MOUSE_DOWN);
    (void)down.AddPoint(kit::event_field::kWhere, where);
    (void)down.AddPoint(kit::event_field::kScreenWhere, screenWhere);
    (void)down.AddInt32(kit::event_field::kButtons, int32(buttons));
    (void)down.AddInt32(kit::event_field::kModifiers, 0);
    (void)down.AddInt32(kit::event_field::kClicks, 1);
    (void)down.AddInt64(kit::event_field::kWhen, system_time());
    BMessage up(B_MOUSE_UP);
    (void)up.AddPoint(kit::event_field::kWhere, where);
    (void)up.AddPoint(kit::event_field::kScreenWhere, screenWhere);
    (void)up.AddInt32(kit::event_field::kButtons, 0);
    (void)up.AddInt32(kit::event_field::kModifiers, 0);
    (void)up.AddInt64(kit::event_field::kWhen, system_time());
    (void)PostMessage(&down);
    (void)PostMessage(&up);
}

void TrayItemWindow::_FollowTrayBackground() {
    rgb_color color;
    BRect around = Frame();
    if (fSlot.IsValid())
        around = BRect(around.left + fSlot.left, around.top + fSlot.top, around.left + fSlot.right,
                       around.top + fSlot.bottom);
    if (!ring_color(around, &color) || color == fBackground->ViewColor()) return;
    fBackground->SetViewColor(color);
    fBackground->Invalidate();
}

}  // namespace kit
