// Constants of the interface layer: window looks, feels and flags, view flags and resizing modes,
// event masks, mouse buttons, modifier keys, key bytes, transit codes and the screen id (they
// live under the display, which shares them), and the modifier keys held now.
#pragma once

#include "kit/graphics/interface_defs.h"
#include "kit/support/point.h"
#include "kit/support/support_defs.h"

// The modifier keys held now, as the display knows them (opens the display on first use).
uint32 modifiers();
// Where the pointer is now (screen coordinates) and which buttons are down, either may be
// null. B_OK; opens the display on first use.
status_t get_mouse(BPoint* screenWhere, uint32* buttons);
