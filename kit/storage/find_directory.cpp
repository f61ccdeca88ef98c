#include "kit/storage/find_directory.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/storage/errno_status.h"
#include "kit/storage/path.h"
#include "kit/storage/path_text.h"

using kit::status_from_errno;

namespace {

// An environment variable that holds an absolute path, or null.
const char* absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::string home_folder() {
    if (const char* home = absolute_variable("HOME")) return home;
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report, so this size is only a first guess.
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 4096);
    struct passwd entry;
    struct passwd* found = nullptr;
    // getpwuid_r returns its error instead of setting errno. ERANGE means the strings did not fit,
    // so the buffer doubles, from 4096 to 8192 and so on.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return {};
    // pw_dir points into the local buffer, so its text must be copied into the result here.
    return found->pw_dir;
}

// The value of an XDG variable, or `fallback` below the home folder.
std::string xdg_folder(const char* variable, const char* fallback) {
    if (const char* value = absolute_variable(variable)) return value;
    std::string home = home_folder();
    return home.empty() ? home : kit::storage_path::join(home, fallback);
}

// mkdir -p with mode 0700 for the folders it makes.
status_t make_folders(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
    if (errno != ENOENT) return status_from_errno(errno);
    std::string parent = kit::storage_path::parent(path);
    if (!parent.empty()) {
        if (status_t status = make_folders(parent); status != B_OK) return status;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return status_from_errno(errno);
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

}  // namespace

status_t find_directory(directory_which which, BPath* path, bool create, void* volume) {
    if (path == nullptr) return B_BAD_VALUE;
    path->Unset();
    if (volume != nullptr) return B_BAD_VALUE;
    std::string folder;
    switch (which) {
        case B_USER_DIRECTORY:
            folder = home_folder();
            break;
        case B_USER_CONFIG_DIRECTORY:
        case B_USER_SETTINGS_DIRECTORY:
            folder = xdg_folder("XDG_CONFIG_HOME", ".config");
            break;
        case B_USER_DATA_DIRECTORY:
            folder = xdg_folder("XDG_DATA_HOME", ".local/share");
            break;
        case B_USER_CACHE_DIRECTORY:
            folder = xdg_folder("XDG_CACHE_HOME", ".cache");
            break;
        case B_SYSTEM_TEMP_DIRECTORY: {
            const char* temp = absolute_variable("TMPDIR");
            folder = temp != nullptr ? temp : "/tmp";
            break;
        }
        default:
            return B_BAD_VALUE;
    }
    if (folder.empty()) return B_ENTRY_NOT_FOUND;
    if (status_t status = path->SetTo(folder.c_str(), nullptr, true); status != B_OK) return status;
    if (create) {
        if (status_t status = make_folders(path->Path()); status != B_OK) {
            path->Unset();
            return status;
        }
    }
    return B_OK;
}
