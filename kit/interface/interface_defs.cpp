/*
 * Answers global input queries by forwarding each call to the shared display object, so nothing is
 * cached here.
 */
#include "kit/interface/interface_defs.h"

#include "kit/display/display.h"

uint32 modifiers() { return kit::Display::Get().Modifiers(); }

status_t get_mouse(BPoint* screenWhere, uint32* buttons) {
    kit::Display& display = kit::Display::Get();
    if (screenWhere) *screenWhere = display.PointerPosition();
    if (buttons) *buttons = display.PointerButtons();
    return B_OK;
}
