// The identity a program file carries: its signature, file type, supported document types,
// version and icons, as ELF notes in the section ".note.kit.identity" of the executable itself,
// where BAppFileInfo reads them back (and `readelf -n` shows them).
//
// A program states its identity once, at namespace scope in the source file that holds main (a
// file the linker always keeps):
//
//   KIT_APP_SIGNATURE("application/x-vnd.example.tool");
//   KIT_APP_FILE_TYPE("application/x-vnd.Be-elfexecutable");
//   KIT_APP_SUPPORTED_TYPE("text/plain");        // one note a type, or
//   KIT_APP_NO_SUPPORTED_TYPES();                // for a program that opens no documents
//   KIT_APP_VERSION(B_APP_VERSION_KIND, 1, 2, 0, B_APPV_FINAL, 0, "short text", "long text");
//   KIT_APP_ICON(16, "/absolute/path/to/icon-16.png");
//
// Arguments are literals: numbers in decimal and texts without quotes or backslashes (they go
// into the assembler's input as they are). The icon's PNG file is embedded at compile time, so it
// must exist when main's file is compiled.
//
// Byte form of each note (little-endian 32-bit words, each part padded to 4 bytes): name size 7,
// description size, type (below), the owner name "KitApp" with its nul byte, the description:
//   1 signature        the text with its nul byte
//   2 file type        the text with its nul byte
//   3 supported type   one type, the text with its nul byte; an empty note declares the list
//                      without adding to it
//   4 version          kind, major, middle, minor, variety, internal (words), then the short and
//                      the long text, each with its nul byte
//   5 icon             the side in pixels (word), then a PNG file
#pragma once

#define KIT_IDENTITY_SECTION ".note.kit.identity"
#define KIT_IDENTITY_OWNER "KitApp"

#define KIT_IDENTITY_SIGNATURE 1
#define KIT_IDENTITY_FILE_TYPE 2
#define KIT_IDENTITY_SUPPORTED_TYPE 3
#define KIT_IDENTITY_VERSION 4
#define KIT_IDENTITY_ICON 5

// Version kinds and varieties, as version_info (app_file_info.h) reports them. Plain numbers,
// since the assembler reads them too.
#define B_APP_VERSION_KIND 0
#define B_SYSTEM_VERSION_KIND 1
#define B_APPV_DEVELOPMENT 0
#define B_APPV_ALPHA 1
#define B_APPV_BETA 2
#define B_APPV_GAMMA 3
#define B_APPV_GOLDEN_MASTER 4
#define B_APPV_FINAL 5

#define KIT_IDENTITY_TEXT_(x) #x
#define KIT_IDENTITY_TEXT(x) KIT_IDENTITY_TEXT_(x)

// One note: `type` a number, `desc` assembler lines that emit the description.
#define KIT_IDENTITY_NOTE_(type, desc) \
    __asm__(".pushsection " KIT_IDENTITY_SECTION ",\"a\",@note\n"          \
            ".balign 4\n"                                                  \
            ".long 2f - 1f\n"                                              \
            ".long 4f - 3f\n"                                              \
            ".long " KIT_IDENTITY_TEXT(type) "\n"                          \
            "1: .asciz \"" KIT_IDENTITY_OWNER "\"\n"                       \
            "2: .balign 4\n"                                               \
            "3:\n" desc                                                    \
            "4: .balign 4\n"                                               \
            ".popsection\n")

#define KIT_APP_SIGNATURE(text) KIT_IDENTITY_NOTE_(KIT_IDENTITY_SIGNATURE, ".asciz \"" text "\"\n")
#define KIT_APP_FILE_TYPE(text) KIT_IDENTITY_NOTE_(KIT_IDENTITY_FILE_TYPE, ".asciz \"" text "\"\n")
#define KIT_APP_SUPPORTED_TYPE(text) \
    KIT_IDENTITY_NOTE_(KIT_IDENTITY_SUPPORTED_TYPE, ".asciz \"" text "\"\n")
#define KIT_APP_NO_SUPPORTED_TYPES() KIT_IDENTITY_NOTE_(KIT_IDENTITY_SUPPORTED_TYPE, "")
#define KIT_APP_VERSION(kind, major, middle, minor, variety, internal, shortInfo, longInfo) \
    KIT_IDENTITY_NOTE_(KIT_IDENTITY_VERSION,                                           \
                       ".long " KIT_IDENTITY_TEXT(kind) ", " KIT_IDENTITY_TEXT(major) ", " \
                       KIT_IDENTITY_TEXT(middle) ", " KIT_IDENTITY_TEXT(minor) ", "         \
                       KIT_IDENTITY_TEXT(variety) ", " KIT_IDENTITY_TEXT(internal) "\n"     \
                       ".asciz \"" shortInfo "\"\n"                                        \
                       ".asciz \"" longInfo "\"\n")
#define KIT_APP_ICON(side, pngPath)       \
    KIT_IDENTITY_NOTE_(KIT_IDENTITY_ICON, \
                       ".long " KIT_IDENTITY_TEXT(side) "\n.incbin \"" pngPath "\"\n")
