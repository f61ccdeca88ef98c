// The desktop's scale from its settings' strings.
#include "kit/graphics/device_scale.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kit {

namespace {

constexpr double kBaseDpi = 96.0;
constexpr size_t kShownLength = 40;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A decimal number of digits with at most one point ("2", "1.5", ".5"), nothing else: no sign,
// no exponent, no hexadecimal, no "inf" or "nan", which strtod would all take. 0 when the text is
// none; a number too long for a double is the largest one, far beyond any scale.
double decimal_of(std::string_view text) {
    size_t digits = 0, points = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits++;
        else if (c == '.')
            points++;
        else
            return 0;
    }
    if (digits == 0 || points > 1) return 0;
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(value) ? value : DBL_MAX;
}

std::string shown(std::string_view name, std::string_view value) {
    std::string text(name);
    for (char c : value) {
        if (text.size() >= kShownLength) {
            text += "...";
            break;
        }
        text += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    }
    return text;
}

// The value of Xft.dpi in an X resources text, trimmed; false when it names none. One resource
// a line: "name:\tvalue". Xft.dpi may also be given as *dpi or Xft*dpi; the exact name is what
// desktops write.
bool xft_dpi(const char* resources, std::string_view* value) {
    if (!resources) return false;
    static const char kName[] = "Xft.dpi";
    for (const char* line = resources; *line;) {
        const char* next = std::strchr(line, '\n');
        const std::string_view whole(line, next ? size_t(next - line) : std::strlen(line));
        if (whole.starts_with(kName)) {
            std::string_view rest = whole.substr(sizeof kName - 1);
            while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
            if (!rest.empty() && rest.front() == ':') {
                *value = trimmed(rest.substr(1));
                return true;
            }
        }
        if (!next) break;
        line = next + 1;
    }
    return false;
}

// The setting read as `factor` (0: no scale), kept within the kit's bounds.
ScaleSetting setting_of(std::string text, double factor) {
    ScaleSetting setting;
    setting.setting = std::move(text);
    setting.readable = factor > 0;
    if (!setting.readable) return setting;
    setting.capped = factor > double(DeviceScale::kMaxPixels);
    setting.scale = DeviceScale::OfFactor(factor);
    return setting;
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

ScaleSetting DeviceScale::FromSettings(const char* ownVariable, const char* gdkScale,
                                       const char* resources) {
    if (const std::string_view own = trimmed(ownVariable ? ownVariable : ""); !own.empty())
        return setting_of(shown("SPYGLINT_SCALE=", own), decimal_of(own));
    if (const std::string_view gdk = trimmed(gdkScale ? gdkScale : ""); !gdk.empty())
        return setting_of(shown("GDK_SCALE=", gdk), std::floor(decimal_of(gdk)));
    std::string_view dpi;
    if (xft_dpi(resources, &dpi))
        return setting_of(shown("Xft.dpi: ", dpi), decimal_of(dpi) / kBaseDpi);
    return ScaleSetting();
}

}  // namespace kit
