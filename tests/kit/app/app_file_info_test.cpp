// BAppFileInfo: the identity notes that this test program states about itself with the
// KIT_APP_* macros, read back from its own file, and small hand-built ELF files whose
// structures point where they should not.
#include <elf.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/app/app_file_info.h"
#include "kit/app/message.h"
#include "kit/storage/file.h"
#include "kit/support/data_io.h"
#include "tests/support/file_system.h"

KIT_APP_SIGNATURE("application/x-vnd.kit-storage-test");
KIT_APP_FILE_TYPE("application/x-vnd.Be-elfexecutable");
// The order of these two matters: the test below expects "text/plain" at index 0 and "image/png"
// at index 1.
KIT_APP_SUPPORTED_TYPE("text/plain");
KIT_APP_SUPPORTED_TYPE("image/png");
KIT_APP_VERSION(B_APP_VERSION_KIND, 1, 2, 3, B_APPV_BETA, 7, "short text", "the long text");

namespace {

using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

TEST(AppFileInfoTest, ReadsWhatTheMacrosWroteIntoThisProgram) {
    // On Linux this link leads to the running executable, so the notes are read from the file on
    // disk and not from memory.
    BFile self("/proc/self/exe", B_READ_ONLY);
    BAppFileInfo info(&self);
    ASSERT_EQ(info.InitCheck(), B_OK);

    char text[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetSignature(text), B_OK);
    EXPECT_STREQ(text, "application/x-vnd.kit-storage-test");
    ASSERT_EQ(info.GetType(text), B_OK);
    EXPECT_STREQ(text, "application/x-vnd.Be-elfexecutable");

    BMessage types;
    ASSERT_EQ(info.GetSupportedTypes(&types), B_OK);
    const char* type = nullptr;
    ASSERT_EQ(types.FindString("types", 0, &type), B_OK);
    EXPECT_STREQ(type, "text/plain");
    ASSERT_EQ(types.FindString("types", 1, &type), B_OK);
    EXPECT_STREQ(type, "image/png");
    // No third type: the list holds exactly what the two macros stated.
    EXPECT_NE(types.FindString("types", 2, &type), B_OK);

    version_info version;
    ASSERT_EQ(info.GetVersionInfo(&version, B_APP_VERSION), B_OK);
    EXPECT_EQ(version.major, 1u);
    EXPECT_EQ(version.middle, 2u);
    EXPECT_EQ(version.minor, 3u);
    EXPECT_EQ(version.variety, uint32(B_APPV_BETA));
    EXPECT_EQ(version.internal, 7u);
    EXPECT_STREQ(version.short_info, "short text");
    EXPECT_STREQ(version.long_info, "the long text");
    // Only the application's version was stated above, so asking for the system's finds nothing; a
    // missing icon gives the same answer.
    EXPECT_EQ(info.GetVersionInfo(&version, B_SYSTEM_VERSION), B_NAME_NOT_FOUND);

    BMallocIO icon;
    EXPECT_EQ(info.GetIcon(&icon, B_MINI_ICON), B_NAME_NOT_FOUND);
}

// --- Hand-built files: an ELF header, the section names, one section of notes, the section table.

std::vector<uint8> note(uint32 type, const std::string& desc, const std::string& owner = "KitApp") {
    std::vector<uint8> bytes;
    auto word = [&](uint32 value) {
        const auto* p = reinterpret_cast<const uint8*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
    };
    // Padding goes by the length of the whole note so far. That is enough because the three
    // leading words take 12 bytes, so each part starts on a multiple of 4.
    auto padded = [&](const std::string& part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
        while (bytes.size() % 4) bytes.push_back(0);
    };
    // An ELF note starts with the owner's size, the description's size and the type. The sizes
    // leave out the padding: "KitApp" counts 7 with its NUL but takes 8 bytes, so the description
    // starts at byte 20.
    word(uint32(owner.size() + 1));
    word(uint32(desc.size()));
    word(type);
    // The owner's NUL is added here, the description's is not: a caller who wants one must put it
    // into desc, which lets a case leave it out.
    padded(owner + '\0');
    padded(desc);
    return bytes;
}

// The defaults give a well-formed file. Each field falsifies one number in the headers while the
// bytes that follow stay the same.
struct Tweaks {
    uint16 namesIndex = 1;
    uint64 notesSizeExtra = 0;    // the note section claims more bytes than it has
    uint64 tableOffsetExtra = 0;  // the section table is said to start further on
};

std::vector<uint8> elf_file(const std::vector<uint8>& notes, const Tweaks& tweaks = {}) {
    // The explicit length is needed because the text has NULs inside; it also takes in the
    // literal's own closing NUL. The first name starts at offset 1, after the empty name, and the
    // second at 1 + 9 + 1 = 11, which are the sh_name values used below.
    const std::string names =
        std::string("\0.shstrtab\0" KIT_IDENTITY_SECTION "\0", 12 + sizeof(KIT_IDENTITY_SECTION));
    // Room for the header is kept now and filled at the end, since the section table's offset is
    // known only once everything before it is in place.
    std::vector<uint8> bytes(sizeof(Elf64_Ehdr));
    const size_t namesAt = bytes.size();
    bytes.insert(bytes.end(), names.begin(), names.end());
    while (bytes.size() % 4) bytes.push_back(0);
    const size_t notesAt = bytes.size();
    bytes.insert(bytes.end(), notes.begin(), notes.end());
    while (bytes.size() % 8) bytes.push_back(0);
    const size_t tableAt = bytes.size();

    // Entry 0 stays all zero, as ELF reserves it for the null section; the names are section 1 and
    // the notes section 2.
    Elf64_Shdr table[3] = {};
    table[1].sh_name = 1;
    table[1].sh_type = SHT_STRTAB;
    table[1].sh_offset = namesAt;
    table[1].sh_size = names.size();
    table[2].sh_name = 11;
    table[2].sh_type = SHT_NOTE;
    table[2].sh_offset = notesAt;
    table[2].sh_size = notes.size() + tweaks.notesSizeExtra;
    const auto* raw = reinterpret_cast<const uint8*>(table);
    bytes.insert(bytes.end(), raw, raw + sizeof(table));

    Elf64_Ehdr header = {};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shoff = tableAt + tweaks.tableOffsetExtra;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = tweaks.namesIndex;
    std::memcpy(bytes.data(), &header, sizeof(header));
    return bytes;
}

// Cases whose setTo is an error never get as far as the signature field, so they carry 0 there.
struct FileCase {
    const char* what;
    std::vector<uint8> bytes;
    status_t setTo;
    status_t signature;  // GetSignature's answer after a successful SetTo
};

TEST(AppFileInfoTest, RefusesBrokenFilesWithoutReadingPastThem) {
    // The length 10 keeps the closing NUL as part of the description; built from the bare literal,
    // the string would stop after nine characters.
    const std::vector<uint8> signature =
        note(KIT_IDENTITY_SIGNATURE, std::string("app/x-sig\0", 10));
    // The other owner's note has the same type and text, so the owner's name alone tells them
    // apart, and the reader has to step over the first note to reach the second.
    std::vector<uint8> twoNotes =
        note(KIT_IDENTITY_SIGNATURE, std::string("app/x-sig\0", 10), "Other");
    twoNotes.insert(twoNotes.end(), signature.begin(), signature.end());
    std::vector<uint8> overlong = signature;
    // Byte 4 is the low byte of the description's size, 10 until now. The description starts at
    // byte 20 of a 32-byte note, so with 200 it would end at byte 220.
    overlong[4] = 200;  // the description runs past the section

    const std::vector<uint8> good = elf_file(signature);
    const std::string text = "#!/bin/sh\necho not a program\n";
    // Damage to the file's structure makes SetTo fail, while a bad signature text in a sound file
    // shows only in GetSignature. The header cut to 40 of its 64 bytes still starts like an ELF
    // file and gives B_BAD_DATA; the shell script does not and gives B_BAD_TYPE.
    const FileCase cases[] = {
        {"a good note", good, B_OK, B_OK},
        {"another owner's note first", elf_file(twoNotes), B_OK, B_OK},
        {"only another owner's note", elf_file(note(KIT_IDENTITY_SIGNATURE, "app/x\0", "Other")),
         B_OK, B_NAME_NOT_FOUND},
        {"a signature without its nul byte", elf_file(note(KIT_IDENTITY_SIGNATURE, "app/x-sig")),
         B_OK, B_BAD_DATA},
        {"a signature too long to hand out",
         elf_file(note(KIT_IDENTITY_SIGNATURE, std::string(300, 'a') + '\0')), B_OK, B_BAD_DATA},
        {"a note running past its section", elf_file(overlong), B_BAD_DATA, 0},
        {"a section running past the file", elf_file(signature, {.notesSizeExtra = 4096}),
         B_BAD_DATA, 0},
        {"a section table past the file", elf_file(signature, {.tableOffsetExtra = 1 << 20}),
         B_BAD_DATA, 0},
        {"section names in no section", elf_file(signature, {.namesIndex = 9}), B_BAD_DATA, 0},
        {"a header cut short", std::vector<uint8>(good.begin(), good.begin() + 40), B_BAD_DATA, 0},
        {"not a program", std::vector<uint8>(text.begin(), text.end()), B_BAD_TYPE, 0},
    };

    ScratchFolder folder;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder / "program";
        WriteWholeFile(path, std::string(c.bytes.begin(), c.bytes.end()));
        BFile file(path.c_str(), B_READ_ONLY);
        // A new object for each case, so that no answer can be left over from the file before.
        BAppFileInfo info;
        ASSERT_EQ(info.SetTo(&file), c.setTo);
        char out[B_MIME_TYPE_LENGTH];
        if (c.setTo != B_OK) {
            // After a refused file the object counts as not initialised, so the getter says
            // B_NO_INIT and not that the note is missing.
            EXPECT_EQ(info.GetSignature(out), B_NO_INIT);
            continue;
        }
        ASSERT_EQ(info.GetSignature(out), c.signature);
        if (c.signature == B_OK) {
            EXPECT_STREQ(out, "app/x-sig");
        }
        BMessage types;
        // None of the files has a supported-type note, and a bad signature must not change that
        // answer.
        EXPECT_EQ(info.GetSupportedTypes(&types), B_NAME_NOT_FOUND);
    }
}

}  // namespace
