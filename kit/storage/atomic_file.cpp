#include "kit/storage/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "kit/storage/entry.h"
#include "kit/storage/errno_status.h"
#include "kit/storage/path_text.h"
#include "kit/storage/storage_defs.h"

namespace {

constexpr char kTemporarySuffix[] = ".XXXXXX";

// ".name.XXXXXX" in `folder`, the name shortened so that the whole stays a legal file name.
std::string temporary_template(const std::string& folder, std::string_view name) {
    const size_t room = size_t(B_FILE_NAME_LENGTH) - 1 - 1 - (sizeof(kTemporarySuffix) - 1);
    std::string leaf = ".";
    leaf += name.substr(0, room);
    leaf += kTemporarySuffix;
    return storage_path::join(folder, leaf);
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

BAtomicFile::~BAtomicFile() {
    Abandon();
}

status_t BAtomicFile::SetTo(const char* path) {
    Abandon();
    fTarget.clear();
    if (path == nullptr || path[0] == '\0')
        return fStatus = B_BAD_VALUE;
    BEntry target;
    if (status_t status = target.SetTo(path, true); status != B_OK)
        return fStatus = status;
    entry_ref ref;
    (void)target.GetRef(&ref);
    const std::string targetPath = ref.path();
    const std::string folder = storage_path::parent(targetPath);
    if (folder.empty())
        return fStatus = B_BAD_VALUE;  // the root folder is no file
    // A rename needs only the folder's permission; the file's own must still count, or a file
    // made read-only would be overwritten all the same.
    if (target.Exists() && faccessat(AT_FDCWD, targetPath.c_str(), W_OK, AT_EACCESS) != 0)
        return fStatus = status_from_errno(errno);

    std::string name = temporary_template(folder, storage_path::leaf(targetPath));
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    int fd = mkostemp(buffer.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0)
        return fStatus = status_from_errno(errno);
    fFile._adopt(fd, B_READ_WRITE);
    fTemporary = buffer.data();
    fTarget = targetPath;
    return fStatus = B_OK;
}

status_t BAtomicFile::Commit() {
    if (fStatus != B_OK)
        return fStatus;
    status_t status = fFile.Sync();
    fFile.Unset();
    if (status == B_OK && rename(fTemporary.c_str(), fTarget.c_str()) != 0)
        status = status_from_errno(errno);
    if (status != B_OK) {
        Abandon();
        return status;
    }
    fTemporary.clear();
    sync_folder(storage_path::parent(fTarget));
    fStatus = B_NO_INIT;
    return B_OK;
}

void BAtomicFile::Abandon() {
    fFile.Unset();
    if (!fTemporary.empty())
        unlink(fTemporary.c_str());
    fTemporary.clear();
    fStatus = B_NO_INIT;
}
