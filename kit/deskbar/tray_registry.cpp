/*
 * Turns the DISPLAY value into a private folder of sockets, lists the items that answer there and
 * ends one on request. ForThisDisplay builds the folder name, has the folders on the way checked
 * and yields a registry that holds the path and the user id. Items probes the sockets one after
 * another. EndItem needs an entry from that listing: the socket path finds the item again, and the
 * pid shows that it is still the same process. Both compare the peer's uid before they send
 * anything, and both clear abandoned socket files through _RemoveIfStale.
 */
#include "kit/deskbar/tray_registry.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "kit/app/message.h"
#include "kit/deskbar/tray_socket.h"
#include "kit/storage/errno_status.h"

namespace kit {

namespace {

constexpr const char* kSocketSuffix = ".sock";
// An item answers from a thread of its own; this is generous for a loaded machine.
constexpr bigtime_t kAnswerTimeout = 2000000;
// How long EndItem waits after each signal, on top of the caller's own timeout.
constexpr bigtime_t kSignalGrace = 2000000;

// Makes `text` usable as a single path component: a slash becomes '_', so a key cannot lead into
// another folder. Empty text passes the dots test below too and comes out as "_".
std::string file_name_safe(const std::string& text) {
    std::string safe = text;
    for (char& c : safe) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '-' || c == '_';
        if (!plain) c = '_';
    }
    // "." and ".." name folders of their own.
    if (safe.find_first_not_of('.') == std::string::npos) safe = std::string("_") + safe;
    return safe;
}

// Digits only, as a number without leading zeros; empty when `text` is not a plain number.
std::string plain_number(const std::string& text) {
    // Nine digits at most keep the value within a long, so atol cannot overflow.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return std::to_string(std::atol(text.c_str()));
}

bool ends_with(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    // The comparison is strict, so a file named just ".sock", with no id before it, does not
    // match.
    return text.size() > tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// `path` is a folder of this user's that nobody else may enter. Links are not followed.
status_t check_private_folder(const std::string& path, bool create) {
    // EEXIST is no failure here: whatever already stands at the path goes through the same checks
    // below as a folder just made.
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return status_from_errno(errno);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return status_from_errno(errno);
    // lstat reports a link as a link, so S_ISDIR refuses it even when it points to a good folder.
    // The mask 077 covers the group and other bits: 0700 passes, while 0750 leaves 050 and is
    // refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return B_NOT_ALLOWED;
    return B_OK;
}

// The XDG runtime folder is usable: an absolute path to a folder of this user's, closed to others.
bool is_usable_runtime_dir(const char* path) {
    if (!path || path[0] != '/') return false;
    struct stat info;
    // stat follows links here, unlike the lstat for the registry's own folders, so the runtime
    // folder itself may be reached through one.
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

}  // namespace

std::string tray_display_key(const char* display) {
    if (!display || !*display) return "none";
    const std::string text(display);
    // The last colon separates the host from the display number, so a host that contains colons
    // itself stays whole.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return file_name_safe(text);
    std::string host = text.substr(0, colon);
    // Drops a protocol prefix: "tcp/box:1" keeps "box" and gives "box:1.0".
    if (const size_t slash = host.find('/'); slash != std::string::npos) host.erase(0, slash + 1);
    if (host == "unix") host.clear();
    const std::string rest = text.substr(colon + 1);
    const size_t dot = rest.find('.');
    // For "unix:0" the host is cleared, `number` is "0" and the screen defaults to "0", which
    // gives ":0.0". ":00.0" gives the same key, because plain_number drops leading zeros.
    const std::string number = plain_number(rest.substr(0, dot));
    const std::string screen = dot == std::string::npos ? "0" : plain_number(rest.substr(dot + 1));
    // A value that does not parse, such as ":0." with its empty screen, keeps its own text as the
    // key instead of being taken for another display.
    if (number.empty() || screen.empty()) return file_name_safe(text);
    return file_name_safe(host + ":" + number + "." + screen);
}

status_t tray_registry_folder(const char* runtimeDir, const char* fallbackBase,
                              const std::string& key, bool create, std::string* folder) {
    if (!folder || key.empty()) return B_BAD_VALUE;
    std::string path;
    if (is_usable_runtime_dir(runtimeDir)) {
        path = std::string(runtimeDir) + "/" + kTrayRegistryRoot;
    } else {
        if (!fallbackBase || fallbackBase[0] != '/') return B_BAD_VALUE;
        path =
            std::string(fallbackBase) + "/" + kTrayRegistryRoot + "-" + std::to_string(::getuid());
    }
    // The path grows by one step per round, for example "/run/user/1000/kit", then ".../kit/tray",
    // then ".../kit/tray/:0.0". A parent has passed its check before anything is made inside it,
    // and `folder` is written once all three have passed.
    for (const std::string& step : {std::string(), std::string("/tray"), "/" + key}) {
        path += step;
        if (status_t status = check_private_folder(path, create); status != B_OK) return status;
    }
    *folder = path;
    return B_OK;
}

TrayRegistry::TrayRegistry(std::string folder, uid_t user)
    : fFolder(std::move(folder)), fUser(user) {}

status_t TrayRegistry::ForThisDisplay(bool create, TrayRegistry* registry) {
    if (!registry) return B_BAD_VALUE;
    std::string folder;
    const status_t status =
        tray_registry_folder(std::getenv("XDG_RUNTIME_DIR"), "/tmp",
                             tray_display_key(std::getenv("DISPLAY")), create, &folder);
    // On failure `registry` keeps its former value; one that was default-constructed therefore
    // still lists nothing.
    if (status != B_OK) return status;
    *registry = TrayRegistry(folder, ::getuid());
    return B_OK;
}

std::string TrayRegistry::SocketPath(int32 id) const {
    return fFolder + "/" + std::to_string(id) + kSocketSuffix;
}

std::vector<TrayItemEntry> TrayRegistry::Items() const {
    std::vector<TrayItemEntry> items;
    if (fFolder.empty()) return items;
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(fFolder.c_str()), &::closedir);
    if (!folder) return items;
    // The names are collected before any socket is tried, because _RemoveIfStale may unlink files
    // from this very folder, which should not happen while readdir is still walking it.
    std::vector<std::string> paths;
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (ends_with(name, kSocketSuffix)) paths.push_back(fFolder + "/" + name);
    }
    for (const std::string& path : paths) {
        ScopedFd socket;
        const status_t status = connect_local(path, &socket);
        // connect_local reports a refused connection as B_BUSY: the socket file is there, but its
        // listener has gone.
        if (status == B_BUSY) _RemoveIfStale(path);
        if (status != B_OK) continue;
        PeerIdentity peer;
        if (peer_identity(socket.Get(), &peer) != B_OK || peer.uid != fUser) continue;
        BMessage answer;
        // Sending and receiving have a timeout each, so an item that accepts but stays silent
        // delays the listing and is then left out, with its socket file kept.
        if (send_frame(socket.Get(), BMessage(kTrayAskInfo), kAnswerTimeout) != B_OK ||
            receive_frame(socket.Get(), &answer, kAnswerTimeout, kMaxTrayRequest) != B_OK ||
            answer.what != kTrayAnswer)
            continue;
        TrayItemEntry item;
        item.id = answer.GetInt32("id", -1);
        item.name = answer.GetString("name", "");
        item.persistent = answer.GetBool("persistent", false);
        // The pid comes from the kernel and not from the answer, because EndItem later compares it
        // and sends signals to it.
        item.pid = peer.pid;
        item.socketPath = path;
        items.push_back(std::move(item));
    }
    return items;
}

