// The environment variables that belong to one program rather than to the kit: named from the
// program file, so that two programs built on the kit never read each other's.
#pragma once

#include <string>

namespace kit {

// `programName` upper-cased, every character but a letter or digit turned into '_', then
// `suffix`: ("spyglint", "_TRAY") gives SPYGLINT_TRAY, ("my-tool", "_DISPLAY") MY_TOOL_DISPLAY.
std::string program_variable(const char* programName, const char* suffix);

}  // namespace kit
