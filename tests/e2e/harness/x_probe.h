// An outside client's view of an X server, for end-to-end tests: who owns a selection, which
// windows exist and where, their properties, and the screen's pixels. Each call is a round trip;
// a server that went away makes every call answer "nothing".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace e2e {

struct WindowGeometry {
    int x = 0, y = 0;           // the window's top-left corner on the screen
    int width = 0, height = 0;  // its inside, without any frame the window manager added
    bool viewable = false;      // mapped, with every ancestor mapped
};

// The root window's pixels as 0xRRGGBB words, row by row.
struct RootImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // The part (x, y, width, height), each pixel `scale` times over; parts outside the image
    // repeat its edge.
    RootImage Crop(int x, int y, int width, int height, int scale = 1) const;
    // Writes the image as an 8-bit RGB PNG file.
    bool WritePng(const std::string& path) const;
};

class XProbe {
public:
    // Connects to `display`; check Connected().
    explicit XProbe(const std::string& display);
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;
    ~XProbe();

    bool Connected() const;
    uint32_t Root() const { return root_; }

    uint32_t Atom(const std::string& name);
    std::string AtomName(uint32_t atom);
    // The owner of a selection ("CLIPBOARD", "_NET_SYSTEM_TRAY_S0"), 0 when none.
    uint32_t SelectionOwner(const std::string& selection);
    // The window manager's check window when a window manager runs, else 0.
    uint32_t WindowManagerCheck();
    // Whether the window manager answers within `timeout` a _NET_REQUEST_FRAME_EXTENTS for a
    // window of this probe's (EWMH: it sets the window's _NET_FRAME_EXTENTS), asked again every
    // 50 ms. Once it has, it has handled every event that reached it before the answered one.
    bool WindowManagerAnswers(std::chrono::milliseconds timeout);

    // The first top-level client window (with WM_STATE under a reparenting window manager, or a
    // direct child of the root) whose _NET_WM_NAME or WM_NAME is `name`; 0 when none.
    uint32_t FindWindowByName(const std::string& name);
    // Every window below `parent` (the root when 0), depth first.
    std::vector<uint32_t> Descendants(uint32_t parent = 0);
    uint32_t Parent(uint32_t window);
    // The root's child that holds `window` (its window manager's frame, or the window itself).
    uint32_t TopLevelOf(uint32_t window);
    // Whether top-level `upper` stands above top-level `lower` in the stacking order.
    bool StandsAbove(uint32_t upper, uint32_t lower);
    std::optional<WindowGeometry> Geometry(uint32_t window);

    // A property's raw 32-bit items (CARDINAL, ATOM, WINDOW), empty when absent.
    std::vector<uint32_t> Property32(uint32_t window, const std::string& property);
    // A property's raw bytes (STRING, UTF8_STRING), empty when absent.
    std::string PropertyBytes(uint32_t window, const std::string& property);
    // The names of an ATOM[] property (_NET_WM_STATE, _NET_WM_WINDOW_TYPE).
    std::vector<std::string> AtomNames(uint32_t window, const std::string& property);

    // Sends a 32-bit client message about `window` to the root window, as pagers and task bars
    // ask the window manager for things (_NET_CLOSE_WINDOW, _NET_ACTIVE_WINDOW).
    bool SendToRoot(uint32_t window, const std::string& type, const std::vector<uint32_t>& data);
    // Sends a 32-bit client message to `window` itself, as any client may (the window's own
    // program gets it), and returns once the server has delivered it.
    bool SendTo(uint32_t window, const std::string& type, const std::vector<uint32_t>& data);
    // Whether the program of `window` answers an EWMH _NET_WM_PING within `timeout`; when it
    // does, it has handled everything that this probe sent it before.
    bool Ping(uint32_t window, std::chrono::milliseconds timeout);
    // One pixel of a viewable window as the server stores it (ARGB for a 32-bit window).
    std::optional<uint32_t> RawPixel(uint32_t window, int x, int y);
    // The root window's visual.
    uint32_t RootVisual() const;
    // The visual of a window.
    uint32_t VisualOf(uint32_t window);

    // Shows a plain window of colour 0xRRGGBB at (x, y), out of the window manager's hands
    // (override-redirect), and waits until the server has drawn it. 0 on failure.
    uint32_t ShowColouredWindow(int x, int y, int width, int height, uint32_t rgb);

    // Whether this client could take the pointer now (it lets go again at once): false while
    // another client holds a grab.
    bool CanGrabPointer();
    bool CanGrabKeyboard();  // the same for the keyboard
    // Whether a window is override-redirect (placed by its program, not the window manager).
    bool IsOverrideRedirect(uint32_t window);

    // Destroys a window, this probe's or any other client's (X lets any client), and waits until
    // the server has done so.
    void DestroyWindow(uint32_t window);

    // The window that has the keyboard focus (0 for none or PointerRoot).
    uint32_t InputFocus();
    std::optional<RootImage> GrabRoot();

private:
    std::string display_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t pings_ = 0;
};

}  // namespace e2e
