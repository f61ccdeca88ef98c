// Which native display a program opens: the rule Display::Get applies to the displays that the
// program's start registered (native/native_displays.h) and to the environment. Pure: the
// environment comes in as a function, so a table test covers it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Display;

// A native display a program was built with.
struct NativeDisplayEntry {
    // What <PROGRAM>_DISPLAY says to force this display ("x11").
    const char* name = nullptr;
    // The environment variable whose presence (set and not empty) names this display ("DISPLAY").
    const char* variable = nullptr;
    // Opens it; null, with one line in `whyNot`, when it cannot be opened.
    std::unique_ptr<Display> (*open)(std::string* whyNot) = nullptr;
};

struct NativeDisplayChoice {
    // Null when nothing can be opened; `whyNot` then says why in one line.
    const NativeDisplayEntry* entry = nullptr;
    std::string whyNot;
};

// `entries` in the order registered, the most specific first. `forceVariable` names the
// program's variable that forces a display (SPYGLINT_DISPLAY), `getenv` reads the environment.
//   - the force variable set and not empty: the entry of that name, or none when the program has
//     no such display;
//   - otherwise the first entry whose variable is set and not empty;
//   - otherwise the last entry, the most general one, which says itself why it cannot open;
//   - no entries at all: none.
NativeDisplayChoice choose_native_display(const std::vector<NativeDisplayEntry>& entries,
                                          const std::string& forceVariable,
                                          const std::function<const char*(const char*)>& getenv);

}  // namespace kit
