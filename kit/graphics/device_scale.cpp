// The desktop's scale from its settings' strings.
#include "kit/graphics/device_scale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Turns settings strings into a DeviceScale. FromSettings tries its sources in order, and each
// parser answers 0 for a value that is absent or unusable, which sends control on to the next
// source. The first positive number goes to OfFactor, which does the limiting and rounding.
// Nothing is stored, so the same strings give the same scale.
constexpr double kBaseDpi = 96.0;

// A whole positive number or a decimal one, with nothing after it but blanks; 0 otherwise.
double parse_factor(const char* text) {
    if (!text || !*text) return 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (end == text) return 0;
    while (*end == ' ' || *end == '\t') end++;
    // Trailing text refuses the whole value, so "2x" gives 0, not 2; strtod also accepts "inf" and
    // "nan", hence the finite test.
    if (*end != '\0' || !std::isfinite(value) || value <= 0) return 0;
    return value;
}

}  // namespace

DeviceScale DeviceScale::OfFactor(double factor) {
    DeviceScale scale;
    if (!std::isfinite(factor) || factor <= 0) return scale;
    // Limiting comes before rounding, which keeps the int32 conversion in range: 0.75 becomes 1
    // and 20 becomes 8.
    factor = std::fmin(std::fmax(factor, 1.0), double(kMaxPixels));
    scale.text = float(factor);
    scale.pixels = int32(std::floor(factor + 0.5));
    return scale;
}

double DeviceScale::XftDpi(const char* resources) {
    if (!resources) return 0;
    // One resource a line: "name:\tvalue". Xft.dpi may also be given as *dpi or Xft*dpi; the
    // exact name is what desktops write.
    static const char kName[] = "Xft.dpi";
    for (const char* line = resources; *line;) {
        const char* next = std::strchr(line, '\n');
        size_t length = next ? size_t(next - line) : std::strlen(line);
        if (length > sizeof kName - 1 && std::strncmp(line, kName, sizeof kName - 1) == 0) {
            const char* p = line + sizeof kName - 1;
            while (*p == ' ' || *p == '\t') p++;
            // The colon must follow the name, or a longer name such as "Xft.dpixel" would match.
            if (*p == ':') {
                char value[64] = {};
                // What is left of the line after the colon: "Xft.dpi:\t192" has length 12, less 8,
                // so 4 bytes are copied. At most 63 are, which keeps the zero at the end.
                size_t rest = length - size_t(p + 1 - line);
                std::memcpy(value, p + 1, rest < sizeof value - 1 ? rest : sizeof value - 1);
                const char* v = value;
                while (*v == ' ' || *v == '\t') v++;
                char* end = value + std::strlen(value);
                while (end > v && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
                    *--end = 0;
                return parse_factor(v);
            }
        }
        if (!next) break;
        line = next + 1;
    }
    return 0;
}

DeviceScale DeviceScale::FromSettings(const char* ownVariable, const char* gdkScale,
                                      const char* resources) {
    if (double own = parse_factor(ownVariable); own > 0) return OfFactor(own);
    // A fraction is dropped, so "1.5" gives 1x.
    if (double gdk = parse_factor(gdkScale); gdk > 0) return OfFactor(std::floor(gdk));
    if (double dpi = XftDpi(resources); dpi > 0) return OfFactor(dpi / kBaseDpi);
    return DeviceScale();
}
