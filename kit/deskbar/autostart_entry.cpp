#include "kit/deskbar/autostart_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kit/storage/atomic_file.h"
#include "kit/storage/errno_status.h"
#include "kit/storage/find_directory.h"
#include "kit/storage/path.h"

namespace kit {

namespace {

// The '=' is part of the key, so a prefix match cannot take a longer key that merely begins the
// same way.
constexpr const char* kMarkerKey = "X-Kit-Tray-Item=";
// Larger files are none of ours.
constexpr std::streamsize kMaxEntrySize = 64 * 1024;

// The cast keeps bytes from 0x80 up, which are negative where char is signed, from counting as
// control characters; UTF-8 text alone therefore forces no quotes.
bool is_reserved(char c) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    return kReserved.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20 ||
           c == 0x7f;
}

// FNV-1a: a short, stable tag that tells apart names that read alike once made file-safe.
uint32 name_hash(std::string_view text) {
    // The result becomes part of file names on disk, so changing either constant would leave
    // entries already written under names no longer looked up. The multiplication wraps modulo
    // 2^32.
    uint32 hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string entry_path(const std::string& folder, std::string_view name) {
    return folder + "/" + autostart_file_name(name);
}

// The item named by the marker key of the entry at `path`; false when it has none.
bool read_marker(const std::string& path, std::string* item) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    // One byte more than the limit is asked for, so an oversized file shows itself: 65536 bytes
    // read is accepted, 65537 is refused.
    std::string text(size_t(kMaxEntrySize) + 1, '\0');
    file.read(text.data(), kMaxEntrySize + 1);
    if (file.gcount() > kMaxEntrySize) return false;
    text.resize(size_t(file.gcount()));
    std::istringstream lines(text);
    std::string line;
    bool inMainGroup = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each group header switches the flag on or off, so a marker inside another group, such as
        // an action's, does not count. The first marker in the main group decides.
        if (!line.empty() && line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
        } else if (inMainGroup && line.rfind(kMarkerKey, 0) == 0) {
            *item = desktop_entry_unescape(std::string_view(line).substr(std::strlen(kMarkerKey)));
            return true;
        }
    }
    return false;
}

}  // namespace

std::string desktop_entry_escape(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (size_t i = 0; i < value.size(); i++) {
        const char c = value[i];
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            // A leading space would be taken for the blank after '='.
            case ' ':
                // Only the first character needs this: " a b" becomes "\sa b".
                escaped += i == 0 ? "\\s" : " ";
                break;
            default:
                escaped += c;
                break;
        }
    }
    return escaped;
}

std::string desktop_entry_unescape(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); i++) {
        // A backslash at the very end has nothing to escape and is kept as a plain character.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                text += '\\';
                text += next;
                break;
        }
    }
    return text;
}

// An empty argument is quoted too, since without the quotes it would vanish from the line and
// shift the arguments after it.
std::string desktop_exec_argument(std::string_view argument) {
    bool quote = argument.empty();
    for (char c : argument) quote = quote || is_reserved(c);
    std::string text;
    if (quote) text += '"';
    for (char c : argument) {
        // '%' is not a reserved character here, so it is doubled with or without quotes: 100%
        // becomes 100%% and stays unquoted.
        if (c == '%') {
            text += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) text += '\\';
        text += c;
    }
    if (quote) text += '"';
    return text;
}

// Quoting comes first and the string escapes go over the whole line last, the reverse of how a
// reader undoes them. The argument a$b is first "a\$b" in quotes, then "a\\$b" in the file.
std::string desktop_exec_value(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty()) line += ' ';
        line += desktop_exec_argument(argument);
    }
    return desktop_entry_escape(line);
}

// Decodes each sequence to its code point so that the value can be checked as well as the byte
// pattern. The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9, which is accepted.
bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32 code;
        if (lead < 0x80) {
            i++;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            length = 2;
            code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused without reading past it.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; k++) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = code << 6 | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past the last code point.
        static constexpr uint32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length, so its first two places are only filler. C0 80
        // decodes to 0, below the 0x80 that a two-byte form must reach, and is refused.
        if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// '/' is among the characters replaced, so the result is always a single name inside the folder.
