// Constants that the interface kit shares with the display under it: window looks, feels and
// flags, view flags and resizing modes, event masks, mouse buttons, modifier keys, key bytes,
// transit codes and the screen id. The interface kit publishes them through
// kit/interface/interface_defs.h. Where the program depends on a number (a look, a feel, a
// resizing mode, a mask) the number is fixed here; the others are this kit's own.
#pragma once

#include "kit/support/support_defs.h"

// How a window is decorated.
enum window_look : uint32 {
    B_TITLED_WINDOW_LOOK = 1,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_BORDERED_WINDOW_LOOK = 20,
};

// How a window stacks and takes part in focus.
enum window_feel : uint32 {
    B_NORMAL_WINDOW_FEEL = 0,
    // Blocks clicks to the application's other normal windows while it is shown.
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    // Stays above the windows of every application.
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// A look and a feel in one word, for the second BWindow constructor.
enum window_type : uint32 {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32 {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_AVOID_FRONT = 0x00000080,
    B_NO_WORKSPACE_ACTIVATION = 0x00000100,
    B_NOT_MINIMIZABLE = 0x00004000,
    // The window is never made active: clicks on it leave the focus where it was.
    B_AVOID_FOCUS = 0x00002000,
    B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

// Workspaces.
enum : uint32 {
    B_CURRENT_WORKSPACE = 0,
    B_ALL_WORKSPACES = 0xffffffff,
};

// View flags.
enum : uint32 {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000,
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x10000000,
    B_NAVIGABLE_JUMP = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000,
    B_SUBPIXEL_PRECISE = 0x01000000,
    B_DRAW_ON_CHILDREN = 0x00800000,
    B_INPUT_METHOD_AWARE = 0x00400000,
};

// Resizing modes: what each edge of a view keeps its distance to when its parent is resized.
// Four nibbles, from the high one down: the view's left, top, right and bottom edge. A nibble
// names the parent edge that the view edge follows: 1 the parent's left, 3 its right (for the
// left and right edges), 2 its top, 4 its bottom (for the top and bottom edges), 5 the parent's
// centre (either axis). A zero nibble follows the left or top. So the modes of the two axes
// combine with |, and following every side is 0x1234.
enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x1010,
    B_FOLLOW_RIGHT = 0x3030,
    B_FOLLOW_LEFT_RIGHT = 0x1030,
    B_FOLLOW_H_CENTER = 0x5050,
    B_FOLLOW_TOP = 0x0202,
    B_FOLLOW_BOTTOM = 0x0404,
    B_FOLLOW_TOP_BOTTOM = 0x0204,
    B_FOLLOW_V_CENTER = 0x0505,
    B_FOLLOW_ALL_SIDES = 0x1234,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// Event masks (BView::SetEventMask): which events a view gets wherever they happen.
enum : uint32 {
    B_POINTER_EVENTS = 1,
    B_KEYBOARD_EVENTS = 2,
};

// Event mask options.
enum : uint32 {
    B_LOCK_WINDOW_FOCUS = 1,
    B_SUSPEND_VIEW_FOCUS = 2,
    // Only the latest pointer position is delivered when several are pending.
    B_NO_POINTER_HISTORY = 4,
    B_FULL_POINTER_HISTORY = 8,
};

// Mouse buttons, as the "buttons" field of mouse messages holds them.
enum : uint32 {
    B_PRIMARY_MOUSE_BUTTON = 1,
    B_SECONDARY_MOUSE_BUTTON = 2,
    B_TERTIARY_MOUSE_BUTTON = 4,
};

// Modifier keys, as modifiers() and the "modifiers" field of input messages hold them. The
// plain names mean either key of a pair; the sided names tell which one is down.
enum : uint32 {
    B_SHIFT_KEY = 0x00000001,
    B_COMMAND_KEY = 0x00000002,
    B_CONTROL_KEY = 0x00000004,
    B_OPTION_KEY = 0x00000008,
    B_CAPS_LOCK = 0x00000010,
    B_SCROLL_LOCK = 0x00000020,
    B_NUM_LOCK = 0x00000040,
    B_MENU_KEY = 0x00000080,
    B_LEFT_SHIFT_KEY = 0x00000100,
    B_RIGHT_SHIFT_KEY = 0x00000200,
    B_LEFT_COMMAND_KEY = 0x00000400,
    B_RIGHT_COMMAND_KEY = 0x00000800,
    B_LEFT_CONTROL_KEY = 0x00001000,
    B_RIGHT_CONTROL_KEY = 0x00002000,
    B_LEFT_OPTION_KEY = 0x00004000,
    B_RIGHT_OPTION_KEY = 0x00008000,
};

// The first byte of a key's "bytes" for keys that are not characters.
enum : uint8 {
    B_HOME = 0x01,
    B_END = 0x04,
    B_INSERT = 0x05,
    B_BACKSPACE = 0x08,
    B_TAB = 0x09,
    B_ENTER = 0x0a,
    B_RETURN = 0x0a,
    B_PAGE_UP = 0x0b,
    B_PAGE_DOWN = 0x0c,
    B_FUNCTION_KEY = 0x10,
    B_ESCAPE = 0x1b,
    B_LEFT_ARROW = 0x1c,
    B_RIGHT_ARROW = 0x1d,
    B_UP_ARROW = 0x1e,
    B_DOWN_ARROW = 0x1f,
    B_SPACE = 0x20,
    B_DELETE = 0x7f,
};

// Where a pointer move stands relative to a view (BView::MouseMoved).
enum : uint32 {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// How text sits across the width of a view (string views, text controls).
enum alignment : int32 {
    B_ALIGN_LEFT = 0,
    B_ALIGN_RIGHT = 1,
    B_ALIGN_CENTER = 2,
};

struct screen_id {
    int32 id;
    constexpr bool operator==(const screen_id& o) const { return id == o.id; }
};
constexpr screen_id B_MAIN_SCREEN_ID = {0};
