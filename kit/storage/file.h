// BFile: an open regular file, read and written through the kit's stream interface. The file is
// closed by Unset, by the next SetTo and by the destructor.
#pragma once

#include "kit/support/data_io.h"
#include "kit/support/support_defs.h"

struct entry_ref;
class BEntry;

// Open modes: one access mode, combined with any of the flags.
enum : uint32 {
    B_READ_ONLY = 0,
    B_WRITE_ONLY = 1,
    B_READ_WRITE = 2,
    B_ACCESS_MODE_MASK = 3,

    B_FAIL_IF_EXISTS = 0x100,  // with B_CREATE_FILE: fail when the file is already there
    B_CREATE_FILE = 0x200,     // create the file when it is missing (its folder must exist)
    B_ERASE_FILE = 0x400,      // truncate the file to empty
    B_OPEN_AT_END = 0x800,     // every write goes to the end of the file
};

class BFile : public BPositionIO {
public:
    BFile() = default;
    // As SetTo; check InitCheck().
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;
    ~BFile() override;

    // Opens the file at `path`, following symbolic links. A new file gets the permissions
    // 0666 less the process's umask. Errors: B_BAD_VALUE (null or empty path, unknown access mode),
    // B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, B_FILE_EXISTS, B_IS_A_DIRECTORY (folders are not
    // files), B_BAD_TYPE (a FIFO, socket or device: not a regular file, refused without waiting
    // for a peer), B_NOT_A_DIRECTORY, B_LINK_LIMIT, B_DEVICE_FULL and others mapped from the
    // system's error. Any file open before is closed first; after a failure none is open.
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    void Unset();

    // B_OK while a file is open, B_NO_INIT before the first SetTo and after Unset, otherwise the
    // error of the last SetTo.
    status_t InitCheck() const { return fStatus; }
    bool IsReadable() const;
    bool IsWritable() const;

    // Read and Write use and move the file position; they transfer the whole size unless the end
    // of the file or an error comes first, and retry interrupted calls. On an error after some
    // bytes moved, the count of those bytes is returned; B_NO_INIT when no file is open, and
    // B_PERMISSION_DENIED for a transfer the open mode does not allow.
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(int64 position, void* buffer, size_t size) override;
    ssize_t WriteAt(int64 position, const void* buffer, size_t size) override;
    int64 Seek(int64 position, uint32 mode) override;
    int64 Position() const override;
    status_t SetSize(int64 size) override;
    status_t GetSize(int64* size) const override;

    // Waits until what was written is on the storage device.
    [[nodiscard]] status_t Sync();

private:
    friend class BAtomicFile;
    // Takes ownership of an open descriptor.
    void _Adopt(int fd, uint32 openMode);
    status_t _Check(bool write) const;

    int fFd = -1;
    uint32 fMode = 0;
    status_t fStatus = B_NO_INIT;
};
