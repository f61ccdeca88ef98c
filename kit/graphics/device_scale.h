// DeviceScale: how many device pixels one of the kit's logical pixels is drawn with.
//
// The kit's coordinates are logical pixels everywhere above the display. A screen with a
// desktop scale (a 4K screen at 2x) has more device pixels than logical ones: every window is
// drawn with `pixels` device pixels for each logical pixel each way, a whole number, so lines and
// pictures stay crisp (1.5 rounds to 2, 1.25 to 1). Text follows the desktop's resolution
// exactly: fonts are rendered at `text` times their size, in device pixels, which at 120 dpi
// (1.25) makes 12-point text 15 device pixels high in a window drawn at 1x.
//
// The desktop's settings give the scale, the first one set decides:
//   SPYGLINT_SCALE   the program's own: a decimal number (1, 2, 1.5), for windows and text alike
//   GDK_SCALE        a whole number (a fraction is cut off, as GTK reads it), windows and text
//   Xft.dpi          in the X resources: 96 is 1x, 192 is 2x, 144 is 1.5 (text) and 2 (windows)
// A setting that is set but reads as no scale (a word, a sign, an exponent, 0, "nan") is 1x and
// says so, rather than handing the decision to the next setting, which the user did not choose.
// Below 1x is 1x; beyond kMaxPixels is kMaxPixels, and the display may lower a scale further so
// that windows fit their monitors (kit/display/scale_fit.h). The parse is pure, so tests feed it
// the strings.
#pragma once

#include <string>

#include "kit/graphics/pixel_rules.h"
#include "kit/support/support_defs.h"

namespace kit {

struct ScaleSetting;

struct DeviceScale {
    int32 pixels = 1;   // device pixels a logical pixel, each way; 1 to kMaxPixels
    float text = 1.0f;  // font size factor: device size = size * text

    static constexpr int32 kMaxPixels = 8;

    bool IsIdentity() const { return pixels == 1 && text == 1.0f; }
    bool operator==(const DeviceScale&) const = default;

    // The device pixels of logical pixels: each one a block of pixels x pixels (kept within
    // +-kPixelLimit).
    clipping_rect ToDevice(clipping_rect logical) const {
        if (pixels == 1 || !logical.IsValid()) return logical;
        auto scaled = [this](int32 v, int32 add) {
            int64 d = int64(v) * pixels + add;
            return int32(d < -kPixelLimit ? -kPixelLimit : (d > kPixelLimit ? kPixelLimit : d));
        };
        return {scaled(logical.left, 0), scaled(logical.top, 0), scaled(logical.right, pixels - 1),
                scaled(logical.bottom, pixels - 1)};
    }
    // The logical pixel holding a device pixel (rounded down, also below 0).
    int32 ToLogical(int32 device) const {
        return device >= 0 ? device / pixels : -((-device + pixels - 1) / pixels);
    }
    // The logical pixels meeting a device rectangle.
    clipping_rect ToLogical(clipping_rect device) const {
        if (pixels == 1 || !device.IsValid()) return device;
        return {ToLogical(device.left), ToLogical(device.top), ToLogical(device.right),
                ToLogical(device.bottom)};
    }

    // The scale of a factor (a GDK_SCALE, an Xft.dpi / 96): text exactly, windows rounded, half
    // up, both kept between 1 and kMaxPixels. A factor that is no finite positive number is 1x.
    static DeviceScale OfFactor(double factor);
    // The scale the desktop's settings ask for, from their strings (null when unset): the
    // program's own variable, GDK_SCALE, then the X resources (the RESOURCE_MANAGER text,
    // "Xft.dpi:\t192"). An empty or blank variable is unset.
    static ScaleSetting FromSettings(const char* ownVariable, const char* gdkScale,
                                     const char* resources);
};

// The setting that decided a scale, and how it read.
struct ScaleSetting {
    DeviceScale scale;  // within 1x and kMaxPixels; 1x when nothing is set or it is unreadable
    // The setting as the user wrote it ("SPYGLINT_SCALE=100", "GDK_SCALE=2", "Xft.dpi: 192"),
    // control characters shown as '?' and cut at 40 characters; empty when none is set.
    std::string setting;
    bool readable = true;  // false: `setting` reads as no scale, and `scale` is 1x for it
    bool capped = false;   // it asks for more than kMaxPixels, which `scale` is
};

}  // namespace kit
