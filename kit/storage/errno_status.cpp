#include "kit/storage/errno_status.h"

#include <cerrno>

namespace kit {

status_t status_from_errno(int error) {
    switch (error) {
        case 0:
            return B_OK;
        case ENOENT:
            return B_ENTRY_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return B_PERMISSION_DENIED;
        case EEXIST:
            return B_FILE_EXISTS;
        case ENOTDIR:
            return B_NOT_A_DIRECTORY;
        case EISDIR:
            return B_IS_A_DIRECTORY;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return B_DEVICE_FULL;
        case ELOOP:
            return B_LINK_LIMIT;
        case ENOMEM:
            return B_NO_MEMORY;
        case EINVAL:
        case ENAMETOOLONG:
            return B_BAD_VALUE;
        case EBUSY:
        case ETXTBSY:
            return B_BUSY;
        case EINTR:
            return B_INTERRUPTED;
        case EAGAIN:
            return B_WOULD_BLOCK;
        case EFAULT:
            return B_BAD_ADDRESS;
        case EBADF:
            return B_FILE_ERROR;
        case EIO:
            return B_IO_ERROR;
        case ENOTSUP:
            return B_UNSUPPORTED;
        // Values not listed end here, such as EMFILE when the process has no descriptors left, so
        // B_ERROR does not identify a cause.
        default:
            return B_ERROR;
    }
}

}  // namespace kit
