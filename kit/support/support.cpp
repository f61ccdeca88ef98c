/*
 * Supplies the monotonic clock and the wording of status codes for error lines. The two functions
 * are independent and keep no state of their own.
 */
#include <chrono>

#include "kit/support/support_defs.h"

bigtime_t system_time() {
    using namespace std::chrono;
    // steady_clock does not jump when the wall clock is set, so the difference of two readings is
    // a usable duration, while a single reading is not a date. The cast drops the fraction: 1999
    // nanoseconds count as 1 microsecond.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Returns string literals, so the result is never null, stays valid for the whole run and must not
// be freed.
const char* strerror_status(status_t status) {
    switch (status) {
        // B_NO_ERROR has the same value, 0, so a second label for it would not compile.
        case B_OK:
            return "no error";
        case B_ERROR:
            return "general error";
        case B_NO_MEMORY:
            return "out of memory";
        case B_IO_ERROR:
            return "input/output error";
        case B_PERMISSION_DENIED:
            return "permission denied";
        case B_BAD_INDEX:
            return "index out of range";
        case B_BAD_TYPE:
            return "bad type";
        case B_BAD_VALUE:
            return "invalid argument";
        case B_MISMATCHED_VALUES:
            return "mismatched values";
        case B_NAME_NOT_FOUND:
            return "name not found";
        case B_NAME_IN_USE:
            return "name in use";
        case B_TIMED_OUT:
            return "timed out";
        case B_INTERRUPTED:
            return "interrupted";
        case B_WOULD_BLOCK:
            return "operation would block";
        case B_CANCELED:
            return "canceled";
        case B_NO_INIT:
            return "not initialised";
        case B_BUSY:
            return "busy";
        case B_NOT_ALLOWED:
            return "operation not allowed";
        case B_BAD_DATA:
            return "malformed data";
        case B_DONT_DO_THAT:
            return "invalid operation";
        case B_UNSUPPORTED:
            return "not supported";
        case B_BAD_THREAD_ID:
            return "no such thread";
        case B_BAD_PORT_ID:
            return "no such port";
        case B_BAD_HANDLER:
            return "no such handler";
        case B_BAD_SEM_ID:
            return "no such semaphore";
        case B_ENTRY_NOT_FOUND:
            return "no such file or directory";
        case B_FILE_EXISTS:
            return "file exists";
        case B_FILE_ERROR:
            return "file error";
        case B_NOT_A_DIRECTORY:
            return "not a directory";
        case B_IS_A_DIRECTORY:
            return "is a directory";
        case B_DEVICE_FULL:
            return "no space left on device";
        case B_LINK_LIMIT:
            return "too many symbolic links";
        case B_BUFFER_OVERFLOW:
            return "buffer overflow";
        case B_BAD_ADDRESS:
            return "bad address";
        // Catches values outside the enum, including positive ones such as a thread id passed by
        // mistake, and codes added to the enum without a case here.
        default:
            return "unknown error";
    }
}
