#include "kit/storage/path.h"

#include <cstring>

#include "kit/storage/entry.h"
#include "kit/storage/entry_ref.h"
#include "kit/storage/path_text.h"
#include "kit/storage/storage_defs.h"
#include "kit/support/type_constants.h"

BPath::BPath(const char* path, const char* leaf, bool normalize) {
    (void)SetTo(path, leaf, normalize);
}

BPath::BPath(const entry_ref* ref) { (void)SetTo(ref); }

BPath::BPath(const BEntry* entry) { (void)SetTo(entry); }

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize) {
    fPath.clear();
    if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/'))
        return B_BAD_VALUE;
    std::string text = path;
    if (leaf != nullptr && leaf[0] != '\0') {
        while (text.size() > 1 && text.back() == '/') text.pop_back();
        text = kit::storage_path::join(text, leaf);
    }
    if (text.front() != '/') {
        text = kit::storage_path::absolute_path(text);
        if (text.empty()) return B_NO_INIT;
    } else if (normalize) {
        text = kit::storage_path::normalize(text);
    } else {
        while (text.size() > 1 && text.back() == '/') text.pop_back();
    }
    fPath = std::move(text);
    return B_OK;
}

status_t BPath::SetTo(const entry_ref* ref) {
    fPath.clear();
    if (ref == nullptr) return B_BAD_VALUE;
    if (ref->path() == nullptr) return B_NO_INIT;
    fPath = ref->path();
    return B_OK;
}

status_t BPath::SetTo(const BEntry* entry) {
    fPath.clear();
    if (entry == nullptr) return B_BAD_VALUE;
    return entry->GetPath(this);
}

status_t BPath::Append(const char* path, bool normalize) {
    if (fPath.empty()) return B_NO_INIT;
    if (path == nullptr || path[0] == '/') return B_BAD_VALUE;
    // SetTo clears fPath before reading its arguments, so it needs a separate copy of the folder.
    const std::string folder = fPath;
    return SetTo(folder.c_str(), path, normalize);
}

const char* BPath::Leaf() const {
    if (fPath.empty()) return nullptr;
    return fPath.c_str() + (fPath.size() - kit::storage_path::leaf(fPath).size());
}

status_t BPath::GetParent(BPath* parent) const {
    if (parent == nullptr) return B_BAD_VALUE;
    if (fPath.empty()) return B_NO_INIT;
    std::string folder = kit::storage_path::parent(kit::storage_path::normalize(fPath));
    if (folder.empty()) return B_ENTRY_NOT_FOUND;
    parent->fPath = std::move(folder);
    return B_OK;
}

bool BPath::operator==(const char* path) const {
    return path == nullptr ? fPath.empty() : fPath == path;
}

type_code BPath::TypeCode() const { return B_REF_TYPE; }

status_t BPath::Flatten(void* buffer, ssize_t size) const {
    if (buffer == nullptr || size < FlattenedSize()) return B_BAD_VALUE;
    std::memcpy(buffer, fPath.c_str(), fPath.size() + 1);
    return B_OK;
}

status_t BPath::Unflatten(type_code code, const void* buffer, ssize_t size) {
    if (!AllowsTypeCode(code)) return B_BAD_TYPE;
    // A size below 1 must be refused here, or the subtraction below would wrap around.
    if (buffer == nullptr || size < 1 || size > B_PATH_NAME_LENGTH) return B_BAD_DATA;
    const auto* text = static_cast<const char*>(buffer);
    const size_t length = size_t(size) - 1;
    if (text[length] != '\0' || std::memchr(text, '\0', length) != nullptr) return B_BAD_DATA;
    if (length > 0 && text[0] != '/') return B_BAD_DATA;
    fPath.assign(text, length);
    return B_OK;
}
