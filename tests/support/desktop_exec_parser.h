// A small Desktop Entry reader, written apart from the code under test, that takes an autostart
// entry's Exec line apart as a launcher does: the string escapes first, then the field codes
// (only "%%" is expected), then the quoting rules. It refuses what a careful writer never writes:
// reserved characters outside quotes, unknown escapes inside them, field codes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// A string value with its escapes undone (\s \n \t \r \\); other backslashes stay, for the
// Exec line's quoting rules.
inline std::string desktop_string_value(const std::string& value) {
    std::string text;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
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

inline bool parse_desktop_exec(const std::string& value, std::vector<std::string>* argv) {
    const std::string text = desktop_string_value(value);
    const std::string reserved = "\t\n\"'\\><~|&;$*?#()`";
    argv->clear();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            i++;
            continue;
        }
        std::string argument;
        const bool quoted = text[i] == '"';
        if (quoted) i++;
        for (;; i++) {
            if (i == text.size()) {
                if (quoted) return false;  // unterminated
                break;
            }
            const char c = text[i];
            if (c == '%') {
                if (i + 1 == text.size() || text[i + 1] != '%') return false;
                argument += '%';
                i++;
            } else if (quoted && c == '"') {
                i++;
                if (i < text.size() && text[i] != ' ') return false;
                break;
            } else if (quoted && c == '\\') {
                if (i + 1 == text.size()) return false;
                const char escaped = text[++i];
                if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\')
                    return false;
                argument += escaped;
            } else if (quoted && (c == '`' || c == '$')) {
                return false;  // must be escaped inside quotes
            } else if (!quoted && c == ' ') {
                break;
            } else if (!quoted && reserved.find(c) != std::string::npos) {
                return false;
            } else {
                argument += c;
            }
        }
        argv->push_back(argument);
    }
    return !argv->empty();
}

// The raw value of `key` in the [Desktop Entry] group of the file at `path`; empty when absent.
inline std::string desktop_entry_value(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    std::string line;
    bool main = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] == '[')
            main = line == "[Desktop Entry]";
        else if (main && line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

}  // namespace testing_support
