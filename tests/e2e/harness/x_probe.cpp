/*
 * Asks an X server about its windows, properties, selections and pixels, and sends it a few
 * messages, over one connection that lasts as long as the probe; Ping alone opens a second one. A
 * query is mostly a request followed by a blocking wait for the reply, which Own frees on every
 * return path. Windows may vanish at any moment, so a failed query gives 0, an empty value or
 * nullopt. Where a request has no reply, an otherwise unneeded GetInputFocus often follows: its
 * answer shows that the server has handled everything sent before it on that connection.
 */
#include "tests/e2e/harness/x_probe.h"

#include <png.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/e2e/harness/wait.h"

namespace e2e {

namespace {

// A 32-bit client message of type `atom` about `window`, with up to five words of `data`.
xcb_client_message_event_t client_message(uint32_t atom, uint32_t window,
                                          const std::vector<uint32_t>& data) {
    // Zeroed first, so that words the caller does not give go out as 0.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom;
    for (size_t i = 0; i < data.size() && i < 5; ++i) message.data.data32[i] = data[i];
    return message;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

// xcb replies are allocated with malloc and belong to the caller. A null reply may be wrapped too,
// as the deleter is then not called.
template <typename T>
Reply<T> Own(T* reply) {
    return Reply<T>(reply, &free);
}

// The number of zero bits below the mask: 0xff0000 gives 16, 0xff gives 0. The test for a zero
// mask is what ends the loop when no bit is set.
int MaskShift(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

}  // namespace

// Enlarges by repeating pixels: with scale 3, output columns 0 to 2 read source column x and 3 to
// 5 read x + 1. scale must be at least 1.
RootImage RootImage::Crop(int x, int y, int part_width, int part_height, int scale) const {
    RootImage part;
    part.width = part_width * scale;
    part.height = part_height * scale;
    part.pixels.reserve(size_t(part.width) * size_t(part.height));
    for (int row = 0; row < part.height; ++row)
        for (int column = 0; column < part.width; ++column) {
            // A part that hangs over the edge repeats the border pixels. The source image must not
            // be empty, since clamp needs an upper bound no lower than 0.
            const int sx = std::clamp(x + column / scale, 0, width - 1);
            const int sy = std::clamp(y + row / scale, 0, height - 1);
            part.pixels.push_back(At(sx, sy));
        }
    return part;
}

bool RootImage::WritePng(const std::string& path) const {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // Allocated before setjmp, so that a jump out of libpng does not skip its destructor.
    std::vector<unsigned char> row(size_t(width) * 3);
    // A libpng error returns here with a nonzero value; ok is then still false, and the cleanup
    // below runs as usual.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint32_t p = At(x, y);
                row[size_t(x) * 3] = (p >> 16) & 0xff;
                row[size_t(x) * 3 + 1] = (p >> 8) & 0xff;
                row[size_t(x) * 3 + 2] = p & 0xff;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that it runs whatever ok is. Its result counts because buffered data
    // may fail to reach the disk only at this point.
    return fclose(file) == 0 && ok;
}

XProbe::XProbe(const std::string& display) : display_(display) {
    int screen_number = 0;
    connection_ = xcb_connect(display.c_str(), &screen_number);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // A display string can name a screen, as ":0.1" does; the iterator is moved there so that
    // root_ belongs to that screen. If connecting failed, root_ stays 0, which Connected checks.
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (it.rem) root_ = it.data->root;
}

XProbe::~XProbe() {
    if (connection_) xcb_disconnect(connection_);
}

bool XProbe::Connected() const {
    return connection_ && !xcb_connection_has_error(connection_) && root_ != 0;
}

// Creates the atom if it does not exist, so 0 stands for a failed request and callers can stop on
// it.
uint32_t XProbe::Atom(const std::string& name) {
    if (!Connected()) return 0;
    auto reply = Own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(name.size()), name.data()), nullptr));
    return reply ? reply->atom : 0;
}

