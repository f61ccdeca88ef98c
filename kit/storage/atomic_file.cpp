#include "kit/storage/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <vector>

#include "kit/storage/entry.h"
#include "kit/storage/errno_status.h"
#include "kit/storage/path_text.h"
#include "kit/storage/storage_defs.h"

using kit::status_from_errno;

namespace {

// A temporary file is ".<name>" plus one of two endings. The usual one marks a file whose writer
// holds a lock on it for as long as it has that name; the other is the last resort of a file
// system without unnamed files or hard links, where nobody can tell a live writer's file from a
// dead one's, and so nothing ever removes it but its writer.
constexpr char kLockedMark[] = ".saving-";
constexpr size_t kLockedRandomLength = 10;
constexpr char kUnlockedSuffix[] = ".XXXXXX";

// ".<name>" for a temporary of `name`, shortened so that either ending still gives a legal name.
std::string temporary_stem(std::string_view name) {
    const size_t ending =
        std::max(sizeof(kLockedMark) - 1 + kLockedRandomLength, sizeof(kUnlockedSuffix) - 1);
    const size_t room = size_t(B_FILE_NAME_LENGTH) - 1 - 1 - ending;
    std::string stem = ".";
    stem += name.substr(0, room);
    return stem;
}

std::string locked_name(std::string_view stem) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    std::string name(stem);
    name += kLockedMark;
    for (size_t i = 0; i < kLockedRandomLength; ++i) name += kLetters[pick(source)];
    return name;
}

bool is_locked_name(std::string_view name, std::string_view stem) {
    return name.size() == stem.size() + sizeof(kLockedMark) - 1 + kLockedRandomLength &&
           name.starts_with(stem) && name.substr(stem.size()).starts_with(kLockedMark);
}

// Gives the open, locked file `fd` a fresh locked name in `folder`, through its /proc entry or,
// for a file that already has a name, through `current`.
status_t link_locked(int fd, const char* current, const std::string& folder, std::string_view stem,
                     std::string* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const char* source = current != nullptr ? current : self.c_str();
    const int flags = current != nullptr ? 0 : AT_SYMLINK_FOLLOW;
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string candidate = kit::storage_path::join(folder, locked_name(stem));
        if (linkat(AT_FDCWD, source, AT_FDCWD, candidate.c_str(), flags) == 0) {
            *name = std::move(candidate);
            return B_OK;
        }
        if (errno != EEXIST) return status_from_errno(errno);
    }
    return B_FILE_EXISTS;
}

// Makes the temporary file in `folder` (mode 0600, open for reading and writing) and names it in
// `name`. Its lock is taken before it has a name, so that no sweep can ever find it unlocked while
// its writer lives: the file is made unnamed and linked once locked, or, where a file system has
// no unnamed files, made under the unlocked ending, locked, and given a locked name.
status_t make_temporary(const std::string& folder, std::string_view stem, int* fd,
                        std::string* name) {
    int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0) {
        // fchmod: the umask must not make the settings read-only once the file takes their place.
        if (fchmod(file, 0600) == 0 && flock(file, LOCK_EX | LOCK_NB) == 0 &&
            link_locked(file, nullptr, folder, stem, name) == B_OK) {
            *fd = file;
            return B_OK;
        }
        close(file);
    }

    std::string pattern = kit::storage_path::join(folder, std::string(stem) + kUnlockedSuffix);
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    file = mkostemp(buffer.data(), O_CLOEXEC);  // mode 0600
    if (file < 0) return status_from_errno(errno);
    *fd = file;
    *name = buffer.data();
    std::string locked;
    if (flock(file, LOCK_EX | LOCK_NB) == 0 &&
        link_locked(file, buffer.data(), folder, stem, &locked) == B_OK) {
        // One name only: a second one would stay behind as a link to the new settings.
        if (unlink(buffer.data()) == 0)
            *name = std::move(locked);
        else
            unlink(locked.c_str());
    }
    return B_OK;
}

// Removes the temporary files of `stem` in `folder` that a writer left behind when it died. A
// writer holds its file's lock from before the file had its name until the name is gone, so a
// lock that can be taken belongs to nobody; a file whose lock is held, or that cannot be looked
// at, stays.
void remove_abandoned_temporaries(const std::string& folder, std::string_view stem) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    const int folderFd = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        if (!is_locked_name(entry->d_name, stem)) continue;
        // Read and write: some network file systems lock only files open for writing.
        const int fd = openat(folderFd, entry->d_name,
                              O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, named;
        // The name must still be the file that was locked: a writer that finished between the
        // open and the lock has renamed it away.
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            (void)unlinkat(folderFd, entry->d_name, 0);
        close(fd);
    }
    closedir(listing);
}

// Makes a rename durable: without this a crash can bring the old entry back.
void sync_folder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);  // not every file system can sync a folder; the data itself is synced
        close(fd);
    }
}

}  // namespace

BAtomicFile::~BAtomicFile() { Abandon(); }

status_t BAtomicFile::SetTo(const char* path) {
    Abandon();
    fTarget.clear();
    if (path == nullptr || path[0] == '\0') return fStatus = B_BAD_VALUE;
    BEntry target;
    if (status_t status = target.SetTo(path, true); status != B_OK) return fStatus = status;
    entry_ref ref;
    (void)target.GetRef(&ref);
    const std::string targetPath = ref.path();
    const std::string folder = kit::storage_path::parent(targetPath);
    if (folder.empty()) return fStatus = B_BAD_VALUE;  // the root folder is no file
    // A rename needs only the folder's permission; the file's own must still count, or a file
    // made read-only would be overwritten all the same.
    if (target.Exists() && faccessat(AT_FDCWD, targetPath.c_str(), W_OK, AT_EACCESS) != 0)
        return fStatus = status_from_errno(errno);

    const std::string stem = temporary_stem(kit::storage_path::leaf(targetPath));
    remove_abandoned_temporaries(folder, stem);
    int fd = -1;
    if (status_t status = make_temporary(folder, stem, &fd, &fTemporary); status != B_OK)
        return fStatus = status;
    fFile._Adopt(fd, B_READ_WRITE);
    fTarget = targetPath;
    return fStatus = B_OK;
}

status_t BAtomicFile::Commit() {
    if (fStatus != B_OK) return fStatus;
    status_t status = fFile.Sync();
    // The file stays open, and so locked, until it has left its temporary name.
    if (status == B_OK && rename(fTemporary.c_str(), fTarget.c_str()) != 0)
        status = status_from_errno(errno);
    if (status != B_OK) {
        Abandon();
        return status;
    }
    fTemporary.clear();
    fFile.Unset();
    sync_folder(kit::storage_path::parent(fTarget));
    fStatus = B_NO_INIT;
    return B_OK;
}

void BAtomicFile::Abandon() {
    // Removed while still open, so that the file is never unlocked under its temporary name.
    if (!fTemporary.empty()) unlink(fTemporary.c_str());
    fFile.Unset();
    fTemporary.clear();
    fStatus = B_NO_INIT;
}
