#include "tests/e2e/harness/fake_tray.h"

#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace e2e {

namespace {

// Costs one blocking round trip. The server creates a missing atom, so 0 means that the request
// failed, not that the name is unknown.
uint32_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    uint32_t atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}

}  // namespace

FakeTray::FakeTray(const std::string& display, bool argbVisual) : argb_(argbVisual) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the member stays set: Start tests its
    // error state and the destructor still releases it.
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    if (!argb_) return;
    // The first TrueColor visual at depth 32 wins. Without one visual_ stays 0, and Start then
    // publishes no visual property.
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && !visual_)
                visual_ = v.data->visual_id;
    }
}

FakeTray::~FakeTray() {
    if (connection_) xcb_disconnect(connection_);
}

bool FakeTray::Start() {
    if (!connection_ || xcb_connection_has_error(connection_)) return false;
    xcb_connection_t* c = connection_;
    window_ = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Set before the selection is taken, so that an icon that finds the new owner can already read
    // the visual.
    if (visual_) {
        uint32_t property = intern(c, "_NET_SYSTEM_TRAY_VISUAL");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, property, XCB_ATOM_VISUALID, 32, 1,
                            &visual_);
    }
    opcode_ = intern(c, "_NET_SYSTEM_TRAY_OPCODE");
    uint32_t selection = intern(c, "_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(c, window_, selection, XCB_CURRENT_TIME);
    // Setting the owner has no reply, so the ownership is read back to learn whether it took
    // effect.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    bool owned = owner && owner->owner == window_;
    free(owner);
    if (!owned) return false;
    // The words are a timestamp, the selection and its new owner; sent to the root, they reach
    // icons that were waiting for a tray to appear.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = root_;
    manager.type = intern(c, "MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = window_;
    xcb_send_event(c, 0, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    xcb_flush(c);
    return true;
}

uint32_t FakeTray::WaitForDockRequest(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(connection_)) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        uint32_t docked = 0;
        // The top bit marks events made by SendEvent, which is how dock requests arrive, so it is
        // masked off before the comparison.
        if ((event->response_type & ~0x80) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Word 1 is the opcode, 0 being a dock request, and word 2 is the icon's window. Other
            // events are read and dropped.
            if (message->type == opcode_ && message->data.data32[1] == 0)
                docked = message->data.data32[2];
        }
        free(event);
        if (docked) return docked;
    }
    return 0;
}

bool FakeTray::Embed(uint32_t icon, int x, int y, int slot) {
    xcb_connection_t* c = connection_;
    if (!c || xcb_connection_has_error(c)) return false;
    const uint32_t socket = xcb_generate_id(c);
    const uint32_t values[] = {0x404040, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, socket, root_, int16_t(x), int16_t(y), 24, 24, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, socket);
    // XEmbed: the embedder keeps the client in its save-set, reparents and maps it, then says so.
    xcb_change_save_set(c, XCB_SET_MODE_INSERT, icon);
    xcb_reparent_window(c, icon, socket, 0, 0);
    if (slot > 0) {
        const uint32_t size[] = {uint32_t(slot), uint32_t(slot)};
        xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    }
    xcb_map_window(c, icon);
    xcb_client_message_event_t notify{};
    notify.response_type = XCB_CLIENT_MESSAGE;
    notify.format = 32;
    notify.window = icon;
    notify.type = intern(c, "_XEMBED");
    notify.data.data32[0] = XCB_CURRENT_TIME;
    notify.data.data32[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
    notify.data.data32[3] = socket;
    xcb_send_event(c, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return !xcb_connection_has_error(c);
}

}  // namespace e2e
