// Byte streams: BDataIO (read/write), BPositionIO (seekable), and two in-memory streams.
#pragma once

#include <vector>

#include "kit/support/support_defs.h"

class BDataIO {
public:
    virtual ~BDataIO() = default;
    // Bytes read (0 at the end) or a negative status.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    // Bytes written or a negative status.
    virtual ssize_t Write(const void* buffer, size_t size) = 0;

    // Reads or writes exactly `size` bytes: B_OK, or an error (B_BAD_DATA at a premature end).
    status_t ReadExactly(void* buffer, size_t size);
    status_t WriteExactly(const void* buffer, size_t size);
};

class BPositionIO : public BDataIO {
public:
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    virtual ssize_t ReadAt(int64 position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(int64 position, const void* buffer, size_t size) = 0;
    // `mode` is SEEK_SET, SEEK_CUR or SEEK_END from <cstdio>; the new position or an error.
    virtual int64 Seek(int64 position, uint32 mode) = 0;
    virtual int64 Position() const = 0;
    virtual status_t SetSize(int64 size) = 0;
    virtual status_t GetSize(int64* size) const;
};

// A growable buffer in memory.
class BMallocIO : public BPositionIO {
public:
    ssize_t ReadAt(int64 position, void* buffer, size_t size) override;
    ssize_t WriteAt(int64 position, const void* buffer, size_t size) override;
    int64 Seek(int64 position, uint32 mode) override;
    int64 Position() const override { return fPosition; }
    status_t SetSize(int64 size) override;

    const void* Buffer() const { return fData.data(); }
    size_t BufferLength() const { return fData.size(); }

private:
    std::vector<uint8> fData;
    int64 fPosition = 0;
};

// A fixed buffer owned by the caller; read-only when made from a const pointer.
class BMemoryIO : public BPositionIO {
public:
    BMemoryIO(void* data, size_t length);
    BMemoryIO(const void* data, size_t length);
    ssize_t ReadAt(int64 position, void* buffer, size_t size) override;
    ssize_t WriteAt(int64 position, const void* buffer, size_t size) override;
    int64 Seek(int64 position, uint32 mode) override;
    int64 Position() const override { return fPosition; }
    status_t SetSize(int64 size) override;

private:
    uint8* fData;
    size_t fLength;
    size_t fLimit;
    bool fReadOnly;
    int64 fPosition = 0;
};
