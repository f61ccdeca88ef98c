/*
 * Turns a tray item's command line into a TrayItemCommand and back. Both directions use the same
 * words, so what the launcher or a detaching host process writes, the process it starts can read.
 * The reader is strict: the words after the mode may come in any order, but an unknown one rejects
 * the whole line.
 */
#include "kit/deskbar/tray_item_command.h"

#include <cstdlib>
#include <cstring>

namespace kit {

namespace {

constexpr const char* kArchiveMode = "archive";
constexpr const char* kPersistentMode = "persistent";
constexpr const char* kSignatureKey = "signature=";
constexpr const char* kChannelKey = "channel=";
constexpr const char* kDetachWord = "detach";

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool parse_tray_item_command(int argc, const char* const* argv, TrayItemCommand* command) {
    if (argc < 3 || !argv || !argv[1] || !argv[2] || std::strcmp(argv[1], kTrayItemOption) != 0)
        return false;
    TrayItemCommand parsed;
    if (std::strcmp(argv[2], kPersistentMode) == 0)
        parsed.persistent = true;
    else if (std::strcmp(argv[2], kArchiveMode) != 0)
        return false;
    for (int i = 3; i < argc; i++) {
        const char* word = argv[i];
        if (!word) return false;
        if (starts_with(word, kSignatureKey)) {
            parsed.signature = word + std::strlen(kSignatureKey);
        } else if (starts_with(word, kChannelKey)) {
            char* end = nullptr;
            const long fd = std::strtol(word + std::strlen(kChannelKey), &end, 10);
            // An empty number gives 0 and is refused by the range, as are the standard streams 0
            // to 2; "7x" is refused because `end` stops at the x.
            if (!end || *end || fd < 3 || fd > 1024) return false;
            parsed.channel = int(fd);
        } else if (std::strcmp(word, kDetachWord) == 0) {
            parsed.detach = true;
        } else {
            return false;
        }
    }
    // A one-shot item has nothing to be rebuilt from without its channel.
    if ((!parsed.persistent || parsed.detach) && parsed.channel < 0) return false;
    // Written only on success, so a refused line leaves the caller's command untouched; a null
    // `command` just tests the line.
    if (command) *command = parsed;
    return true;
}

std::vector<std::string> tray_item_arguments(const std::string& program,
                                             const TrayItemCommand& command) {
    std::vector<std::string> args = {program, kTrayItemOption,
                                     command.persistent ? kPersistentMode : kArchiveMode};
    // Fields at their defaults are left out, and the parser starts from those same defaults.
    if (!command.signature.empty()) args.push_back(kSignatureKey + command.signature);
    if (command.channel >= 0) args.push_back(kChannelKey + std::to_string(command.channel));
    if (command.detach) args.push_back(kDetachWord);
    return args;
}

}  // namespace kit
