// TrayIconImage: a tray item's picture with transparency, as a StatusNotifierItem hands it to
// its host, made from the item's own drawing.
//
// The item's view draws over its parent's colour and never says which of its pixels are that
// colour. Drawn twice, once over black and once over white, every pixel tells: what is the same
// in both is the view's own (opaque), what follows the parent's colour exactly is transparent,
// and what lies between is the view's colour blended over it, whose cover the difference gives
// (a pixel of cover a differs by 255 - a). Over the tray's colour the image composes to the
// drawing the view makes there.
#pragma once

#include <vector>

#include "kit/support/support_defs.h"

class BBitmap;

namespace kit {

struct TrayIconImage {
    int32 width = 0;
    int32 height = 0;
    // Row by row from the top-left: 0xAARRGGBB, not premultiplied.
    std::vector<uint32> pixels;

    bool operator==(const TrayIconImage& other) const = default;
};

// The image of the `width` by `height` pixels at the top-left of two drawings of the same view
// (B_RGB32), one over black and one over white. An empty image when either is too small.
TrayIconImage tray_icon_from_drawings(const BBitmap& overBlack, const BBitmap& overWhite,
                                      int32 width, int32 height);

// `image` in a `size` by `size` square: scaled by size / its longer side, each pixel copied
// (no blur: an icon of a few pixels stays sharp), centred, transparent around.
TrayIconImage scale_tray_icon(const TrayIconImage& image, int32 size);

// The pixels as the freedesktop icon pixmaps carry them: ARGB32 in network byte order.
std::vector<uint8> tray_icon_argb_bytes(const TrayIconImage& image);

}  // namespace kit