std::string XProbe::AtomName(uint32_t atom) {
    if (!Connected()) return {};
    auto reply =
        Own(xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, atom), nullptr));
    if (!reply) return {};
    // The name in the reply has no terminating NUL, so its length has to be passed.
    return std::string(xcb_get_atom_name_name(reply.get()),
                       size_t(xcb_get_atom_name_name_length(reply.get())));
}

// 0 stands both for a selection nobody owns and for a failed query.
uint32_t XProbe::SelectionOwner(const std::string& selection) {
    uint32_t atom = Atom(selection);
    if (!atom) return 0;
    auto reply = Own(xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, atom), nullptr));
    return reply ? reply->owner : 0;
}

uint32_t XProbe::WindowManagerCheck() {
    std::vector<uint32_t> check = Property32(root_, "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || check[0] == 0) return 0;
    // The check window names itself too; a stale root property from a dead manager does not.
    std::vector<uint32_t> self = Property32(check[0], "_NET_SUPPORTING_WM_CHECK");
    // If the check window is gone, reading its property fails, self is empty and the result is 0.
    return !self.empty() && self[0] == check[0] ? check[0] : 0;
}

// Tests that the window manager is handling events, not just that it left its properties behind.
// Under EWMH it answers this request by setting _NET_FRAME_EXTENTS on the window named, which need
// not be mapped, so a temporary 1x1 window will do.
bool XProbe::WindowManagerAnswers(std::chrono::milliseconds timeout) {
    const uint32_t request = Atom("_NET_REQUEST_FRAME_EXTENTS");
    if (!request) return false;
    const uint32_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_client_message_event_t message = client_message(request, window, {});
    // Asked again until answered: a manager that read the request along with other events may
    // leave it queued until something more reaches it.
    const bool answered = WaitFor(
        [&] {
            // Looked at before sending, so the first pass sends the first request and a later pass
            // finds the answer.
            if (!Property32(window, "_NET_FRAME_EXTENTS").empty()) return true;
            xcb_send_event(
                connection_, 0, root_,
                XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                reinterpret_cast<const char*>(&message));
            xcb_flush(connection_);
            return false;
        },
        timeout, std::chrono::milliseconds(50));
    DestroyWindow(window);
    return answered;
}

// Walks the tree depth first with its own stack and lists each window before its children. A
// parent of 0 means the root; the starting window itself is not in the result.
std::vector<uint32_t> XProbe::Descendants(uint32_t parent) {
    std::vector<uint32_t> found;
    if (!Connected()) return found;
    std::vector<uint32_t> pending{parent ? parent : root_};
    while (!pending.empty()) {
        uint32_t window = pending.back();
        pending.pop_back();
        auto tree =
            Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        // The window was destroyed after its parent was listed; the walk goes on without it.
        if (!tree) continue;
        xcb_window_t* children = xcb_query_tree_children(tree.get());
        int count = xcb_query_tree_children_length(tree.get());
        // Pushed in reverse so that the bottom child is popped first: for children A and B, with
        // A1 inside A, the order is A, A1, B. FindShownMenu relies on this stacking order.
        for (int i = count - 1; i >= 0; --i) pending.push_back(children[i]);
        if (window != (parent ? parent : root_)) found.push_back(window);
    }
    return found;
}

uint32_t XProbe::Parent(uint32_t window) {
    if (!Connected()) return 0;
    auto tree =
        Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    return tree ? tree->parent : 0;
}

// Climbs from a client window through any window manager frames to the child of the root that
// holds it. The root itself has parent 0 and so gives 0, and the limit of 64 steps bounds the
// climb while the tree changes between requests.
uint32_t XProbe::TopLevelOf(uint32_t window) {
    for (int depth = 0; window && depth < 64; ++depth) {
        const uint32_t parent = Parent(window);
        if (parent == root_) return window;
        window = parent;
    }
    return 0;
}

// Compares only direct children of the root, so a client inside a frame has to be given as its
// frame, which TopLevelOf finds. A window that is not among them keeps index -1 and makes the
// answer false.
bool XProbe::StandsAbove(uint32_t upper, uint32_t lower) {
    if (!Connected()) return false;
    auto tree = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());  // bottom first
    int upperAt = -1, lowerAt = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (children[i] == upper) upperAt = i;
        if (children[i] == lower) lowerAt = i;
    }
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

