// busy_background: lays a full-screen picture of fine detail on the root window of $DISPLAY and
// exits, leaving the picture to the server (close-down mode RetainPermanent), so that nothing of
// ours runs while the magnifiers are measured.
//
// The picture is the same on every server: colour noise from a hash of each pixel's position,
// crossed by a one-pixel grid every 16 pixels. Every magnified pixel differs from its neighbours,
// so no tool can get away with a cheap, flat image, and every exposure of the root (a magnifier
// window that moves) makes the server copy real detail back.
//
//   busy_background        exit status 0 once the root shows the picture
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

uint32_t hash(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

uint32_t pixel_at(uint32_t x, uint32_t y) {
    if (x % 16 == 0 || y % 16 == 0) return 0x00202020;
    return hash(x, y) & 0x00FFFFFF;
}

int bits_per_pixel(const xcb_setup_t* setup, uint8_t depth) {
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == depth) return it.data->bits_per_pixel;
    return 0;
}

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace

int main() {
    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "busy_background: cannot open the display\n");
        return 1;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;
    const uint16_t width = screen->width_in_pixels, height = screen->height_in_pixels;
    if (screen->root_depth != 24 || bits_per_pixel(setup, 24) != 32 ||
        setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        fprintf(stderr,
                "busy_background: needs a 24-bit screen with 32-bit little-endian pixels\n");
        return 1;
    }

    xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, pixmap, screen->root, width, height);
    xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);

    // Bands of rows that fit one request, whatever the server's request size.
    const uint32_t max_bytes = xcb_get_maximum_request_length(c) * 4 - 64;
    const uint32_t band = std::max<uint32_t>(1, max_bytes / (uint32_t(width) * 4));
    std::vector<uint32_t> rows(size_t(width) * band);
    for (uint32_t top = 0; top < height; top += band) {
        const uint32_t count = std::min<uint32_t>(band, height - top);
        for (uint32_t y = 0; y < count; ++y)
            for (uint32_t x = 0; x < width; ++x) rows[size_t(y) * width + x] = pixel_at(x, top + y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, uint16_t(count), 0,
                      int16_t(top), 0, 24, count * width * 4,
                      reinterpret_cast<const uint8_t*>(rows.data()));
    }

    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    // Where desktop programs look for the root picture.
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        xcb_atom_t atom = intern(c, name);
        if (atom != XCB_ATOM_NONE)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, atom, XCB_ATOM_PIXMAP, 32,
                                1, &pixmap);
    }
    xcb_free_gc(c, gc);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);

    // A round trip: every request above has been handled once it returns.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const bool ok = sync && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (!ok) {
        fprintf(stderr, "busy_background: the server refused the picture\n");
        return 1;
    }
    return 0;
}
