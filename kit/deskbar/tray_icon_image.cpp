#include "kit/deskbar/tray_icon_image.h"

#include <algorithm>

#include "kit/graphics/bitmap.h"

namespace kit {

namespace {

const uint8* pixel_at(const BBitmap& bitmap, int32 x, int32 y) {
    return static_cast<const uint8*>(bitmap.Bits()) + size_t(y) * size_t(bitmap.BytesPerRow()) +
           size_t(x) * 4;
}

bool covers(const BBitmap& bitmap, int32 width, int32 height) {
    return bitmap.IsValid() && bitmap.ColorSpace() == B_RGB32 && bitmap.Width() >= width &&
           bitmap.Height() >= height;
}

}  // namespace

TrayIconImage tray_icon_from_drawings(const BBitmap& overBlack, const BBitmap& overWhite,
                                      int32 width, int32 height) {
    TrayIconImage image;
    if (width <= 0 || height <= 0 || !covers(overBlack, width, height) ||
        !covers(overWhite, width, height))
        return image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height));
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            // B_RGB32: blue, green, red, unused, from the low byte up.
            const uint8* black = pixel_at(overBlack, x, y);
            const uint8* white = pixel_at(overWhite, x, y);
            // Each channel tells the cover; the largest difference is the least covered one,
            // which is safest where a channel clipped.
            int32 difference = 0;
            for (int c = 0; c < 3; c++)
                difference = std::max(difference, int32(white[c]) - int32(black[c]));
            const uint32 alpha = uint32(255 - std::clamp(difference, 0, 255));
            uint32 rgb = 0;
            if (alpha > 0) {
                // Over black the drawing is the colour times its cover: undo that.
                for (int c = 2; c >= 0; c--) {
                    const uint32 channel =
                        std::min<uint32>(255, (uint32(black[c]) * 255 + alpha / 2) / alpha);
                    rgb = (rgb << 8) | channel;
                }
            }
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = (alpha << 24) | rgb;
        }
    }
    return image;
}

TrayIconImage scale_tray_icon(const TrayIconImage& image, int32 size) {
    TrayIconImage scaled;
    if (size <= 0 || image.width <= 0 || image.height <= 0) return scaled;
    scaled.width = size;
    scaled.height = size;
    scaled.pixels.assign(size_t(size) * size_t(size), 0);
    const int32 longer = std::max(image.width, image.height);
    // The picture's own size in the square, at least a pixel each way.
    const int32 width = std::max<int32>(1, int32(int64(image.width) * size / longer));
    const int32 height = std::max<int32>(1, int32(int64(image.height) * size / longer));
    const int32 left = (size - width) / 2, top = (size - height) / 2;
    for (int32 y = 0; y < height; y++) {
        // Each target pixel takes the source pixel its top-left falls in: when shrinking, the
        // pixels left out are the last ones of the row and column (where views keep a margin).
        const int32 sourceY = int32(int64(y) * longer / size);
        for (int32 x = 0; x < width; x++) {
            const int32 sourceX = int32(int64(x) * longer / size);
            scaled.pixels[size_t(top + y) * size_t(size) + size_t(left + x)] =
                image.pixels[size_t(sourceY) * size_t(image.width) + size_t(sourceX)];
        }
    }
    return scaled;
}

std::vector<uint8> tray_icon_argb_bytes(const TrayIconImage& image) {
    std::vector<uint8> bytes;
    bytes.reserve(image.pixels.size() * 4);
    for (uint32 pixel : image.pixels) {
        bytes.push_back(uint8(pixel >> 24));
        bytes.push_back(uint8(pixel >> 16));
        bytes.push_back(uint8(pixel >> 8));
        bytes.push_back(uint8(pixel));
    }
    return bytes;
}

}  // namespace kit