uint32_t XProbe::FindWindowByName(const std::string& name) {
    for (uint32_t window : Descendants()) {
        std::string title = PropertyBytes(window, "_NET_WM_NAME");
        if (title.empty()) title = PropertyBytes(window, "WM_NAME");
        if (title != name) continue;
        // Other windows can carry the same title. WM_STATE marks a client that a window manager
        // has taken charge of, and a child of the root covers windows that none manages; the first
        // fit in Descendants order is returned.
        if (!Property32(window, "WM_STATE").empty() || Parent(window) == root_) return window;
    }
    return 0;
}

std::optional<WindowGeometry> XProbe::Geometry(uint32_t window) {
    if (!Connected()) return std::nullopt;
    auto geometry =
        Own(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    auto attributes = Own(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    // GetGeometry gives a position relative to the parent, which may be a frame, so the window's
    // origin is translated to root coordinates instead.
    auto place = Own(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr));
    // These are three separate requests, and the window can disappear between them; a partial
    // answer is discarded.
    if (!geometry || !attributes || !place) return std::nullopt;
    WindowGeometry result;
    result.x = place->dst_x;
    result.y = place->dst_y;
    result.width = geometry->width;
    result.height = geometry->height;
    // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
    // unmapped parent does not count.
    result.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    return result;
}

std::vector<uint32_t> XProbe::Property32(uint32_t window, const std::string& property) {
    std::vector<uint32_t> items;
    uint32_t atom = Atom(property);
    if (!atom) return items;
    // The length limit is in units of four bytes, so up to 4 MiB are read and anything longer is
    // cut off.
    auto reply = Own(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr));
    // A property that does not exist has format 0 and gives the same empty result as one of
    // another format.
    if (!reply || reply->format != 32) return items;
    auto* data = static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, hence the division: 12 bytes are 3 items.
    items.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    return items;
}

std::string XProbe::PropertyBytes(uint32_t window, const std::string& property) {
    uint32_t atom = Atom(property);
    if (!atom) return {};
    auto reply = Own(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr));
    if (!reply || reply->format != 8) return {};
    // Built with an explicit length, so NULs inside the value survive; splitting WM_CLASS in
    // FindShownMenu needs them.
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       size_t(xcb_get_property_value_length(reply.get())));
}

// Makes one round trip for each atom. A name that cannot be fetched stays in the list as an empty
// string, so positions still match those in the property.
std::vector<std::string> XProbe::AtomNames(uint32_t window, const std::string& property) {
    std::vector<std::string> names;
    for (uint32_t atom : Property32(window, property)) names.push_back(AtomName(atom));
    return names;
}

bool XProbe::SendToRoot(uint32_t window, const std::string& type,
                        const std::vector<uint32_t>& data) {
    const uint32_t atom = Atom(type);
    if (!atom) return false;
    const xcb_client_message_event_t message = client_message(atom, window, data);
    // The message is about `window` but is delivered to the root with the substructure masks,
    // which is where a window manager listens for requests.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // Success means that the bytes were written to the server, not that anyone acted on the
    // message.
    return xcb_flush(connection_) > 0;
}

bool XProbe::SendTo(uint32_t window, const std::string& type, const std::vector<uint32_t>& data) {
    const uint32_t atom = Atom(type);
    if (!atom) return false;
    const xcb_client_message_event_t message = client_message(atom, window, data);
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // Waits until the server has handled the message. A protocol error, such as a window that no
    // longer exists, does not break the connection, so the result is true even then.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return !xcb_connection_has_error(connection_);
}

