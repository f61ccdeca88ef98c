// BAtomicFile: replaces a file's contents as one step. The new contents go into a temporary file
// beside the target; Commit flushes it to disk and renames it over the target, so a reader, a crash
// or a full disk sees either the whole old file or the whole new one, never a truncated mix.
//
// Where the target is a symbolic link, the file it finally points to is replaced and the link
// stays. The new file has mode 0600. Until Commit succeeds the target is untouched; a replacement
// that is not committed (or fails to commit) removes its temporary file.
//
// A process killed while replacing cannot remove its temporary file, so every SetTo first removes
// the ones of the same target whose writers are gone. A writer holds an exclusive lock (flock) on
// its temporary file from before the file is named until the name is gone, in this process or any
// other, so a file whose lock can be taken is certainly abandoned, and one whose writer still runs
// is never touched. (Only on a file system with neither unnamed files nor hard links is a
// temporary file left unlocked, under a name that no sweep touches.)
#pragma once

#include <string>

#include "kit/storage/file.h"
#include "kit/support/support_defs.h"

class BAtomicFile {
public:
    BAtomicFile() = default;
    BAtomicFile(const BAtomicFile&) = delete;
    BAtomicFile& operator=(const BAtomicFile&) = delete;
    // Abandons an uncommitted replacement.
    ~BAtomicFile();

    // Starts replacing the file at `path` (which need not exist yet; its folder must). Errors:
    // B_BAD_VALUE for a null or empty path, B_LINK_LIMIT for a loop of links, B_PERMISSION_DENIED
    // for an existing file this process may not write, and the error of creating the temporary
    // file (B_ENTRY_NOT_FOUND for a missing folder, B_PERMISSION_DENIED...).
    [[nodiscard]] status_t SetTo(const char* path);
    status_t InitCheck() const { return fStatus; }

    // The temporary file, open for reading and writing, to fill with the new contents; valid from a
    // successful SetTo until Commit or Abandon.
    BFile& File() { return fFile; }

    // Syncs the temporary file and renames it over the target. On failure the target is left as it
    // was and the temporary file is removed. Either way the replacement is over afterwards.
    // Without a successful SetTo there is nothing to commit and InitCheck() is returned.
    [[nodiscard]] status_t Commit();
    // Removes the temporary file; the target stays as it was.
    void Abandon();

    // The file that is replaced (the end of any links), or null before a successful SetTo.
    const char* TargetPath() const { return fTarget.empty() ? nullptr : fTarget.c_str(); }

private:
    BFile fFile;
    std::string fTarget;
    std::string fTemporary;
    status_t fStatus = B_NO_INIT;
};
