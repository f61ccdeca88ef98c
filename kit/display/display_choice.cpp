#include "kit/display/display_choice.h"

#include <cstring>

namespace kit {

namespace {

bool is_set(const char* value) { return value && *value; }

std::string names_of(const std::vector<NativeDisplayEntry>& entries) {
    std::string names;
    for (const NativeDisplayEntry& entry : entries)
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

}  // namespace

NativeDisplayChoice choose_native_display(const std::vector<NativeDisplayEntry>& entries,
                                          const std::string& forceVariable,
                                          const std::function<const char*(const char*)>& getenv) {
    NativeDisplayChoice choice;
    if (entries.empty()) {
        choice.whyNot = "no display is available (this program was built without one)";
        return choice;
    }
    if (const char* forced = getenv(forceVariable.c_str()); is_set(forced)) {
        for (const NativeDisplayEntry& entry : entries) {
            if (std::strcmp(entry.name, forced) == 0) {
                choice.entry = &entry;
                return choice;
            }
        }
        choice.whyNot = forceVariable + "=" + forced +
                        " names no display of this program (it has: " + names_of(entries) + ")";
        return choice;
    }
    for (const NativeDisplayEntry& entry : entries) {
        if (is_set(getenv(entry.variable))) {
            choice.entry = &entry;
            return choice;
        }
    }
    choice.entry = &entries.back();
    return choice;
}

}  // namespace kit
