#include "kit/storage/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "kit/storage/entry.h"
#include "kit/storage/entry_ref.h"
#include "kit/storage/errno_status.h"
#include "kit/storage/path.h"

using kit::status_from_errno;

namespace {

// Opened without waiting: a FIFO opened for reading would otherwise block until some writer
// comes, and only regular files are kept open afterwards anyway.
int open_flags(uint32 openMode) {
    // O_NOCTTY keeps a terminal named by the path from becoming the controlling terminal before
    // the type check refuses it; O_CLOEXEC keeps the descriptor out of programs started with exec.
    int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    switch (openMode & B_ACCESS_MODE_MASK) {
        case B_READ_ONLY:
            flags |= O_RDONLY;
            break;
        case B_WRITE_ONLY:
            flags |= O_WRONLY;
            break;
        case B_READ_WRITE:
            flags |= O_RDWR;
            break;
        default:
            // The two access bits can also hold 3, which names no access mode; SetTo turns the -1
            // into B_BAD_VALUE.
            return -1;
    }
    if (openMode & B_CREATE_FILE) {
        flags |= O_CREAT;
        // O_EXCL is set only along with O_CREAT, since its effect is otherwise undefined for
        // ordinary files.
        if (openMode & B_FAIL_IF_EXISTS) flags |= O_EXCL;
    }
    if (openMode & B_ERASE_FILE) flags |= O_TRUNC;
    if (openMode & B_OPEN_AT_END) flags |= O_APPEND;
    return flags;
}

// Runs a transfer call until `size` bytes moved, the end came, or it failed.
template <typename Call>
ssize_t transfer_all(size_t size, Call call) {
    size_t done = 0;
    // `call` gets the bytes already moved and continues from there: if 4 of 10 bytes arrive, the
    // next round asks for 6 at offset 4. A size of 0 returns 0 without a system call.
    while (done < size) {
        ssize_t moved = call(done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            // Bytes already moved take precedence and the error is dropped, so a caller must treat
            // a short count as a possible failure and not just as the end of the file.
            return done > 0 ? ssize_t(done) : ssize_t(status_from_errno(errno));
        }
        if (moved == 0) break;
        done += size_t(moved);
    }
    return ssize_t(done);
}

}  // namespace

BFile::BFile(const char* path, uint32 openMode) { (void)SetTo(path, openMode); }

BFile::BFile(const entry_ref* ref, uint32 openMode) { (void)SetTo(ref, openMode); }

BFile::BFile(const BEntry* entry, uint32 openMode) { (void)SetTo(entry, openMode); }

BFile::~BFile() { Unset(); }

