#include "kit/storage/entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/storage/errno_status.h"
#include "kit/storage/path.h"
#include "kit/storage/path_text.h"
#include "kit/storage/storage_defs.h"

using kit::status_from_errno;

namespace {

// More links in a row than the kernel follows is a loop.
constexpr int kMaxLinkHops = 40;

status_t read_link(const std::string& path, std::string* target) {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return status_from_errno(errno);
        // readlink cuts a long text silently and adds no terminator, so a completely full buffer
        // may hold a truncated text. A 255-byte text fits the first buffer; one of exactly 256
        // bytes is read again with 512.
        if (size_t(length) < buffer.size()) {
            target->assign(buffer.data(), size_t(length));
            return B_OK;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The path with its folder resolved the way the kernel resolves it, so that ".." inside a link's
// text counts from the link's real folder; lexical where the folder does not exist.
std::string canonical_folder(const std::string& path) {
    std::string_view name = kit::storage_path::leaf(path);
    std::string folder = kit::storage_path::parent(path);
    if (folder.empty() || name.empty() || name == "." || name == "..")
        return kit::storage_path::absolute_path(path);
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) return kit::storage_path::absolute_path(path);
    std::string out = kit::storage_path::join(real, name);
    std::free(real);
    return out;
}

// Follows links from `path` to the entry the chain ends at. The link texts are joined unresolved,
// leaving "." and ".." to the kernel, and only the end is made canonical.
status_t traverse_links(std::string path, std::string* end) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *end = canonical_folder(path);
            return end->empty() ? B_NO_INIT : B_OK;
        }
        std::string target;
        if (status_t status = read_link(path, &target); status != B_OK) return status;
        if (target.empty()) return B_BAD_DATA;
        if (target.front() != '/') {
            std::string folder = kit::storage_path::parent(path);
            target = kit::storage_path::join(folder.empty() ? "." : folder, target);
        }
        path = std::move(target);
    }
    return B_LINK_LIMIT;
}

bool stat_entry(const entry_ref& ref, struct stat* info) {
    return ref.path() != nullptr && lstat(ref.path(), info) == 0;
}

}  // namespace

BEntry::BEntry(const char* path, bool traverse) { (void)SetTo(path, traverse); }

BEntry::BEntry(const entry_ref* ref, bool traverse) { (void)SetTo(ref, traverse); }

status_t BEntry::SetTo(const char* path, bool traverse) {
    Unset();
    if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
    std::string absolute = kit::storage_path::absolute_path(path);
    if (absolute.empty()) return B_NO_INIT;
    if (traverse) {
        std::string end;
        if (status_t status = traverse_links(absolute, &end); status != B_OK) return status;
        absolute = std::move(end);
    }
    fRef = entry_ref(absolute.c_str());
    return B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
    if (ref == nullptr) {
        Unset();
        return B_BAD_VALUE;
    }
    return SetTo(ref->path(), traverse);
}

bool BEntry::Exists() const {
    struct stat info;
    return stat_entry(fRef, &info);
}

bool BEntry::IsFile() const {
    struct stat info;
    return stat_entry(fRef, &info) && S_ISREG(info.st_mode);
}

bool BEntry::IsDirectory() const {
    struct stat info;
    return stat_entry(fRef, &info) && S_ISDIR(info.st_mode);
}

bool BEntry::IsSymLink() const {
    struct stat info;
    return stat_entry(fRef, &info) && S_ISLNK(info.st_mode);
}

status_t BEntry::GetPath(BPath* path) const {
    if (path == nullptr) return B_BAD_VALUE;
    if (fRef.IsEmpty()) {
        path->Unset();
        return B_NO_INIT;
    }
    return path->SetTo(fRef.path());
}

status_t BEntry::GetRef(entry_ref* ref) const {
    if (ref == nullptr) return B_BAD_VALUE;
    if (fRef.IsEmpty()) return B_NO_INIT;
    *ref = fRef;
    return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const {
    if (parent == nullptr) return B_BAD_VALUE;
    if (fRef.IsEmpty()) return B_NO_INIT;
    std::string folder = kit::storage_path::parent(fRef.path());
    if (folder.empty()) return B_ENTRY_NOT_FOUND;
    parent->fRef = entry_ref(folder.c_str());
    return B_OK;
}

status_t BEntry::GetName(char* buffer) const {
    if (buffer == nullptr) return B_BAD_VALUE;
    if (fRef.IsEmpty()) return B_NO_INIT;
    const char* name = fRef.name();
    size_t length = std::strlen(name);
    // The terminator needs a byte too, so a name of exactly B_FILE_NAME_LENGTH characters is
    // refused. The root copies as an empty string.
    if (length >= size_t(B_FILE_NAME_LENGTH)) return B_BUFFER_OVERFLOW;
    std::memcpy(buffer, name, length + 1);
    return B_OK;
}

status_t BEntry::Remove() {
    struct stat info;
    // Must come before stat_entry, which fails on an empty reference without setting errno.
    if (fRef.IsEmpty()) return B_NO_INIT;
    if (!stat_entry(fRef, &info)) return status_from_errno(errno);
    // The type comes from lstat, so a link to a folder goes to unlink and the folder stays.
    int result = S_ISDIR(info.st_mode) ? rmdir(fRef.path()) : unlink(fRef.path());
    return result == 0 ? B_OK : status_from_errno(errno);
}