bool XProbe::Ping(uint32_t window, std::chrono::milliseconds timeout) {
    if (!Connected()) return false;
    // The answer goes to the root window (EWMH): a connection of its own listens there, so
    // that this one never holds events nobody reads.
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    // Even a failed connection object has to be released.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    // Differs for each ping of this probe (0x5001, then 0x5002), so a late answer to an earlier
    // ping is not taken for this one.
    const uint32_t stamp = 0x5000 + ++pings_;
    // Atoms belong to the server, not to a connection, so those interned on the main connection
    // are valid on the second one.
    const uint32_t protocols = Atom("WM_PROTOCOLS"), ping = Atom("_NET_WM_PING");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols;
    message.data.data32[0] = ping;
    message.data.data32[1] = stamp;
    message.data.data32[2] = window;
    // Selected before the question goes out.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline &&
           !xcb_connection_has_error(c)) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            // Sleeps until the socket has data, but at most 20 ms, so that the deadline is checked
            // again even when nothing arrives.
            pollfd socket{xcb_get_file_descriptor(c), POLLIN, 0};
            (void)poll(&socket, 1, 20);
            continue;
        }
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            auto* pong = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Other clients' messages to the root can turn up here as well, so the type, the
            // protocol and the stamp all have to agree.
            answered = pong->type == protocols && pong->data.data32[0] == ping &&
                       pong->data.data32[1] == stamp;
        }
        free(event);
    }
    xcb_disconnect(c);
    return answered;
}

// Reads one pixel at coordinates relative to the window. The server refuses when the window is not
// viewable or the point lies outside it, which gives nullopt.
std::optional<uint32_t> XProbe::RawPixel(uint32_t window, int x, int y) {
    if (!Connected()) return std::nullopt;
    auto reply = Own(xcb_get_image_reply(connection_,
                                         xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                       window, int16_t(x), int16_t(y), 1, 1, ~0u),
                                         nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < 4) return std::nullopt;
    uint32_t value;
    // Copied as it is, in the layout of the window's own visual, so bits outside the colour masks
    // are kept, unlike in GrabRoot.
    std::memcpy(&value, xcb_get_image_data(reply.get()), 4);
    return value;
}

uint32_t XProbe::RootVisual() const {
    if (!Connected()) return 0;
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root_visual;
}

// Visual ids hold for the whole server, so the result can be compared with RootVisual or with the
// visual that FakeTray offers.
uint32_t XProbe::VisualOf(uint32_t window) {
    if (!Connected()) return 0;
    auto attributes = Own(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes ? attributes->visual : 0;
}

// The window stays until the caller passes it to DestroyWindow or the probe's connection closes.
uint32_t XProbe::ShowColouredWindow(int x, int y, int width, int height, uint32_t rgb) {
    if (!Connected()) return 0;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // The pixel value of the colour in the root visual's layout.
    uint32_t pixel = 0;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths))
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            // The new window inherits the root's visual, so only that visual's masks describe its
            // pixels.
            if (v.data->visual_id != screen->root_visual) continue;
            // Rescales an 8-bit channel to the width of the mask, rounding to nearest. For the
            // five-bit mask 0xf800, 255 becomes 31 and then 0xf800; 128 becomes (128 * 31 + 127) /
            // 255 = 16 and then 0x8000.
            auto scale = [](uint32_t value8, uint32_t mask) {
                int shift = MaskShift(mask);
                uint32_t bits = mask >> shift;
                return ((value8 * bits + 127) / 255) << shift;
            };
            pixel = scale((rgb >> 16) & 0xff, v.data->red_mask) |
                    scale((rgb >> 8) & 0xff, v.data->green_mask) |
                    scale(rgb & 0xff, v.data->blue_mask);
        }
    uint32_t window = xcb_generate_id(connection_);
    // Background pixel, then override-redirect, in mask bit order; the latter lets the window
    // appear exactly where asked, without a frame.
    const uint32_t values[] = {pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, int16_t(x), int16_t(y),
                      uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    // A round trip: the map, and with it the background, is done once the reply is here.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return window;
}

