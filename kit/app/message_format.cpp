// BMessage's byte form: flattening, and the strict reader that takes nothing it did not write.
// The layout is described in docs/message-format.md; keep the two in step.
//
// Reading never trusts a length: every count is checked against the bytes that remain before
// anything is allocated for it, nested messages are checked to the same rules (and a depth limit)
// as the outer one, and a message is only changed once its whole input has been accepted.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "kit/app/message.h"
#include "kit/support/data_io.h"

namespace {

constexpr uint8 kMagic[4] = {'k', 'm', 's', 'g'};
constexpr uint16 kVersion = 1;
constexpr size_t kHeaderSize = 16;       // magic, version, flags, body size, checksum
constexpr size_t kBodyPrefixSize = 8;    // what, field count
constexpr size_t kFieldPrefixSize = 10;  // type, item count, flags, name length
// The least a field can take: its prefix, a one-byte name, and one empty item of a field whose
// items vary (a four-byte length). Bounds the field count by the bytes that remain.
constexpr size_t kSmallestField = kFieldPrefixSize + 1 + 4;
constexpr uint8 kFieldFixedSize = 0x01;
constexpr size_t kMaxBodySize = BMessage::kMaxFlattenedSize - kHeaderSize;

// CRC-32 (the IEEE polynomial, as zlib and PNG use it), eight bytes a step.
struct CrcTables {
    uint32 t[8][256];
};

constexpr CrcTables make_crc_tables() {
    CrcTables tables{};
    for (uint32 i = 0; i < 256; i++) {
        uint32 c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables.t[0][i] = c;
    }
    for (uint32 i = 0; i < 256; i++) {
        for (int s = 1; s < 8; s++)
            tables.t[s][i] = (tables.t[s - 1][i] >> 8) ^ tables.t[0][tables.t[s - 1][i] & 0xff];
    }
    return tables;
}

constexpr CrcTables kCrc = make_crc_tables();

uint32 load32(const uint8* p) {
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

uint16 load16(const uint8* p) { return uint16(p[0] | p[1] << 8); }

uint32 crc32(const uint8* p, size_t size) {
    const auto& t = kCrc.t;
    uint32 crc = 0xFFFFFFFFu;
    for (; size >= 8; p += 8, size -= 8) {
        uint32 lo = load32(p) ^ crc;
        uint32 hi = load32(p + 4);
        crc = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
              t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
    }
    for (; size > 0; p++, size--) crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

uint8* store32(uint8* p, uint32 v) {
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    p[2] = uint8(v >> 16);
    p[3] = uint8(v >> 24);
    return p + 4;
}

uint8* store16(uint8* p, uint16 v) {
    p[0] = uint8(v);
    p[1] = uint8(v >> 8);
    return p + 2;
}

uint8* store(uint8* p, const void* data, size_t size) {
    if (size > 0) memcpy(p, data, size);
    return p + size;
}

// Reads forward through bytes whose end it knows; every read fails rather than pass the end.
class Reader {
public:
    Reader(const uint8* data, size_t size) : fAt(data), fEnd(data + size) {}
    size_t Left() const { return size_t(fEnd - fAt); }
    bool U8(uint8* v) {
        if (Left() < 1) return false;
        *v = *fAt++;
        return true;
    }
    bool U32(uint32* v) {
        if (Left() < 4) return false;
        *v = load32(fAt);
        fAt += 4;
        return true;
    }
    bool Bytes(size_t size, const uint8** data) {
        if (Left() < size) return false;
        *data = fAt;
        fAt += size;
        return true;
    }

private:
    const uint8* fAt;
    const uint8* fEnd;
};

struct Header {
    uint32 bodySize;
    uint32 checksum;
};

// Checks the fixed header; B_BAD_DATA for a foreign one.
status_t read_header(const uint8* data, Header* header) {
    if (memcmp(data, kMagic, sizeof(kMagic)) != 0) return B_BAD_DATA;
    if (load16(data + 4) != kVersion || load16(data + 6) != 0) return B_BAD_DATA;
    header->bodySize = load32(data + 8);
    header->checksum = load32(data + 12);
    if (header->bodySize < kBodyPrefixSize || header->bodySize > kMaxBodySize) return B_BAD_DATA;
    return B_OK;
}

}  // namespace

// --- Item rules

size_t BMessage::_BuiltInItemSize(type_code type) {
    switch (type) {
        case B_BOOL_TYPE:
        case B_INT8_TYPE:
        case B_UINT8_TYPE:
            return 1;
        case B_INT16_TYPE:
        case B_UINT16_TYPE:
            return 2;
        case B_INT32_TYPE:
        case B_UINT32_TYPE:
        case B_FLOAT_TYPE:
        case B_RGB_COLOR_TYPE:
            return 4;
        case B_INT64_TYPE:
        case B_UINT64_TYPE:
        case B_DOUBLE_TYPE:
        case B_POINT_TYPE:
        case B_POINTER_TYPE:
            return 8;
        case B_RECT_TYPE:
            return 16;
        case B_MESSENGER_TYPE:
            return 16;
        default:
            return 0;
    }
}

static_assert(sizeof(BRect) == 16 && sizeof(BPoint) == 8 && sizeof(rgb_color) == 4);

status_t BMessage::_CheckItem(type_code type, bool fixedSize, const uint8* data, size_t size,
                              int32 depthLeft, uint8* depth) {
    if (size_t builtIn = _BuiltInItemSize(type); builtIn != 0)
        return fixedSize && size == builtIn ? B_OK : B_BAD_DATA;
    switch (type) {
        case B_STRING_TYPE:
            return !fixedSize && size > 0 && data[size - 1] == '\0' ? B_OK : B_BAD_DATA;
        case B_MESSAGE_TYPE: {
            if (fixedSize || depthLeft < 1) return B_BAD_DATA;
            uint32 what;
            uint8 inner = 0;
            status_t status = _ReadMessage(data, size, depthLeft - 1, &what, nullptr, &inner);
            if (status == B_OK) *depth = uint8(inner + 1);
            return status;
        }
        default:
            return B_OK;
    }
}

// --- Reading

status_t BMessage::_ReadMessage(const uint8* data, size_t size, int32 depthLeft, uint32* what,
                                std::vector<Field>* fields, uint8* depth) {
    Header header;
    if (data == nullptr || size < kHeaderSize) return B_BAD_DATA;
    status_t status = read_header(data, &header);
    if (status != B_OK) return status;
    if (size - kHeaderSize != header.bodySize) return B_BAD_DATA;
    const uint8* body = data + kHeaderSize;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // The fuzzer's own build of this file skips the comparison, or it would never get past it.
    if (crc32(body, header.bodySize) != header.checksum) return B_BAD_DATA;
#endif
    return _ReadBody(body, header.bodySize, depthLeft, what, fields, depth);
}

status_t BMessage::_ReadBody(const uint8* body, size_t size, int32 depthLeft, uint32* what,
                             std::vector<Field>* fields, uint8* depth) {
    Reader in(body, size);
    uint32 command;
    uint32 fieldCount;
    if (!in.U32(&command) || !in.U32(&fieldCount)) return B_BAD_DATA;
    if (fieldCount > kMaxFields || fieldCount > in.Left() / kSmallestField) return B_BAD_DATA;

    std::vector<std::string_view> names;
    names.reserve(fieldCount);
    if (fields) fields->reserve(fieldCount);
    uint8 deepest = 0;
    for (uint32 f = 0; f < fieldCount; f++) {
        uint32 type;
        uint32 count;
        uint8 flags;
        uint8 nameLength;
        const uint8* name;
        if (!in.U32(&type) || !in.U32(&count) || !in.U8(&flags) || !in.U8(&nameLength) ||
            !in.Bytes(nameLength, &name))
            return B_BAD_DATA;
        // In memory names are C strings: an empty one or one with a nul inside cannot be found.
        if (count == 0 || (flags & ~kFieldFixedSize) != 0 || nameLength == 0 ||
            memchr(name, '\0', nameLength) != nullptr)
            return B_BAD_DATA;
        bool fixedSize = (flags & kFieldFixedSize) != 0;
        Field* field = nullptr;
        if (fields) {
            field = &fields->emplace_back();
            field->name.assign(reinterpret_cast<const char*>(name), nameLength);
            field->type = type;
        }

        if (fixedSize) {
            uint32 itemSize;
            const uint8* items;
            if (!in.U32(&itemSize) || itemSize == 0 || uint64(count) * itemSize > in.Left() ||
                !in.Bytes(size_t(count) * itemSize, &items))
                return B_BAD_DATA;
            // The rules for fixed-size items depend only on their size, so the first stands for
            // all.
            uint8 ignored = 0;
            if (_CheckItem(type, true, items, itemSize, depthLeft, &ignored) != B_OK)
                return B_BAD_DATA;
            if (field) {
                field->itemSize = itemSize;
                field->data.assign(items, items + size_t(count) * itemSize);
            }
        } else {
            if (uint64(count) * 4 > in.Left()) return B_BAD_DATA;
            if (field) field->ends.reserve(count);
            for (uint32 i = 0; i < count; i++) {
                uint32 itemSize;
                const uint8* item;
                uint8 itemDepth = 0;
                if (!in.U32(&itemSize) || !in.Bytes(itemSize, &item) ||
                    _CheckItem(type, false, item, itemSize, depthLeft, &itemDepth) != B_OK)
                    return B_BAD_DATA;
                deepest = std::max(deepest, itemDepth);
                if (field) {
                    field->depth = std::max(field->depth, itemDepth);
                    field->data.insert(field->data.end(), item, item + itemSize);
                    field->ends.push_back(uint32(field->data.size()));
                }
            }
        }
        names.emplace_back(reinterpret_cast<const char*>(name), nameLength);
    }
    if (in.Left() != 0) return B_BAD_DATA;
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return B_BAD_DATA;
    *what = command;
    *depth = deepest;
    return B_OK;
}

status_t BMessage::_UnflattenChecked(const uint8* data, size_t size) {
    uint32 command;
    uint8 depth;
    std::vector<Field> fields;
    status_t status = _ReadMessage(data, size, kMaxNesting, &command, &fields, &depth);
    if (status != B_OK) return status;
    what = command;
    fFields = std::move(fields);
    return B_OK;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size) {
    status_t status = buffer == nullptr || size < 0
                          ? B_BAD_VALUE
                          : _UnflattenChecked(reinterpret_cast<const uint8*>(buffer), size_t(size));
    if (status != B_OK) fFields.clear();
    return status;
}

status_t BMessage::Unflatten(const char* buffer) {
    Header header;
    status_t status = buffer == nullptr
                          ? B_BAD_VALUE
                          : read_header(reinterpret_cast<const uint8*>(buffer), &header);
    if (status != B_OK) {
        fFields.clear();
        return status;
    }
    return Unflatten(buffer, ssize_t(kHeaderSize + header.bodySize));
}

status_t BMessage::Unflatten(BDataIO* stream) {
    if (stream == nullptr) {
        fFields.clear();
        return B_BAD_VALUE;
    }
    // Grows the buffer as the bytes arrive, so a header that announces more than the stream
    // holds costs no more memory than the stream's real length.
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8> bytes(kHeaderSize);
    Header header;
    status_t status = stream->ReadExactly(bytes.data(), kHeaderSize);
    if (status == B_OK) status = read_header(bytes.data(), &header);
    while (status == B_OK && bytes.size() < kHeaderSize + header.bodySize) {
        size_t have = bytes.size();
        size_t step = std::min(kChunk, kHeaderSize + header.bodySize - have);
        bytes.resize(have + step);
        status = stream->ReadExactly(bytes.data() + have, step);
    }
    if (status == B_OK) status = _UnflattenChecked(bytes.data(), bytes.size());
    if (status != B_OK) fFields.clear();
    return status;
}

// --- Writing

size_t BMessage::_FlattenedSize() const {
    size_t size = kHeaderSize + kBodyPrefixSize;
    for (const Field& field : fFields) {
        size += kFieldPrefixSize + field.name.size() + field.data.size();
        size += field.IsFixedSize() ? 4 : 4 * field.ends.size();
    }
    return size;
}

ssize_t BMessage::FlattenedSize() const { return ssize_t(_FlattenedSize()); }

void BMessage::_WriteFlattened(uint8* out, size_t size) const {
    uint8* p = store(out, kMagic, sizeof(kMagic));
    p = store16(p, kVersion);
    p = store16(p, 0);
    p = store32(p, uint32(size - kHeaderSize));
    uint8* checksum = p;
    p += 4;
    p = store32(p, what);
    p = store32(p, uint32(fFields.size()));
    for (const Field& field : fFields) {
        p = store32(p, field.type);
        p = store32(p, uint32(field.Count()));
        *p++ = field.IsFixedSize() ? kFieldFixedSize : 0;
        *p++ = uint8(field.name.size());
        p = store(p, field.name.data(), field.name.size());
        if (field.IsFixedSize()) {
            p = store32(p, field.itemSize);
            p = store(p, field.data.data(), field.data.size());
        } else {
            uint32 start = 0;
            for (uint32 end : field.ends) {
                p = store32(p, end - start);
                p = store(p, field.data.data() + start, end - start);
                start = end;
            }
        }
    }
    store32(checksum, crc32(out + kHeaderSize, size - kHeaderSize));
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
    size_t needed = _FlattenedSize();
    if (buffer == nullptr || needed > kMaxFlattenedSize) return B_BAD_VALUE;
    if (size < 0 || size_t(size) < needed) return B_BUFFER_OVERFLOW;
    _WriteFlattened(reinterpret_cast<uint8*>(buffer), needed);
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
    size_t needed = _FlattenedSize();
    if (stream == nullptr || needed > kMaxFlattenedSize) return B_BAD_VALUE;
    // Small messages (settings, events) are built on the stack.
    std::array<uint8, 1024> local;
    std::vector<uint8> heap;
    uint8* out = local.data();
    if (needed > local.size()) {
        heap.resize(needed);
        out = heap.data();
    }
    _WriteFlattened(out, needed);
    status_t status = stream->WriteExactly(out, needed);
    if (status == B_OK && size != nullptr) *size = ssize_t(needed);
    return status;
}
