/*
 * Reads the identity notes out of an ELF program file and answers queries from a copy kept in
 * memory. SetTo checks the ELF identification, loads the section headers and then the section that
 * holds their names, and walks the notes of each note section named KIT_IDENTITY_SECTION. Notes
 * with the kit's owner name end up in fNotes, which the getters search by type and decode. The
 * getters need a successful SetTo first and answer B_NO_INIT otherwise.
 */
#include "kit/app/app_file_info.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "kit/app/message.h"
#include "kit/storage/file.h"
#include "kit/storage/storage_defs.h"
#include "kit/support/data_io.h"

namespace {

// More than any identity needs; a larger section is taken for a broken file.
constexpr uint64 kMaxSectionSize = 16 * 1024 * 1024;

// The section headers in one form whatever the file's class.
struct Section {
    // An offset into the section that holds the names, not text itself.
    uint32 name;
    uint32 type;
    uint64 offset;
    uint64 size;
};

// Header and SectionHeader must belong to the same ELF class. A file without a section table gives
// B_OK, with `sections` left empty and `namesIndex` unset.
template <typename Header, typename SectionHeader>
status_t read_sections(BFile* file, int64 fileSize, std::vector<Section>* sections,
                       uint32* namesIndex) {
    Header header;
    if (file->ReadAt(0, &header, sizeof(header)) != ssize_t(sizeof(header))) return B_BAD_DATA;
    if (header.e_shoff == 0 || header.e_shnum == 0) return B_OK;  // no section table
    if (header.e_shentsize != sizeof(SectionHeader)) return B_BAD_DATA;
    const uint64 tableEnd = uint64(header.e_shoff) + uint64(header.e_shnum) * sizeof(SectionHeader);
    // The offset is tested on its own because the sum can wrap: an e_shoff of 2^64 - 64 with one
    // 64-byte header gives a tableEnd of 0, which would pass the second test alone. The check also
    // bounds the allocation below by the file's size.
    if (header.e_shoff > uint64(fileSize) || tableEnd > uint64(fileSize)) return B_BAD_DATA;
    std::vector<SectionHeader> table(header.e_shnum);
    const ssize_t bytes = ssize_t(table.size() * sizeof(SectionHeader));
    if (file->ReadAt(int64(header.e_shoff), table.data(), size_t(bytes)) != bytes)
        return B_BAD_DATA;
    for (const SectionHeader& entry : table)
        sections->push_back(
            {entry.sh_name, entry.sh_type, uint64(entry.sh_offset), uint64(entry.sh_size)});
    *namesIndex = header.e_shstrndx;
    return B_OK;
}

status_t read_section_data(BFile* file, int64 fileSize, const Section& section,
                           std::vector<uint8>* data) {
    // Such a section occupies no bytes in the file, so there is nothing to read.
    if (section.type == SHT_NOBITS) return B_BAD_DATA;
    // The order matters: once the offset is known to lie within the file, the subtraction cannot
    // wrap. With a 1000-byte file and offset 900, a size of 100 passes and 101 is refused.
    if (section.size > kMaxSectionSize || section.offset > uint64(fileSize) ||
        section.size > uint64(fileSize) - section.offset)
        return B_BAD_DATA;
    data->resize(size_t(section.size));
    const ssize_t bytes = ssize_t(data->size());
    if (bytes > 0 && file->ReadAt(int64(section.offset), data->data(), size_t(bytes)) != bytes)
        return B_BAD_DATA;
    return B_OK;
}

// The caller must make sure that four bytes exist at `offset`. Copying avoids any demand on
// alignment.
uint32 word_at(const std::vector<uint8>& bytes, size_t offset) {
    uint32 value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;  // little-endian files only, read on a little-endian machine
}

// Rounds up to a multiple of four, as note fields are laid out: 5 becomes 8, and 8 stays 8.
size_t padded(size_t size) { return (size + 3) & ~size_t(3); }

// The text at `offset` in `bytes` up to its nul byte; false when there is none.
bool text_at(const std::vector<uint8>& bytes, size_t offset, std::string_view* text) {
    if (offset >= bytes.size()) return false;
    const auto* start = bytes.data() + offset;
    const void* nul = std::memchr(start, 0, bytes.size() - offset);
    if (!nul) return false;
    *text = std::string_view(reinterpret_cast<const char*>(start),
                             size_t(static_cast<const uint8*>(nul) - start));
    return true;
}

}  // namespace

