// The tray item registry: how the processes of one user find the tray items running on a display.
//
// Every running tray item serves a local socket, "<id>.sock", in a folder kept per display; any
// process of the same user lists that folder to learn which items run there, to ask each its name,
// and to ask one to end. The folders are private: $XDG_RUNTIME_DIR/kit/tray/<display>/, or,
// where $XDG_RUNTIME_DIR is unset or unfit, /tmp/kit-<uid>/tray/<display>/. Each is made
// with mode 0700, and one found already there is used only when it is a real folder (not a link),
// owned by this user, with no access for anyone else: a folder that another user prepared can
// neither catch our items nor plant its own. Both ends of every connection check that the other
// belongs to the registry's user (SO_PEERCRED) and refuse anyone else.
//
// The display is named by DISPLAY, taken as the X server and screen it designates, so that ":0",
// "unix:0" and ":0.0" are one display, while ":1" (a second session, a test's virtual server) or
// ":0.1" are others, whose items are never touched.
//
// Protocol: one request frame (tray_socket.h), one answer frame, on a fresh connection each time.
//   kTrayAskInfo    -> kTrayAnswer with "id" (int32), "name" (string), "persistent" (bool)
//   kTrayAskRemove  -> kTrayAnswer; the item then ends, and the connection stays open until it
//                      has, so the asker learns of the end when the connection closes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "kit/support/support_defs.h"

namespace kit {

constexpr uint32 kTrayAskInfo = 'ktri';
constexpr uint32 kTrayAskRemove = 'ktrr';
constexpr uint32 kTrayAnswer = 'ktra';

// The folder below the runtime folder (and, with "-<uid>", below the fallback) that holds the
// registries. It is the kit's, not one program's: the items of every program built on the kit
// that one user runs on a display are listed together, as one tray shows them together.
constexpr char kTrayRegistryRoot[] = "kit";

// The registry's largest request or answer.
constexpr size_t kMaxTrayRequest = 64 * 1024;

// One running item, as its entry answered.
struct TrayItemEntry {
    int32 id = -1;
    std::string name;
    bool persistent = false;
    pid_t pid = -1;  // the process serving the entry, as the kernel reports it
    std::string socketPath;
};

// The display a DISPLAY value designates, as a folder name: "[host]:<display>.<screen>", the
// screen 0 when none is given, the host empty for the local machine ("unix" or nothing), other
// bytes than letters, digits and ".:-_" turned into '_'. "none" for a null or empty value.
std::string tray_display_key(const char* display);

// The private folder of the registry of display `key`: below `runtimeDir` when it is an absolute
// path to a folder that only its owner, this user, may enter; otherwise below `fallbackBase`
// ("/tmp" for the real registry) in "<kTrayRegistryRoot>-<uid>". With `create` the missing
// folders are made (0700); without, a missing one gives B_ENTRY_NOT_FOUND. B_NOT_ALLOWED where a
// folder on the way is a link, not a folder, someone else's, or open to others.
[[nodiscard]] status_t tray_registry_folder(const char* runtimeDir, const char* fallbackBase,
                                            const std::string& key, bool create,
                                            std::string* folder);

class TrayRegistry {
public:
    // How long a polite request to end may take before the item is signalled.
    static constexpr bigtime_t kEndTimeout = 3000000;

    // An unusable registry (no folder): it lists nothing.
    TrayRegistry() = default;
    // The registry in `folder` (already checked), for processes of `user`.
    explicit TrayRegistry(std::string folder, uid_t user);

    // The registry of the display that DISPLAY names, in this user's runtime folder. With
    // `create` its folders are made where missing (an item that registers); without, a registry
    // that nobody made yet is simply empty.
    [[nodiscard]] static status_t ForThisDisplay(bool create, TrayRegistry* registry);

    const std::string& Folder() const { return fFolder; }
    uid_t User() const { return fUser; }
    // Where the item `id` serves its entry.
    std::string SocketPath(int32 id) const;

    // The items that answer now, in no particular order. Entries whose process has gone are
    // removed on the way; sockets of another user, or that do not answer, are passed over.
    std::vector<TrayItemEntry> Items() const;

    // Asks `item` to end and waits until it has, up to `timeout`; an item that is still there then
    // is sent SIGTERM, and SIGKILL if that does not end it either. B_OK once it has ended;
    // B_NAME_NOT_FOUND when the entry is no longer that item; B_TIMED_OUT if it survived all
    // of it. The calling process itself is never signalled.
    status_t EndItem(const TrayItemEntry& item, bigtime_t timeout = kEndTimeout) const;

private:
    // Removes the socket file at `path` when nobody listens on it any more.
    void _RemoveIfStale(const std::string& path) const;

    std::string fFolder;
    uid_t fUser = uid_t(-1);
};

}  // namespace kit
