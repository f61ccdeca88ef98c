// A StatusNotifierItem of the tests' own, so that the harness's view of the panels that host
// them (the icon found by its colours, clicks on it) is tested apart from the program's item:
//
//   fake_status_notifier_item <picture.png>
//
// It takes the name org.kde.StatusNotifierItem-<pid>-1 on the session bus, serves
// /StatusNotifierItem with the picture as its IconPixmap and no menu of its own (so that a host
// asks it with ContextMenu), registers with org.kde.StatusNotifierWatcher and again whenever a
// watcher starts, and prints one line for each thing that happens:
//   "registered", "activate <x> <y>", "secondary-activate <x> <y>", "context-menu <x> <y>".
// It ends on SIGTERM or when the bus goes.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/e2e/harness/panel_icon.h"

namespace {

constexpr const char* kPath = "/StatusNotifierItem";
constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

e2e::Picture gPicture;
std::string gName;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int String(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/, const char* property,
           sd_bus_message* reply, void* /*data*/, sd_bus_error* /*error*/) {
    const char* value = "";
    if (!strcmp(property, "Category")) value = "ApplicationStatus";
    if (!strcmp(property, "Id")) value = "e2e-fake-item";
    if (!strcmp(property, "Title")) value = "Fake item";
    if (!strcmp(property, "Status")) value = "Active";
    return sd_bus_message_append(reply, "s", value);
}

int NotMenu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}

// a(iiay): one picture, ARGB32 in network byte order.
int AppendPixmaps(sd_bus_message* reply) {
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    if (r >= 0) r = sd_bus_message_open_container(reply, 'r', "iiay");
    if (r >= 0) r = sd_bus_message_append(reply, "ii", gPicture.width, gPicture.height);
    std::string bytes;
    for (uint32_t argb : gPicture.pixels)
        for (int shift : {24, 16, 8, 0}) bytes.push_back(char((argb >> shift) & 0xff));
    if (r >= 0) r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size());
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

int Pixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
           sd_bus_error*) {
    return AppendPixmaps(reply);
}

// (sa(iiay)ss): icon name, pictures, title, text.
int ToolTip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r >= 0) r = sd_bus_message_append(reply, "s", "");
    if (r >= 0) r = sd_bus_message_append(reply, "a(iiay)", 0);
    if (r >= 0) r = sd_bus_message_append(reply, "ss", "Fake item", "");
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

// A click the host passes on, with where it was.
int Click(sd_bus_message* call, const char* what) {
    int x = 0, y = 0;
    const int r = sd_bus_message_read(call, "ii", &x, &y);
    if (r < 0) return r;
    Say(std::string(what) + " " + std::to_string(x) + " " + std::to_string(y));
    return sd_bus_reply_method_return(call, "");
}

int Activate(sd_bus_message* call, void*, sd_bus_error*) { return Click(call, "activate"); }
int SecondaryActivate(sd_bus_message* call, void*, sd_bus_error*) {
    return Click(call, "secondary-activate");
}
int ContextMenu(sd_bus_message* call, void*, sd_bus_error*) { return Click(call, "context-menu"); }

int Scroll(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", String, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", String, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", String, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", String, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", String, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", Pixmap, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", ToolTip, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ItemIsMenu", "b", NotMenu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", Activate, 0),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", SecondaryActivate, 0),
    SD_BUS_METHOD("ContextMenu", "ii", "", ContextMenu, 0),
    SD_BUS_METHOD("Scroll", "is", "", Scroll, 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

void Register(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r =
        sd_bus_call_method(bus, kWatcher, "/StatusNotifierWatcher", kWatcher,
                           "RegisterStatusNotifierItem", &error, nullptr, "s", gName.c_str());
    if (r >= 0)
        Say("registered");
    else
        std::fprintf(stderr, "fake item: no registration: %s\n",
                     error.message ? error.message : strerror(-r));
    sd_bus_error_free(&error);
}

// A watcher that starts (a panel started again) hears of the item again.
int WatcherChanged(sd_bus_message* signal, void* data, sd_bus_error*) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    if (sd_bus_message_read(signal, "sss", &name, &old_owner, &new_owner) >= 0 &&
        !strcmp(name, kWatcher) && *new_owner)
        Register(static_cast<sd_bus*>(data));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <picture.png>\n", argv[0]);
        return 2;
    }
    auto picture = e2e::ReadPng(argv[1]);
    if (!picture) {
        std::fprintf(stderr, "fake item: cannot read %s\n", argv[1]);
        return 1;
    }
    gPicture = *picture;
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) {
        std::fprintf(stderr, "fake item: no session bus: %s\n", strerror(-r));
        return 1;
    }
    gName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    r = sd_bus_add_object_vtable(bus, nullptr, kPath, kInterface, kVtable, nullptr);
    if (r >= 0) r = sd_bus_request_name(bus, gName.c_str(), 0);
    if (r >= 0)
        r = sd_bus_add_match(bus, nullptr,
                             "type='signal',sender='org.freedesktop.DBus',"
                             "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                             WatcherChanged, bus);
    if (r < 0) {
        std::fprintf(stderr, "fake item: cannot serve: %s\n", strerror(-r));
        sd_bus_flush_close_unref(bus);
        return 1;
    }
    Register(bus);
    for (;;) {
        r = sd_bus_process(bus, nullptr);
        if (r < 0) break;
        if (r > 0) continue;
        if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
    }
    sd_bus_flush_close_unref(bus);
    return 0;
}