BAppFileInfo::BAppFileInfo(BFile* file) { (void)SetTo(file); }

void BAppFileInfo::Unset() {
    fNotes.clear();
    fStatus = B_NO_INIT;
}

status_t BAppFileInfo::SetTo(BFile* file) {
    Unset();
    if (!file) return fStatus = B_BAD_VALUE;
    if (file->InitCheck() != B_OK) return fStatus = file->InitCheck();
    int64 size = 0;
    if (status_t status = file->GetSize(&size); status != B_OK) return fStatus = status;

    unsigned char ident[EI_NIDENT];
    if (file->ReadAt(0, ident, sizeof(ident)) != ssize_t(sizeof(ident)) ||
        std::memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB)
        return fStatus = B_BAD_TYPE;

    std::vector<Section> sections;
    uint32 namesIndex = 0;
    // Stays in place when the class is neither 32- nor 64-bit.
    status_t status = B_BAD_TYPE;
    if (ident[EI_CLASS] == ELFCLASS64)
        status = read_sections<Elf64_Ehdr, Elf64_Shdr>(file, size, &sections, &namesIndex);
    else if (ident[EI_CLASS] == ELFCLASS32)
        status = read_sections<Elf32_Ehdr, Elf32_Shdr>(file, size, &sections, &namesIndex);
    if (status != B_OK) return fStatus = status;
    // Must come before the index check, which would turn a file without sections into B_BAD_DATA
    // (0 >= 0).
    if (sections.empty()) return fStatus = B_OK;
    if (namesIndex >= sections.size()) return fStatus = B_BAD_DATA;

    std::vector<uint8> names;
    if (read_section_data(file, size, sections[namesIndex], &names) != B_OK)
        return fStatus = B_BAD_DATA;

    // Collected apart from fNotes, so a failure halfway leaves the object without notes.
    std::vector<Note> notes;
    for (const Section& section : sections) {
        std::string_view name;
        if (section.type != SHT_NOTE || !text_at(names, section.name, &name) ||
            name != KIT_IDENTITY_SECTION)
            continue;
        std::vector<uint8> data;
        if (read_section_data(file, size, section, &data) != B_OK) return fStatus = B_BAD_DATA;
        // Notes one after another: name size, description size, type, name, description.
        static constexpr std::string_view owner(KIT_IDENTITY_OWNER, sizeof(KIT_IDENTITY_OWNER));
        size_t at = 0;
        // The three leading words take 12 bytes. The checks below keep `at` within the data, so
        // the subtraction cannot wrap; a tail shorter than 12 bytes is ignored.
        while (data.size() - at >= 12) {
            const uint32 nameSize = word_at(data, at);
            const uint32 descSize = word_at(data, at + 4);
            const uint32 type = word_at(data, at + 8);
            const size_t nameAt = at + 12;
            // Sizes are checked with their padding, even for the last note. For a note at 0 with
            // nameSize 5 and descSize 6, the name is at 12, the description at 20 and the next
            // note at 28.
            if (padded(nameSize) > data.size() - nameAt) return fStatus = B_BAD_DATA;
            const size_t descAt = nameAt + padded(nameSize);
            if (padded(descSize) > data.size() - descAt) return fStatus = B_BAD_DATA;
            if (std::string_view(reinterpret_cast<const char*>(data.data() + nameAt), nameSize) ==
                owner)
                notes.push_back(
                    {type, std::vector<uint8>(data.begin() + ptrdiff_t(descAt),
                                              data.begin() + ptrdiff_t(descAt + descSize))});
            at = descAt + padded(descSize);
        }
    }
    fNotes = std::move(notes);
    return fStatus = B_OK;
}

