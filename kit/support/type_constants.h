// Type codes of message fields and flattened objects.
#pragma once

#include "kit/support/support_defs.h"

// Tags kinds of data with 32-bit codes written as four-character literals. The compiler defines
// their byte order; GCC and Clang put the first character highest, making 'BOOL' 0x424F4F4C.
enum : type_code {
    B_ANY_TYPE = 'ANYT',
    B_BOOL_TYPE = 'BOOL',
    B_INT8_TYPE = 'BYTE',
    B_INT16_TYPE = 'SHRT',
    B_INT32_TYPE = 'LONG',
    B_INT64_TYPE = 'LLNG',
    B_UINT8_TYPE = 'UBYT',
    B_UINT16_TYPE = 'USHT',
    B_UINT32_TYPE = 'ULNG',
    B_UINT64_TYPE = 'ULLG',
    B_FLOAT_TYPE = 'FLOT',
    B_DOUBLE_TYPE = 'DBLE',
    B_STRING_TYPE = 'CSTR',
    B_POINT_TYPE = 'BPNT',
    B_RECT_TYPE = 'RECT',
    B_RGB_COLOR_TYPE = 'RGBC',
    B_POINTER_TYPE = 'PNTR',
    B_MESSENGER_TYPE = 'MSNG',
    B_MESSAGE_TYPE = 'MSGG',
    B_RAW_TYPE = 'RAWT',
    B_MIME_TYPE = 'MIME',
    B_REF_TYPE = 'RREF',
};
