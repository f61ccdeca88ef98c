/*
 * Opens one connection to an X server and collects what the rest of the X11 code asks about it.
 * Open connects and then runs _Setup, which picks the screen, interns the atoms, queries the
 * extensions and lets _FindVisuals choose the visuals; a caller gets an object only when all of
 * that succeeded. Failed requests reach Report from Check or from the event queue, and one locked
 * set keeps each kind of error from being printed twice.
 */
#include "kit/display/x11/x11_connection.h"

#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xinput.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/display/x11/x11_xkb.h"

namespace kit::x11 {

namespace {

// atom_name indexes this by the Atom's value, so the entries must stand in the enum's order.
const char* const kAtomNames[] = {
#define KIT_X11_ATOM_NAME(name) #name,
    KIT_X11_ATOMS(KIT_X11_ATOM_NAME)
#undef KIT_X11_ATOM_NAME
};

const char* connection_error_text(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "the connection failed";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "a request was too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name is not valid";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        default:
            return "the connection failed";
    }
}

// The index is the core protocol's error code: 3 gives BadWindow, 17 the last entry. Extensions
// get their codes from the server at run time, so a higher one has no fixed name.
const char* error_name(int code) {
    static const char* const kNames[] = {
        "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation",
    };
    if (code >= 0 && size_t(code) < sizeof kNames / sizeof kNames[0]) return kNames[code];
    return "extension error";
}

}  // namespace

// The cases are names that the macro list cannot spell as identifiers: NULL is a macro, and the
// MIME types hold slashes and punctuation.
const char* atom_name(Atom atom) {
    switch (atom) {
        case Atom::NULL_:
            return "NULL";
        case Atom::TEXT_PLAIN_UTF8:
            return "text/plain;charset=utf-8";
        case Atom::TEXT_PLAIN:
            return "text/plain";
        default:
            return kAtomNames[size_t(atom)];
    }
}

std::unique_ptr<X11Connection> X11Connection::Open(const char* displayName, std::string* whyNot) {
    std::unique_ptr<X11Connection> connection(new X11Connection);
    const char* name = displayName ? displayName : getenv("DISPLAY");
    connection->fDisplayName = name ? name : "";
    // An empty DISPLAY counts as unset. Testing it here gives a clearer message than the failed
    // connect would.
    if (connection->fDisplayName.empty()) {
        if (whyNot) *whyNot = "cannot open the X display: DISPLAY is not set";
        return nullptr;
    }
    connection->fConnection =
        xcb_connect(connection->fDisplayName.c_str(), &connection->fScreenNumber);
    // xcb_connect returns an object even when it fails, so the error state is tested, not the
    // pointer. The early return still releases it through the destructor.
    if (int code = xcb_connection_has_error(connection->fConnection)) {
        if (whyNot)
            *whyNot = "cannot open the X display \"" + connection->fDisplayName +
                      "\": " + connection_error_text(code);
        return nullptr;
    }
    if (!connection->_Setup(whyNot)) return nullptr;
    return connection;
}

X11Connection::~X11Connection() {
    // Null only when Open gave up before connecting.
    if (fConnection) xcb_disconnect(fConnection);
}

bool X11Connection::_Setup(std::string* whyNot) {
    const xcb_setup_t* setup = xcb_get_setup(fConnection);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // With screen number 1 and a single root, the first step leaves rem at 0, which is the failure
    // tested below.
    for (int i = 0; i < fScreenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        if (whyNot) *whyNot = "the X display \"" + fDisplayName + "\" has no such screen";
        return false;
    }
    // Points into the setup data that the connection owns, so it is valid only until the
    // disconnect.
    fScreen = it.data;
    SetScreenSize(fScreen->width_in_pixels, fScreen->height_in_pixels);

    // Ask for everything at once and collect the answers afterwards: one round trip, not fifty.
    xcb_prefetch_extension_data(fConnection, &xcb_shm_id);
    xcb_prefetch_extension_data(fConnection, &xcb_input_id);
    xcb_prefetch_extension_data(fConnection, &xcb_xkb_id);
    xcb_prefetch_extension_data(fConnection, &xcb_damage_id);
    std::vector<xcb_intern_atom_cookie_t> cookies;
    // Cookie i belongs to Atom(i); the second loop relies on that to store each reply under the
    // right atom.
    for (size_t i = 0; i < size_t(Atom::kCount); ++i) {
        const char* name = atom_name(Atom(i));
        cookies.push_back(xcb_intern_atom(fConnection, 0, uint16_t(strlen(name)), name));
    }
    for (size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(fConnection, cookies[i], nullptr));
        // No reply means the connection broke or the request failed. Cookies not yet read go with
        // the connection, which Open then destroys.
        if (!reply) {
            if (whyNot) *whyNot = "the X display \"" + fDisplayName + "\" does not answer";
            return false;
        }
        fAtoms.Set(Atom(i), reply->atom);
    }

    // The extension data belongs to XCB's cache and must not be freed, hence a plain pointer here
    // and a Reply for the version.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(fConnection, &xcb_shm_id);
    if (shm && shm->present) {
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(fConnection, xcb_shm_query_version(fConnection), nullptr));
        // Says that the server speaks the extension, not that it can attach this machine's memory:
        // a server reached over a network cannot.
        fHasShm = version != nullptr;
    }
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(fConnection, &xcb_input_id);
    if (xi && xi->present) {
        // Raw events on the root window need XInput 2.0; 2.2 is what we announce.
        Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
            fConnection, xcb_input_xi_query_version(fConnection, 2, 2), nullptr));
        if (version && version->major_version >= 2) fXInputOpcode = xi->major_opcode;
    }
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(fConnection, &xcb_xkb_id);
    if (xkb && xkb->present) {
        Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
            fConnection,
            xcb_xkb_use_extension(fConnection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
            nullptr));
        // The server must accept this version before it takes other XKB requests; otherwise the
        // base stays 0, as if the extension were missing.
        if (use && use->supported) fXkbEventBase = xkb->first_event;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(fConnection, &xcb_damage_id);
    if (damage && damage->present) {
        // Every connection that sends its requests must have asked for the version first.
        Reply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
            fConnection,
            xcb_damage_query_version(fConnection, XCB_DAMAGE_MAJOR_VERSION,
                                     XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        if (version && version->major_version >= 1) fDamageEventBase = damage->first_event;
    }
    // XCB counts in units of four bytes: 65535 units are 262140 bytes.
    fMaxRequestBytes = xcb_get_maximum_request_length(fConnection) * 4;
    _FindVisuals();
    return true;
}

