// BAppFileInfo: reads the identity that a program file carries (see app_identity.h): its
// signature, file type, supported document types, version and icons.
//
// SetTo reads the notes once; the getters answer from that copy, so the file may change or go
// away afterwards. Program files are ELF files, 32- or 64-bit, little-endian; anything else, and
// any ELF structure that points outside the file, is refused without reading past the file.
#pragma once

#include <vector>

#include "kit/storage/app_identity.h"
#include "kit/storage/storage_defs.h"
#include "kit/support/support_defs.h"

class BFile;
class BMallocIO;
class BMessage;

// A program's version, as KIT_APP_VERSION states it.
struct version_info {
    uint32 major;
    uint32 middle;
    uint32 minor;
    uint32 variety;  // B_APPV_DEVELOPMENT ... B_APPV_FINAL
    uint32 internal;
    char short_info[64];
    char long_info[256];
};

enum version_kind : uint32 {
    B_APP_VERSION = B_APP_VERSION_KIND,
    B_SYSTEM_VERSION = B_SYSTEM_VERSION_KIND,
};

// Icon sides in pixels.
enum icon_size : int32 {
    B_MINI_ICON = 16,
    B_LARGE_ICON = 32,
};

class BAppFileInfo {
public:
    BAppFileInfo() = default;
    // As SetTo; check InitCheck().
    explicit BAppFileInfo(BFile* file);

    // Reads the identity of the program in `file` (open for reading). B_BAD_VALUE for null,
    // the file's own status when it is not open, B_BAD_TYPE when it is not an ELF program file,
    // B_BAD_DATA for a broken one; a program without identity notes is fine (every getter then
    // answers B_NAME_NOT_FOUND). The object is uninitialised after a failure.
    status_t SetTo(BFile* file);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // Into `signature`, at least B_MIME_TYPE_LENGTH bytes. B_NO_INIT when uninitialised,
    // B_BAD_VALUE for null, B_NAME_NOT_FOUND without the note, B_BAD_DATA when the note holds no
    // nul-terminated text that fits.
    status_t GetSignature(char* signature) const;
    // The file type, as GetSignature.
    status_t GetType(char* type) const;
    // Adds each supported type as a "types" string to `types` (nothing for an empty list).
    // B_NAME_NOT_FOUND when the program declares no list at all.
    status_t GetSupportedTypes(BMessage* types) const;
    // The version of that kind; texts longer than the struct's fields are cut (and still
    // nul-terminated).
    status_t GetVersionInfo(version_info* info, version_kind kind) const;
    // The PNG file of the icon `side` pixels across, written to `png` from its start.
    status_t GetIcon(BMallocIO* png, int32 side) const;

private:
    struct Note {
        uint32 type;
        std::vector<uint8> desc;
    };

    const Note* _Find(uint32 type) const;
    status_t _GetText(uint32 type, char* out) const;

    status_t fStatus = B_NO_INIT;
    std::vector<Note> fNotes;
};
