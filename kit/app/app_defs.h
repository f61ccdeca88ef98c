// Command codes of the messages the kit itself sends: the application's life, replies, and the
// events a display reports to windows. The values are this kit's own; programs use their own
// four-character codes, which never begin with 'k' followed by a lower-case letter.
#pragma once

#include "kit/support/support_defs.h"

enum : uint32 {
    // The application and loopers
    B_ARGV_RECEIVED = 'karg',  // fields: int32 "argc", strings "argv"
    B_READY_TO_RUN = 'krdy',
    B_QUIT_REQUESTED = 'kqrq',  // a synchronous sender gets a reply with bool "result"
    B_ABOUT_REQUESTED = 'kabt',
    B_PULSE = 'kpls',
    B_APP_ACTIVATED = 'kaac',  // bool "active"

    // Replies
    B_REPLY = 'krpl',                   // a plain acknowledgement
    B_NO_REPLY = 'knrp',                // the receiver dropped the message without answering
    B_MESSAGE_NOT_UNDERSTOOD = 'knun',  // no handler on the chain knew the command

    // Input events a display reports to a window
    B_MOUSE_DOWN = 'kmdn',
    B_MOUSE_UP = 'kmup',
    B_MOUSE_MOVED = 'kmmv',
    B_MOUSE_WHEEL_CHANGED = 'kmwh',
    B_KEY_DOWN = 'kkdn',
    B_KEY_UP = 'kkup',
    B_UNMAPPED_KEY_DOWN = 'kukd',
    B_UNMAPPED_KEY_UP = 'kuku',
    B_MODIFIERS_CHANGED = 'kmod',

    // Window events
    B_WINDOW_ACTIVATED = 'kwac',  // bool "active"
    B_WINDOW_MOVED = 'kwmv',      // BPoint "where"
    B_WINDOW_RESIZED = 'kwrs',    // float "width", "height"
    B_VIEW_MOVED = 'kvmv',
    B_VIEW_RESIZED = 'kvrs',
    B_ZOOM = '_WZM',
    B_MINIMIZE = 'kmin',  // bool "minimize"
    B_SCREEN_CHANGED = 'kscr',
    B_WORKSPACE_ACTIVATED = 'kwsp',
    B_UPDATE_REQUESTED = 'kupd',  // the display lost some of a window's pixels

    // Data exchange
    B_SIMPLE_DATA = 'ksmp',
    B_CLIPBOARD_CHANGED = 'kclp',
    B_CANCEL = 'kcan',
};