// "mail" gives mail.desktop, while "my mail" gives my_mail, a hash tag and the suffix, and so
// stays apart from an item really called "my_mail".
std::string autostart_file_name(std::string_view name) {
    std::string file(name);
    for (char& c : file) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) c = '_';
    }
    // A leading dot would make the file hidden. The replacement also makes the name differ from
    // the original, which brings in the tag below.
    if (!file.empty() && file[0] == '.') file[0] = '_';
    if (file.empty() || file != name) {
        char tag[16];
        std::snprintf(tag, sizeof(tag), "-%08x", unsigned(name_hash(name)));
        file += tag;
    }
    return file + ".desktop";
}

std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& argv) {
    const std::string escapedName = desktop_entry_escape(name);
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + escapedName + "\n";
    text += "Comment=Puts " + escapedName + " into the system tray\n";
    // A session skips an entry whose TryExec file is gone: once the program is uninstalled, the
    // entry it left behind starts nothing at the next login.
    if (!argv.empty()) text += "TryExec=" + desktop_entry_escape(argv.front()) + "\n";
    text += "Exec=" + desktop_exec_value(argv) + "\n";
    text += "Terminal=false\n";
    text += "NoDisplay=true\n";
    text += kMarkerKey + escapedName + "\n";
    return text;
}

// The folder's path is handed out even when the folder does not exist, unless `create` is set;
// `folder` is left untouched on failure.
status_t autostart_folder(std::string* folder, bool create) {
    if (!folder) return B_BAD_VALUE;
    BPath config;
    if (status_t status = find_directory(B_USER_CONFIG_DIRECTORY, &config, create); status != B_OK)
        return status;
    std::string path = std::string(config.Path()) + "/autostart";
    // A folder that is already there is the usual case, so EEXIST is no error.
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return status_from_errno(errno);
    *folder = std::move(path);
    return B_OK;
}

status_t write_autostart_entry(std::string_view name, const std::vector<std::string>& argv) {
    // All input is checked before anything is created, so a refused call leaves no new folder
    // behind.
    if (name.empty() || argv.empty() || !is_valid_utf8(name)) return B_BAD_VALUE;
    for (const std::string& argument : argv) {
        if (!is_valid_utf8(argument)) return B_BAD_VALUE;
    }
    std::string folder;
    if (status_t status = autostart_folder(&folder, true); status != B_OK) return status;
    const std::string path = entry_path(folder, name);
    // A file of that name that is not this item's entry is the user's: it is not replaced.
    std::string item;
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link also counts as an existing file; no
    // marker can be read through it, and it is kept.
    if (::lstat(path.c_str(), &info) == 0 && (!read_marker(path, &item) || item != name))
        return B_FILE_EXISTS;
    const std::string text = autostart_entry_text(name, argv);
    BAtomicFile file;
    if (status_t status = file.SetTo(path.c_str()); status != B_OK) return status;
    const ssize_t written = file.File().Write(text.data(), text.size());
    // A short write counts as a failure as well: Commit is reached only once the whole text has
    // been written. A negative result is itself the error code and is passed on.
    if (written < 0 || size_t(written) != text.size()) {
        file.Abandon();
        return written < 0 ? status_t(written) : B_IO_ERROR;
    }
    return file.Commit();
}

// The marker check comes first, so a file under the same name that belongs to someone else is
// reported as B_ENTRY_NOT_FOUND and not unlinked. An empty name ends the same way.
status_t remove_autostart_entry(std::string_view name) {
    if (!has_autostart_entry(name)) return B_ENTRY_NOT_FOUND;
    std::string folder;
    if (status_t status = autostart_folder(&folder, false); status != B_OK) return status;
    if (::unlink(entry_path(folder, name).c_str()) != 0) return status_from_errno(errno);
    return B_OK;
}

bool has_autostart_entry(std::string_view name) {
    std::string folder;
    if (name.empty() || autostart_folder(&folder, false) != B_OK) return false;
    std::string item;
    // The file name alone proves nothing, so the unescaped marker must equal the whole name, case
    // included.
    return read_marker(entry_path(folder, name), &item) && item == name;
}

}  // namespace kit