status_t BFile::SetTo(const char* path, uint32 openMode) {
    Unset();
    int flags = open_flags(openMode);
    if (path == nullptr || path[0] == '\0' || flags < 0) return fStatus = B_BAD_VALUE;
    int fd;
    do {
        // The permission bits matter only when O_CREAT makes a new file.
        fd = open(path, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // ENXIO is a FIFO without a reader opened for writing, a socket or a device that is not
        // there: none of them a file.
        return fStatus = errno == ENXIO ? B_BAD_TYPE : status_from_errno(errno);
    }
    struct stat info;
    // Checking the descriptor rather than the path means the file examined is the one that was
    // opened. It is needed for folders as well, because open accepts a folder for reading.
    status_t status = fstat(fd, &info) != 0    ? status_from_errno(errno)
                      : S_ISDIR(info.st_mode)  ? B_IS_A_DIRECTORY
                      : !S_ISREG(info.st_mode) ? B_BAD_TYPE
                                               : B_OK;
    // Reads and writes of the file itself block as usual.
    if (status == B_OK && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        status = status_from_errno(errno);
    // The status is settled before close, which may change errno.
    if (status != B_OK) {
        close(fd);
        return fStatus = status;
    }
    _Adopt(fd, openMode);
    return B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
    if (ref == nullptr) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    // An empty reference has a null path, which the path overload rejects with B_BAD_VALUE.
    return SetTo(ref->path(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
    entry_ref ref;
    if (entry == nullptr || entry->GetRef(&ref) != B_OK) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(&ref, openMode);
}

void BFile::Unset() {
    if (fFd >= 0)
        close(fFd);  // a close error cannot be acted upon; Sync is where errors are reported
    fFd = -1;
    fMode = 0;
    fStatus = B_NO_INIT;
}

// Closes any file held before, so `fd` must not be the descriptor this object already owns.
// `openMode` has to match how `fd` was opened, because the access checks rely on it alone.
void BFile::_Adopt(int fd, uint32 openMode) {
    Unset();
    fFd = fd;
    fMode = openMode;
    fStatus = B_OK;
}

bool BFile::IsReadable() const {
    uint32 access = fMode & B_ACCESS_MODE_MASK;
    // The descriptor test is essential: Unset leaves fMode at 0, which equals B_READ_ONLY, so a
    // closed file would otherwise count as readable.
    return fFd >= 0 && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const {
    uint32 access = fMode & B_ACCESS_MODE_MASK;
    return fFd >= 0 && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

status_t BFile::_Check(bool write) const {
    if (fFd < 0) return B_NO_INIT;
    if (write ? !IsWritable() : !IsReadable()) return B_PERMISSION_DENIED;
    return B_OK;
}

ssize_t BFile::Read(void* buffer, size_t size) {
    if (status_t status = _Check(false); status != B_OK) return status;
    auto* out = static_cast<char*>(buffer);
    return transfer_all(size, [&](size_t done) { return read(fFd, out + done, size - done); });
}

ssize_t BFile::Write(const void* buffer, size_t size) {
    if (status_t status = _Check(true); status != B_OK) return status;
    const auto* in = static_cast<const char*>(buffer);
    return transfer_all(size, [&](size_t done) { return write(fFd, in + done, size - done); });
}

ssize_t BFile::ReadAt(int64 position, void* buffer, size_t size) {
    if (status_t status = _Check(false); status != B_OK) return status;
    if (position < 0) return B_BAD_VALUE;
    auto* out = static_cast<char*>(buffer);
    // pread takes an explicit offset, so the file position stays where it was; `done` advances the
    // offset and the buffer together.
    return transfer_all(size, [&](size_t done) {
        return pread(fFd, out + done, size - done, off_t(position) + off_t(done));
    });
}

ssize_t BFile::WriteAt(int64 position, const void* buffer, size_t size) {
    if (status_t status = _Check(true); status != B_OK) return status;
    if (position < 0) return B_BAD_VALUE;
    const auto* in = static_cast<const char*>(buffer);
    return transfer_all(size, [&](size_t done) {
        return pwrite(fFd, in + done, size - done, off_t(position) + off_t(done));
    });
}

int64 BFile::Seek(int64 position, uint32 mode) {
    if (fFd < 0) return B_NO_INIT;
    // The mode goes to lseek unchanged, so only these three standard values are let through.
    if (mode != SEEK_SET && mode != SEEK_CUR && mode != SEEK_END) return B_BAD_VALUE;
    off_t result = lseek(fFd, off_t(position), int(mode));
    return result < 0 ? int64(status_from_errno(errno)) : int64(result);
}

int64 BFile::Position() const {
    if (fFd < 0) return B_NO_INIT;
    // Moving by 0 from the current place reports the position without changing it.
    off_t result = lseek(fFd, 0, SEEK_CUR);
    return result < 0 ? int64(status_from_errno(errno)) : int64(result);
}

status_t BFile::SetSize(int64 size) {
    if (status_t status = _Check(true); status != B_OK) return status;
    if (size < 0) return B_BAD_VALUE;
    int result;
    do {
        // Growing the file fills the new part with zeros, and the file position does not move,
        // even when it ends up beyond the new end.
        result = ftruncate(fFd, off_t(size));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? B_OK : status_from_errno(errno);
}

status_t BFile::GetSize(int64* size) const {
    if (size == nullptr) return B_BAD_VALUE;
    if (fFd < 0) return B_NO_INIT;
    struct stat info;
    if (fstat(fFd, &info) != 0) return status_from_errno(errno);
    *size = int64(info.st_size);
    return B_OK;
}

status_t BFile::Sync() {
    if (fFd < 0) return B_NO_INIT;
    // Call this before Unset or destruction when the data must last, as those discard the result
    // of close.
    return fsync(fFd) == 0 ? B_OK : status_from_errno(errno);
}