// Finds the visual by its id under each depth of the screen. `out` stays untouched when the id is
// unknown or its class has no fixed colour masks, but is already filled in when only the bits per
// pixel rule the visual out.
bool X11Connection::FormatOfVisual(xcb_visualid_t visual, VisualChoice* out) const {
    const xcb_setup_t* setup = xcb_get_setup(fConnection);
    for (auto depths = xcb_screen_allowed_depths_iterator(fScreen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id != visual) continue;
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
                v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                return false;
            out->id = visual;
            out->depth = depths.data->depth;
            out->format.redMask = v.data->red_mask;
            out->format.greenMask = v.data->green_mask;
            out->format.blueMask = v.data->blue_mask;
            out->format.bigEndian = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
            // Stays 0 when the server lists no pixmap format for this depth, and the last test
            // then answers false.
            out->format.bitsPerPixel = 0;
            for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
                if (f.data->depth != out->depth) continue;
                out->format.bitsPerPixel = f.data->bits_per_pixel;
                out->format.scanlinePad = f.data->scanline_pad;
            }
            uint32_t colours = v.data->red_mask | v.data->green_mask | v.data->blue_mask;
            // Shifting a 32-bit value by 32 is undefined, so depth 32 has its own case. Bits of
            // the depth that no colour uses count as alpha: with 8-bit colours in the low 24 bits,
            // depth 32 gives 0xff000000 and depth 24 gives 0.
            uint32_t all = out->depth >= 32 ? 0xffffffffu : ((1u << out->depth) - 1);
            out->format.alphaMask = all & ~colours;
            int bpp = out->format.bitsPerPixel;
            return bpp == 16 || bpp == 24 || bpp == 32;
        }
    }
    return false;
}

void X11Connection::_FindVisuals() {
    // A failure here does not fail the setup; a root visual without fixed masks leaves the id at
    // 0.
    FormatOfVisual(fScreen->root_visual, &fRootVisual);
    fRootVisual.format.alphaMask = 0;  // the root has no alpha, whatever its depth says
    for (auto depths = xcb_screen_allowed_depths_iterator(fScreen); depths.rem;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) continue;
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            VisualChoice choice;
            // The class is tested here as well because FormatOfVisual also accepts DirectColor.
            // The first match wins; with none, the id stays 0 and ArgbVisual() answers null.
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                FormatOfVisual(v.data->visual_id, &choice) && choice.format.alphaMask) {
                fArgbVisual = choice;
                return;
            }
        }
    }
}

void X11Connection::Sync() {
    // The answer itself is of no interest: the server handles a connection's requests in order, so
    // a reply to this one proves that the earlier ones are done. On a broken connection the reply
    // is null, which free() accepts.
    free(xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
}

void X11Connection::ReportQueuedErrors() {
    // Where a thread reads the events, draining the queue here would take them from it.
    if (!fRequestsOnly) return;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(fConnection)) {
        // The top bit only marks events sent by a client; type 0 is an error. Anything else in the
        // queue is dropped unprinted.
        if ((event->response_type & ~0x80) == 0)
            Report(reinterpret_cast<xcb_generic_error_t*>(event), nullptr);
        free(event);
    }
}

// Costs a round trip and creates the atom if it is new. XCB_ATOM_NONE means that no answer came.
xcb_atom_t X11Connection::Intern(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        fConnection, xcb_intern_atom(fConnection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// `cookie` must come from a _checked request; for the others XCB delivers the error as an event
// instead.
bool X11Connection::Check(xcb_void_cookie_t cookie, const char* what) {
    xcb_generic_error_t* error = xcb_request_check(fConnection, cookie);
    // A broken connection yields no error either, so silence counts as success only while the
    // connection works.
    if (!error) return !HasFailed();
    Report(error, what);
    free(error);
    return false;
}

void X11Connection::Report(const xcb_generic_error_t* error, const char* what) {
    if (!error) return;
    std::lock_guard<std::mutex> lock(fReportLock);
    // The key leaves out the resource and `what`: error 3 from request 12.0 on two windows is
    // printed for the first one only.
    if (!fReported.emplace(error->error_code, error->major_code, error->minor_code).second) return;
    fprintf(stderr, "X11: %s failed: %s (error %d, request %d.%d, resource 0x%x)\n",
            what ? what : "a request", error_name(error->error_code), error->error_code,
            error->major_code, error->minor_code, error->resource_id);
}

}  // namespace kit::x11
