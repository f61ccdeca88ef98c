#include "kit/support/program_variable.h"

#include <cctype>

namespace kit {

std::string program_variable(const char* programName, const char* suffix) {
    std::string variable;
    for (const char* c = programName ? programName : ""; *c; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        variable += std::isalnum(byte) ? char(std::toupper(byte)) : '_';
    }
    return variable + (suffix ? suffix : "");
}

}  // namespace kit
