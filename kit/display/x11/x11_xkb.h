// The keyboard extension's XCB header, for C++: it names a structure member `explicit`, which is a
// keyword here, so the member is renamed while the header is read. Include this, never the header.
#pragma once

#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
