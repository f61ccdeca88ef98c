// BEntry: a named place in the file system (file, folder or symbolic link), which may or may not
// exist. The entry is held by its absolute path (see entry_ref); the questions it answers
// (Exists, IsFile, ...) ask the file system at the time they are called.
#pragma once

#include "kit/storage/entry_ref.h"
#include "kit/support/support_defs.h"

class BPath;

class BEntry {
public:
    BEntry() = default;
    // As SetTo; check InitCheck().
    explicit BEntry(const char* path, bool traverse = false);
    explicit BEntry(const entry_ref* ref, bool traverse = false);

    // Names the entry at `path` (relative paths are taken from the working folder). With
    // `traverse`, a symbolic link is followed, link after link, to the entry it finally names,
    // which need not exist. B_BAD_VALUE for a null or empty path, B_LINK_LIMIT for a loop of links,
    // another error when a link cannot be read; the entry is uninitialised after a failure.
    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset() { fRef = entry_ref(); }

    // B_OK, or B_NO_INIT for an uninitialised entry.
    status_t InitCheck() const { return fRef.IsEmpty() ? B_NO_INIT : B_OK; }

    // Whether something exists at the entry's path (a dangling link exists).
    bool Exists() const;
    // Whether the entry itself is a regular file, a folder or a symbolic link; a link is neither a
    // file nor a folder, whatever it points to.
    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

    // B_NO_INIT when uninitialised; B_BAD_VALUE for a null out-parameter.
    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;
    // The folder holding this entry (`parent` may be this entry); B_ENTRY_NOT_FOUND for the root.
    status_t GetParent(BEntry* parent) const;
    // Copies the entry's name into `buffer` of at least B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;

    // Deletes the entry: a file or link with unlink, a folder (which must be empty) with rmdir.
    [[nodiscard]] status_t Remove();

    bool operator==(const BEntry& other) const { return fRef == other.fRef; }
    bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
    entry_ref fRef;
};
