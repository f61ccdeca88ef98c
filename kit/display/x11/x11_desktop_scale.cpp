// The desktop's scale from the environment and the X resources.
#include "kit/display/x11/x11_desktop_scale.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/display/scale_fit.h"

namespace kit::x11 {

namespace {

// The X resources, at most 1 MiB of them; empty when there are none.
std::string resources_of(X11Connection& connection) {
    xcb_connection_t* c = connection.Raw();
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, connection.Root(), XCB_ATOM_RESOURCE_MANAGER,
                                                XCB_ATOM_STRING, 0, (1u << 20) / 4),
                               nullptr));
    if (!reply || reply->format != 8) return std::string();
    const char* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(text, size_t(xcb_get_property_value_length(reply.get())));
}

}  // namespace

DeviceScale read_desktop_scale(X11Connection& connection, const std::vector<BRect>& monitors) {
    const std::string resources = resources_of(connection);
    const ScaleSetting setting = DeviceScale::FromSettings(
        std::getenv("SPYGLINT_SCALE"), std::getenv("GDK_SCALE"), resources.c_str());
    const ScaleChoice choice = choose_scale(setting, kTitledWindowRoom, monitors);
    if (!choice.notice.empty())
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, choice.notice.c_str());
    return choice.scale;
}

}  // namespace kit::x11
