// entry_ref: a reference to an entry (file, folder or link) in the file system by its absolute
// path. Unlike a device/inode pair, the reference names the entry, so it stays valid while the
// entry does not exist yet and follows no renames. It is a plain value: copyable, comparable.
#pragma once

#include <string>

#include "kit/support/support_defs.h"

struct entry_ref {
    // An empty reference: path() is null and it names nothing.
    entry_ref() = default;

    // A reference to `path`. A relative path is taken from the current working folder; the text
    // is normalised lexically ("." and ".." resolved, duplicate slashes removed; links are left as
    // they are). A null or empty `path` gives an empty reference.
    explicit entry_ref(const char* path);

    // Replaces the last component (the entry's name) and keeps the folder. An empty reference
    // becomes a reference to `name` in the current working folder. B_BAD_VALUE for a null or empty
    // name, "." or "..", or one holding '/' (the reference is left unchanged).
    [[nodiscard]] status_t set_name(const char* name);

    // The absolute path text, or null for an empty reference.
    const char* path() const { return fPath.empty() ? nullptr : fPath.c_str(); }

    // The last component ("" for the root), or null for an empty reference.
    const char* name() const;

    bool IsEmpty() const { return fPath.empty(); }

    bool operator==(const entry_ref& other) const { return fPath == other.fPath; }
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

private:
    std::string fPath;
};
