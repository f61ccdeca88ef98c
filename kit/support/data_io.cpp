/*
 * Builds streams in layers: the exact-size loops work on any BDataIO, and BPositionIO makes Read
 * and Write from Position, ReadAt or WriteAt, and Seek. The two memory streams supply those
 * primitives, one over a vector that grows, the other over the caller's memory with a fixed limit.
 * Byte counts and errors share one return value, where a negative number is a status.
 */
#include "kit/support/data_io.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

status_t BDataIO::ReadExactly(void* buffer, size_t size) {
    auto* out = static_cast<uint8*>(buffer);
    while (size > 0) {
        // Read may deliver less than asked: if 4 of 10 bytes arrive, out moves by 4 and the next
        // call asks for 6.
        ssize_t got = Read(out, size);
        if (got < 0) return status_t(got);
        if (got == 0) return B_BAD_DATA;
        out += got;
        size -= size_t(got);
    }
    return B_OK;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size) {
    auto* in = static_cast<const uint8*>(buffer);
    while (size > 0) {
        ssize_t put = Write(in, size);
        if (put < 0) return status_t(put);
        // A write that makes no progress would repeat forever, so zero counts as an error.
        if (put == 0) return B_IO_ERROR;
        in += put;
        size -= size_t(put);
    }
    return B_OK;
}

ssize_t BPositionIO::Read(void* buffer, size_t size) {
    int64 at = Position();
    ssize_t got = ReadAt(at, buffer, size);
    // The position moves by the bytes actually read, not by the size asked for.
    if (got > 0) Seek(at + got, SEEK_SET);
    return got;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size) {
    int64 at = Position();
    ssize_t put = WriteAt(at, buffer, size);
    if (put > 0) Seek(at + put, SEEK_SET);
    return put;
}

status_t BPositionIO::GetSize(int64* size) const {
    if (!size) return B_BAD_VALUE;
    auto* self = const_cast<BPositionIO*>(this);
    int64 here = Position();
    int64 end = self->Seek(0, SEEK_END);
    // The end is found by moving the shared position, so it is put back even when that seek
    // failed.
    self->Seek(here, SEEK_SET);
    if (end < 0) return status_t(end);
    *size = end;
    return B_OK;
}

namespace {

int64 seek_in(int64 current, int64 length, int64 position, uint32 mode) {
    // Valid bases are not negative, so -1 can mark an unknown mode.
    int64 base = mode == SEEK_SET ? 0 : mode == SEEK_CUR ? current : mode == SEEK_END ? length : -1;
    if (base < 0) return B_BAD_VALUE;
    int64 to = base + position;
    // Positions past the end are allowed: length 10 with SEEK_END and 5 gives 15.
    return to < 0 ? int64(B_BAD_VALUE) : to;
}

}  // namespace

ssize_t BMallocIO::ReadAt(int64 position, void* buffer, size_t size) {
    if (position < 0 || !buffer) return B_BAD_VALUE;
    if (uint64(position) >= fData.size()) return 0;
    // The test above keeps position below the size, so this cannot wrap: at 8 of 10 bytes, a
    // request for 5 copies 2.
    size_t n = std::min(size, fData.size() - size_t(position));
    memcpy(buffer, fData.data() + position, n);
    return ssize_t(n);
}

ssize_t BMallocIO::WriteAt(int64 position, const void* buffer, size_t size) {
    if (position < 0 || (!buffer && size)) return B_BAD_VALUE;
    if (size == 0) return 0;
    // A gap is filled with zeros: 4 bytes written at 6 into 3 bytes of data make 10, with bytes 3
    // to 5 zero. Growing may move the storage, which ends earlier pointers from Buffer().
    if (fData.size() < size_t(position) + size) fData.resize(size_t(position) + size);
    memcpy(fData.data() + position, buffer, size);
    return ssize_t(size);
}

int64 BMallocIO::Seek(int64 position, uint32 mode) {
    int64 to = seek_in(fPosition, int64(fData.size()), position, mode);
    if (to >= 0) fPosition = to;
    return to;
}

status_t BMallocIO::SetSize(int64 size) {
    if (size < 0) return B_BAD_VALUE;
    fData.resize(size_t(size));
    return B_OK;
}

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fData(static_cast<uint8*>(data)), fLength(length), fLimit(length), fReadOnly(false) {}

// The const is cast away only to share fData; fReadOnly makes WriteAt and SetSize refuse.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData(static_cast<uint8*>(const_cast<void*>(data))),
      fLength(length),
      fLimit(length),
      fReadOnly(true) {}

ssize_t BMemoryIO::ReadAt(int64 position, void* buffer, size_t size) {
    if (position < 0 || !buffer) return B_BAD_VALUE;
    if (uint64(position) >= fLength) return 0;
    size_t n = std::min(size, fLength - size_t(position));
    memcpy(buffer, fData + position, n);
    return ssize_t(n);
}

ssize_t BMemoryIO::WriteAt(int64 position, const void* buffer, size_t size) {
    if (fReadOnly) return B_NOT_ALLOWED;
    if (position < 0 || (!buffer && size)) return B_BAD_VALUE;
    if (uint64(position) >= fLimit) return size ? ssize_t(B_DEVICE_FULL) : 0;
    size_t n = std::min(size, fLimit - size_t(position));
    memcpy(fData + position, buffer, n);
    // Writing only ever extends the data: with fLimit 8 and fLength 2, 5 bytes at 6 store 2 and
    // raise fLength to 8.
    fLength = std::max(fLength, size_t(position) + n);
    return ssize_t(n);
}

int64 BMemoryIO::Seek(int64 position, uint32 mode) {
    int64 to = seek_in(fPosition, int64(fLength), position, mode);
    if (to >= 0) fPosition = to;
    return to;
}

status_t BMemoryIO::SetSize(int64 size) {
    if (fReadOnly) return B_NOT_ALLOWED;
    if (size < 0 || uint64(size) > fLimit) return B_BAD_VALUE;
    // Growing up to fLimit shows whatever bytes the caller's memory already holds; nothing is
    // cleared.
    fLength = size_t(size);
    return B_OK;
}
