#include "tests/e2e/wayland/wayland_e2e.h"

#include "kit/graphics/bitmap.h"

namespace e2e {

namespace {

uint32_t Pixel(const BBitmap& bitmap, int x, int y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(bitmap.Bits()) +
                                             size_t(y) * bitmap.BytesPerRow())[x];
}

}  // namespace

bool ShowsExactly(kit::Display& display, BRect area, BRect inner, uint32_t color,
                  std::string* wrong) {
    BBitmap bitmap(BRect(0, 0, area.Width(), area.Height()), B_RGB32);
    if (display.ReadScreen(area, &bitmap) != B_OK) {
        *wrong = "the read failed";
        return false;
    }
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const BPoint at(area.left + x, area.top + y);
            const bool is = (Pixel(bitmap, x, y) & 0xffffff) == color;
            if (is != inner.Contains(at)) {
                *wrong = "pixel " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) +
                         (is ? " shows the window" : " does not show the window");
                return false;
            }
        }
    return true;
}

std::optional<ChildProcess> ShowPatch(WaylandSession& session, const std::string& color, int x,
                                      int y, int width, int height, int scale) {
    const std::string app = "patch-" + color;
    std::optional<ChildProcess> client =
        session.Spawn({WAYLAND_PATCH_CLIENT_PATH, "--color", color, "--app-id", app, "--scale",
                       std::to_string(scale)},
                      app);
    if (!client) {
        ADD_FAILURE() << "cannot start the patch client";
        return std::nullopt;
    }
    const std::string criteria = "[app_id=\"" + app + "\"]";
    const std::string place = "floating enable, resize set " + std::to_string(width) + " " +
                              std::to_string(height) + ", move absolute position " +
                              std::to_string(x) + " " + std::to_string(y);
    // sway knows the window once it is mapped; the command is sent until it took and the client
    // drew the size it was given.
    const std::string shown = "shown " + std::to_string(width) + "x" + std::to_string(height);
    const bool placed = WaitFor(
        [&] {
            std::string tree;
            if (!session.Swaymsg({"-t", "get_tree"}, &tree) ||
                tree.find("\"app_id\": \"" + app + "\"") == std::string::npos)
                return false;
            if (!session.Swaymsg({criteria + " " + place})) return false;
            return session.Log(app).find(shown) != std::string::npos;
        },
        10s, 50ms);
    if (!placed) {
        ADD_FAILURE() << "the patch client did not show at " << x << "," << y
                      << "; its log: " << session.Log(app)
                      << "\nsway's log: " << session.Log("sway");
        return std::nullopt;
    }
    return client;
}

}  // namespace e2e
