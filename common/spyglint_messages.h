// What the program's parts say to each other. The parts share no data in memory: they talk
// only by these messages, and the settings travel in fields named like the settings keys, the
// same names that the settings file stores them under. Every code and every key is spelled here
// once; a part that names one by its constant cannot drop a setting through a typo.
//
// Codes: a lower-case 'y' and three capitals for the tray view, the tool windows, the front
// window and the magnifier's refresh; an upper-case 'Y' and three lower-case letters for the
// logo's tick and the settings window's own controls.
#pragma once

#include "kit/support/support_defs.h"

enum : uint32 {
    // To a tool window: wake up (show and follow the pointer); nothing if it is awake.
    MSG_WAKE_UP = 'yWKP',
    // To a tool window: go to sleep (stop, hide, report it); the eyedropper copies nothing.
    MSG_GO_AWAY = 'yGWY',
    // From a tool window to its owner, the tray view, at every sleep.
    MSG_EYEDROPPER_CLOSED = 'yECL',
    MSG_MAGNIFIER_CLOSED = 'yMCL',
    // To the tray view: show, activate and un-minimize the settings window.
    MSG_OPEN_SETTINGS = 'yOPS',
    // To the tray view: make the eyedropper / the magnifier the current tool.
    MSG_USE_EYEDROPPER = 'yUED',
    MSG_USE_MAGNIFIER = 'yUMF',
    // To the tray view: remove the Deskbar item "Spyglint".
    MSG_REMOVE_FROM_TRAY = 'yRFT',
    // From the settings window to a tool window: bool kEyeClickToQuitKey to the eyedropper,
    // bool kMagClickToQuitKey to the magnifier.
    MSG_SET_CLICK_TO_QUIT = 'yCTQ',
    // To the eyedropper: bool kEyeHexKey, copy the hexadecimal (true) or decimal (false) form.
    MSG_SET_COPY_MODE = 'ySCM',
    // To the magnifier: double kMagLevelKey.
    MSG_SET_MAGNIFICATION = 'ySMG',
    // To the magnifier: BRect kMagWindowKey, whose width and height the window takes.
    MSG_SET_WINDOW_SIZE = 'ySWZ',
    // The front window's "Add To Deskbar" button and its check box (int32 "be:value").
    MSG_ADD_TO_TRAY = 'yATT',
    MSG_TOGGLE_PERSIST = 'yPER',
    // The magnify view's refresh runner, to the view itself.
    MSG_UPDATE_MAGNIFIER = 'yUPD',
    // The logo view's frame tick.
    MSG_REDRAW_LOGO = 'Yrdl',
    // The settings window's controls, to the settings window (int32 "be:value").
    MSG_EYE_CLICK_TO_QUIT_CHANGED = 'Yecq',
    MSG_HEX_MODE = 'Yhxm',
    MSG_RGB_MODE = 'Yrgm',
    MSG_MAG_CLICK_TO_QUIT_CHANGED = 'Yctq',
    MSG_MAG_LEVEL_CHANGED = 'Ymgl',
    MSG_WINDOW_SIZE_CHANGED = 'Ywdw',
};

// The settings keys: the fields of the settings file and of the tool-control messages above.
// Copy the hexadecimal form (bool).
inline constexpr char kEyeHexKey[] = "eye_hex";
// Each tool's click to quit (bool).
inline constexpr char kEyeClickToQuitKey[] = "eye_click_to_quit";
inline constexpr char kMagClickToQuitKey[] = "mag_click_to_quit";
// The magnifier window's size: only the rectangle's width and height count (BRect).
inline constexpr char kMagWindowKey[] = "mag_window";
// The magnification level (double).
inline constexpr char kMagLevelKey[] = "mag_level";
// The application folder, which holds the pictures (flattened BPath); in the settings file only.
inline constexpr char kAppPathKey[] = "spyglint_app_path";