// Returns the first match in file order; the pointer holds only until fNotes changes.
const BAppFileInfo::Note* BAppFileInfo::_Find(uint32 type) const {
    for (const Note& note : fNotes)
        if (note.type == type) return &note;
    return nullptr;
}

status_t BAppFileInfo::_GetText(uint32 type, char* out) const {
    if (fStatus != B_OK) return B_NO_INIT;
    if (!out) return B_BAD_VALUE;
    const Note* note = _Find(type);
    if (!note) return B_NAME_NOT_FOUND;
    std::string_view text;
    // The length excludes the nul byte, so it must stay below the limit to leave room for it.
    if (!text_at(note->desc, 0, &text) || text.size() >= size_t(B_MIME_TYPE_LENGTH))
        return B_BAD_DATA;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return B_OK;
}

status_t BAppFileInfo::GetSignature(char* signature) const {
    return _GetText(KIT_IDENTITY_SIGNATURE, signature);
}

status_t BAppFileInfo::GetType(char* type) const { return _GetText(KIT_IDENTITY_FILE_TYPE, type); }

status_t BAppFileInfo::GetSupportedTypes(BMessage* types) const {
    if (fStatus != B_OK) return B_NO_INIT;
    if (!types) return B_BAD_VALUE;
    // A note with an empty description declares an empty list, which gives B_OK with nothing
    // added, unlike having no such note.
    if (!_Find(KIT_IDENTITY_SUPPORTED_TYPE)) return B_NAME_NOT_FOUND;
    for (const Note& note : fNotes) {
        if (note.type != KIT_IDENTITY_SUPPORTED_TYPE || note.desc.empty()) continue;
        std::string_view text;
        // Strings added before a broken note stay in `types`.
        if (!text_at(note.desc, 0, &text)) return B_BAD_DATA;
        if (status_t status = types->AddString("types", std::string(text).c_str()); status != B_OK)
            return status;
    }
    return B_OK;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const {
    if (fStatus != B_OK) return B_NO_INIT;
    if (!info) return B_BAD_VALUE;
    for (const Note& note : fNotes) {
        if (note.type != KIT_IDENTITY_VERSION || note.desc.size() < 24 ||
            word_at(note.desc, 0) != kind)
            continue;
        std::string_view shortInfo, longInfo;
        // The long text starts right after the short one's nul byte: with "1.0" at 24, it starts
        // at 28.
        if (!text_at(note.desc, 24, &shortInfo) ||
            !text_at(note.desc, 24 + shortInfo.size() + 1, &longInfo))
            return B_BAD_DATA;
        *info = {};
        info->major = word_at(note.desc, 4);
        info->middle = word_at(note.desc, 8);
        info->minor = word_at(note.desc, 12);
        info->variety = word_at(note.desc, 16);
        info->internal = word_at(note.desc, 20);
        // Copying one byte less than each field holds keeps the last zero from the clearing above
        // as terminator.
        shortInfo.copy(info->short_info, sizeof(info->short_info) - 1);
        longInfo.copy(info->long_info, sizeof(info->long_info) - 1);
        return B_OK;
    }
    return B_NAME_NOT_FOUND;
}

status_t BAppFileInfo::GetIcon(BMallocIO* png, int32 side) const {
    if (fStatus != B_OK) return B_NO_INIT;
    // Refusing negative sides here keeps them from matching a large stored value after the cast to
    // uint32.
    if (!png || side <= 0) return B_BAD_VALUE;
    for (const Note& note : fNotes) {
        if (note.type != KIT_IDENTITY_ICON || note.desc.size() < 4 ||
            word_at(note.desc, 0) != uint32(side))
            continue;
        const size_t length = note.desc.size() - 4;
        // Sizing first drops any longer content that `png` held before.
        if (status_t status = png->SetSize(int64(length)); status != B_OK) return status;
        if (png->WriteAt(0, note.desc.data() + 4, length) != ssize_t(length)) return B_NO_MEMORY;
        return B_OK;
    }
    return B_NAME_NOT_FOUND;
}
