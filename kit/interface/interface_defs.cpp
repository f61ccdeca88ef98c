#include "kit/interface/interface_defs.h"

#include "kit/display/display.h"

uint32 modifiers() { return kit::Display::Get().Modifiers(); }