// Finds out whether another client holds the pointer, as an open menu usually does, by trying to
// grab it. The server refuses while someone else has the grab.
bool XProbe::CanGrabPointer() {
    if (!Connected()) return false;
    auto reply = Own(xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, root_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    // Released at once so that the probe does not take input from the programs under test.
    // Ungrabbing has no reply, so the flush below is what sends it.
    if (grabbed) xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    return grabbed;
}

// The keyboard counterpart of CanGrabPointer; the two grabs are independent, so one can be free
// while the other is held.
bool XProbe::CanGrabKeyboard() {
    if (!Connected()) return false;
    auto reply =
        Own(xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr));
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    if (grabbed) xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    return grabbed;
}

bool XProbe::IsOverrideRedirect(uint32_t window) {
    if (!Connected()) return false;
    auto attributes = Own(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return attributes && attributes->override_redirect;
}

void XProbe::DestroyWindow(uint32_t window) {
    if (!Connected()) return;
    xcb_destroy_window(connection_, window);
    // The window is gone for other clients too by the time this returns.
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

uint32_t XProbe::InputFocus() {
    if (!Connected()) return 0;
    auto reply =
        Own(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // PointerRoot is a focus mode, not a window, so it is reported as 0, just like no focus at
    // all.
    if (!reply || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT) return 0;
    return reply->focus;
}

std::optional<RootImage> XProbe::GrabRoot() {
    if (!Connected()) return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    const xcb_screen_t* screen = nullptr;
    // Finds the screen that root_ belongs to, since a server can have several, each with its own
    // size and visual.
    for (; it.rem; xcb_screen_next(&it))
        if (it.data->root == root_) screen = it.data;
    if (!screen) return std::nullopt;
    const xcb_visualtype_t* visual = nullptr;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !visual;
         xcb_depth_next(&depths))
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual) visual = v.data;
    int bits_per_pixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth) bits_per_pixel = f.data->bits_per_pixel;
    // The copy below reads four bytes for each pixel, so other pixel sizes are refused. Rows of
    // 32-bit pixels also need no padding, which is why its offset can be computed from the width
    // alone.
    if (!visual || bits_per_pixel != 32) return std::nullopt;

    RootImage image;
    image.width = screen->width_in_pixels;
    image.height = screen->height_in_pixels;
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    // A few rows a request, so that no reply passes the server's request size.
    const int rows_per_request = std::max(1, (1 << 20) / image.width);
    const int rs = MaskShift(visual->red_mask), gs = MaskShift(visual->green_mask),
              bs = MaskShift(visual->blue_mask);
    for (int top = 0; top < image.height; top += rows_per_request) {
        int rows = std::min(rows_per_request, image.height - top);
        auto reply = Own(xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, int16_t(top),
                          uint16_t(image.width), uint16_t(rows), ~0u),
            nullptr));
        // One failed strip discards the whole picture, so a caller does not get an image with
        // black gaps.
        if (!reply) return std::nullopt;
        const uint8_t* data = xcb_get_image_data(reply.get());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < image.width; ++x) {
                uint32_t raw;
                std::memcpy(&raw, data + (size_t(y) * size_t(image.width) + size_t(x)) * 4, 4);
                // The masks drop the unused byte and the shifts bring each channel down to bit 0:
                // with 8-bit channels at 16, 8 and 0, raw 0xff336699 is stored as 0x336699.
                uint32_t r = (raw & visual->red_mask) >> rs, g = (raw & visual->green_mask) >> gs,
                         b = (raw & visual->blue_mask) >> bs;
                image.pixels[size_t(top + y) * size_t(image.width) + size_t(x)] =
                    (r << 16) | (g << 8) | b;
            }
    }
    return image;
}

}  // namespace e2e
