// The X atoms the display uses, interned together in one batch when the connection opens.
#pragma once

#include <array>
#include <cstdint>

namespace kit::x11 {

// The name of each atom is its spelling in the X11 protocols (ICCCM, EWMH, XEmbed, the
// freedesktop system tray and clipboard manager protocols); the _KIT_ ones are the display's own
// (properties and messages on its helper window), named for the kit, not for any one program.
// The list keeps its hand-made lines, a family of atoms each.
// clang-format off
#define KIT_X11_ATOMS(X)                                                                       \
    X(WM_PROTOCOLS) X(WM_DELETE_WINDOW) X(WM_TAKE_FOCUS) X(WM_STATE) X(WM_CHANGE_STATE)       \
    X(WM_CLIENT_LEADER) X(UTF8_STRING) X(STRING) X(TEXT) X(TARGETS) X(TIMESTAMP) X(MULTIPLE)  \
    X(ATOM_PAIR) X(INCR) X(CLIPBOARD) X(CLIPBOARD_MANAGER) X(SAVE_TARGETS) X(NULL_)           \
    X(TEXT_PLAIN_UTF8) X(TEXT_PLAIN)                                                          \
    X(_NET_SUPPORTED) X(_NET_SUPPORTING_WM_CHECK) X(_NET_WM_NAME) X(_NET_WM_ICON_NAME)        \
    X(_NET_WM_PID) X(_NET_WM_ICON) X(_NET_WM_USER_TIME) X(_NET_ACTIVE_WINDOW)                 \
    X(_NET_WM_DESKTOP) X(_NET_CURRENT_DESKTOP) X(_NET_WM_WINDOW_TYPE)                         \
    X(_NET_WM_WINDOW_TYPE_NORMAL) X(_NET_WM_WINDOW_TYPE_DIALOG)                               \
    X(_NET_WM_WINDOW_TYPE_UTILITY) X(_NET_WM_WINDOW_TYPE_POPUP_MENU)                          \
    X(_NET_WM_WINDOW_TYPE_DROPDOWN_MENU) X(_NET_WM_STATE) X(_NET_WM_STATE_ABOVE)              \
    X(_NET_WM_STATE_STICKY) X(_NET_WM_STATE_SKIP_TASKBAR) X(_NET_WM_STATE_SKIP_PAGER)         \
    X(_NET_WM_STATE_MODAL) X(_NET_WM_STATE_HIDDEN) X(_NET_WM_STATE_FOCUSED)                   \
    X(_NET_FRAME_EXTENTS) X(_NET_WM_PING) X(_MOTIF_WM_HINTS) X(_NET_SYSTEM_TRAY_OPCODE)       \
    X(_NET_SYSTEM_TRAY_VISUAL) X(_NET_SYSTEM_TRAY_ORIENTATION) X(_XEMBED) X(_XEMBED_INFO)     \
    X(MANAGER) X(_KIT_SELECTION) X(_KIT_WAKE) X(_KIT_TIME) X(_KIT_TRAY_ANSWER)
// clang-format on

enum class Atom : int {
#define KIT_X11_ATOM_ENUM(name) name,
    KIT_X11_ATOMS(KIT_X11_ATOM_ENUM)
#undef KIT_X11_ATOM_ENUM
        kCount
};

// The protocol name of an atom (NULL_ is "NULL"; the text/plain ones are MIME types).
const char* atom_name(Atom atom);

// Interned atom values, indexed by Atom.
class AtomTable {
public:
    uint32_t operator[](Atom atom) const { return fValues[size_t(atom)]; }
    void Set(Atom atom, uint32_t value) { fValues[size_t(atom)] = value; }

private:
    std::array<uint32_t, size_t(Atom::kCount)> fValues{};
};

}  // namespace kit::x11
