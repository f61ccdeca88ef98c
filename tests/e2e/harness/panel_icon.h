// Finding a tray icon that a panel draws itself, and the menu a click on it shows. A
// StatusNotifierItem has no window: the panel paints its pixels, so the icon is found in a
// screenshot of the panel by its colours (those of the pictures it is drawn from, which
// survive the host's scaling inside each area of one colour). A menu is a shown
// override-redirect window at the top; whose it is, the program's own or one the host drew from
// an exported menu, its WM_CLASS says.
//
//   const IconPalette palette = IconPalette::FromPngs({source + "/icons/icon_magnifier.png"});
//   auto place = FindIcon(*session->probe().GrabRoot(), panel_place, palette);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/harness/x_probe.h"

namespace e2e {

// A picture as 0xAARRGGBB words, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The picture in a PNG file (of any colour type), nothing when it cannot be read.
std::optional<Picture> ReadPng(const std::string& path);

// The distinctive colours of some pictures: the opaque ones that are not grey (a panel's own
// background and frame are grey in the themes the tests run with).
class IconPalette {
public:
    // The colours of the RGBA or RGB PNG files at `paths`; empty when none could be read.
    static IconPalette FromPngs(const std::vector<std::string>& paths);

    bool empty() const { return colours_.empty(); }
    // Whether `rgb` (0xRRGGBB) is within `tolerance` of a colour of the palette in every channel.
    bool Matches(uint32_t rgb, int tolerance) const;

private:
    std::vector<uint32_t> colours_;
};

// The smallest rectangle around the pixels of `area` of `image` that match `palette`, when at
// least `min_pixels` do; nothing otherwise. The result is in the image's coordinates.
std::optional<WindowGeometry> FindIcon(const RootImage& image, const WindowGeometry& area,
                                       const IconPalette& palette, int tolerance = 24,
                                       int min_pixels = 8);

class XSession;
// FindIcon in the area of the session's panel window (PanelWindow) on a screenshot taken now.
std::optional<WindowGeometry> FindIconInPanel(XSession& session, const IconPalette& palette);

// A menu shown on the screen: its window and the WM_CLASS class of the program that shows it.
struct ShownMenu {
    uint32_t window = 0;
    std::string program_class;  // "Spyglint" for the program's own menu
    WindowGeometry place;
};

// The menu window shown now, if any: a viewable override-redirect child of the root larger than
// a tooltip's line, the topmost such one.
std::optional<ShownMenu> FindShownMenu(XProbe& probe);

}  // namespace e2e
