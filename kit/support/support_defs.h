// Basic types, status codes and the clock shared by every layer of the kit.
#pragma once

#include <cstddef>
#include <cstdint>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using status_t = int32;
using bigtime_t = int64;  // microseconds
using thread_id = int32;
using type_code = uint32;
using ssize_t = std::ptrdiff_t;

// Status codes. B_OK is 0; every error is negative.
enum : status_t {
    B_OK = 0,
    B_NO_ERROR = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -2147483647 - 1,
    B_IO_ERROR,
    B_PERMISSION_DENIED,
    B_BAD_INDEX,
    B_BAD_TYPE,
    B_BAD_VALUE,
    B_MISMATCHED_VALUES,
    B_NAME_NOT_FOUND,
    B_NAME_IN_USE,
    B_TIMED_OUT,
    B_INTERRUPTED,
    B_WOULD_BLOCK,
    B_CANCELED,
    B_NO_INIT,
    B_BUSY,
    B_NOT_ALLOWED,
    B_BAD_DATA,
    B_DONT_DO_THAT,
    B_UNSUPPORTED,
    B_BAD_THREAD_ID,
    B_BAD_PORT_ID,
    B_BAD_HANDLER,
    B_BAD_SEM_ID,
    B_ENTRY_NOT_FOUND,
    B_FILE_EXISTS,
    B_FILE_ERROR,
    B_NOT_A_DIRECTORY,
    B_IS_A_DIRECTORY,
    B_DEVICE_FULL,
    B_LINK_LIMIT,
    B_BUFFER_OVERFLOW,
    B_BAD_ADDRESS,
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Microseconds since an arbitrary fixed point (monotonic clock).
bigtime_t system_time();

// A short description of a status code, for error lines.
const char* strerror_status(status_t status);

// Four-character codes as the kit writes them: 'abcd'.
#define B_FOUR_CHAR(a, b, c, d)                                                      \
    ((uint32(uint8(a)) << 24) | (uint32(uint8(b)) << 16) | (uint32(uint8(c)) << 8) | \
     uint32(uint8(d)))
