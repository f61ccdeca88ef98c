// BPath: the text of an absolute path, with the few operations the kit's users need (append a
// component, take the leaf or the parent) and a flattened form for messages and files.
//
// Paths are handled as text. Normalising is lexical: "." and ".." are resolved and duplicate
// slashes removed without looking at the file system, so symbolic links are never followed (a
// ".." after a link goes back to the link's folder). A relative path given to SetTo is taken from
// the current working folder and always normalised. Without normalising, an absolute path keeps its
// text except for trailing slashes, and a leaf is appended as folder + "/" + leaf.
//
// Flattened form (type code B_REF_TYPE, the form an entry reference takes in a message): the path
// text in UTF-8 followed by one nul byte. An uninitialised path flattens to the single nul byte and
// unflattens back to uninitialised.
#pragma once

#include <string>

#include "kit/support/flattenable.h"
#include "kit/support/support_defs.h"

struct entry_ref;
class BEntry;

class BPath : public BFlattenable {
public:
    // An uninitialised path.
    BPath() = default;
    // As SetTo; check InitCheck().
    explicit BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
    explicit BPath(const entry_ref* ref);
    explicit BPath(const BEntry* entry);
    BPath(const BPath&) = default;
    BPath& operator=(const BPath&) = default;
    ~BPath() override = default;

    // Sets the path to `path` with `leaf` appended when given. B_BAD_VALUE for a null or empty
    // path, or a leaf that is absolute; B_NO_INIT when a relative path cannot be made absolute. The
    // path is uninitialised after any failure.
    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    // The path of the referenced entry; B_BAD_VALUE for null, B_NO_INIT for an empty reference.
    status_t SetTo(const entry_ref* ref);
    // The path of the entry; B_BAD_VALUE for null, the entry's InitCheck() when it has none.
    status_t SetTo(const BEntry* entry);

    // Appends a relative path of one or more components. B_NO_INIT on an uninitialised path and
    // B_BAD_VALUE for a null or absolute `path`, both leaving the path unchanged; an empty `path`
    // changes nothing (normalising still happens when asked).
    status_t Append(const char* path, bool normalize = false);

    void Unset() { fPath.clear(); }

    // B_OK, or B_NO_INIT for an uninitialised path.
    status_t InitCheck() const { return fPath.empty() ? B_NO_INIT : B_OK; }

    // The path text, or null when uninitialised. Valid until the path next changes.
    const char* Path() const { return fPath.empty() ? nullptr : fPath.c_str(); }
    // The last component ("" for the root), or null when uninitialised.
    const char* Leaf() const;

    // The folder that holds this path's entry, taken from the lexically normalised text; `parent`
    // may be this path itself. B_BAD_VALUE for null, B_NO_INIT when uninitialised,
    // B_ENTRY_NOT_FOUND for the root; on any error `parent` is left unchanged.
    status_t GetParent(BPath* parent) const;

    // Equal texts; uninitialised paths are equal to each other and to a null text.
    bool operator==(const BPath& other) const { return fPath == other.fPath; }
    bool operator!=(const BPath& other) const { return !(*this == other); }
    bool operator==(const char* path) const;
    bool operator!=(const char* path) const { return !(*this == path); }

    // BFlattenable
    bool IsFixedSize() const override { return false; }
    type_code TypeCode() const override;
    ssize_t FlattenedSize() const override { return ssize_t(fPath.size() + 1); }
    // B_BAD_VALUE for a null buffer or one smaller than FlattenedSize().
    status_t Flatten(void* buffer, ssize_t size) const override;
    // B_BAD_TYPE for a foreign code; B_BAD_DATA unless the bytes are one nul-terminated text that
    // is empty or an absolute path without nul bytes inside; the path is unchanged on error.
    status_t Unflatten(type_code code, const void* buffer, ssize_t size) override;

private:
    std::string fPath;
};