status_t TrayRegistry::EndItem(const TrayItemEntry& item, bigtime_t timeout) const {
    // Waiting on ourselves could only time out; an item ends its own host directly.
    if (item.pid == ::getpid()) return B_NOT_ALLOWED;
    ScopedFd socket;
    status_t status = connect_local(item.socketPath, &socket);
    if (status == B_BUSY || status == B_ENTRY_NOT_FOUND) {
        // It ended meanwhile.
        _RemoveIfStale(item.socketPath);
        return B_OK;
    }
    if (status != B_OK) return status;
    PeerIdentity peer;
    // Another process may have taken over the path since the item was listed. The pid then
    // differs, and nothing is asked of it or sent to it.
    if (peer_identity(socket.Get(), &peer) != B_OK || peer.uid != fUser || peer.pid != item.pid)
        return B_NAME_NOT_FOUND;

    BMessage answer;
    // The answer itself is not needed: whether the request fails or goes unanswered, the wait
    // below decides. With the default timeout the answer gets min(3000000, 2000000), that is two
    // seconds.
    if (send_frame(socket.Get(), BMessage(kTrayAskRemove), kAnswerTimeout) == B_OK)
        (void)receive_frame(socket.Get(), &answer, std::min(timeout, kAnswerTimeout),
                            kMaxTrayRequest);
    // The connection stays open until the item has ended; a hung item gets signals, each with a
    // grace period. While the connection is open, peer.pid is still the process holding it.
    status = wait_for_hang_up(socket.Get(), timeout);
    // SIGKILL follows only when the grace period after SIGTERM has passed without a hang-up. If
    // that wait fails too, its status is what the caller gets.
    for (int signal : {SIGTERM, SIGKILL}) {
        if (status == B_OK) break;
        ::kill(peer.pid, signal);
        status = wait_for_hang_up(socket.Get(), kSignalGrace);
    }
    // A process ended by a signal may have left its socket file behind.
    if (status == B_OK) _RemoveIfStale(item.socketPath);
    return status;
}

void TrayRegistry::_RemoveIfStale(const std::string& path) const {
    struct stat info;
    // Anything but a socket owned by the registry's user is left alone, whatever its name.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != fUser)
        return;
    ScopedFd socket;
    // Items listen before their socket appears under its name, so a refusal means nobody will.
    if (connect_local(path, &socket) == B_BUSY) ::unlink(path.c_str());
}

}  // namespace kit
