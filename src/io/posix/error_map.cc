/*
 * Turns errno values into the program's error numbers by step: ENOSPC gives kTooManyFiles at the
 * open, kDiskFull in a write.
 */
#include "io/posix/error_map.h"

#include <cerrno>

#include "io/error_table.h"
#include "model/texts.h"

namespace {

using Row = ErrorRow<int>;

// EWOULDBLOCK is a lock held by another; takeRecordLock turns EACCES into it, which would
// otherwise give kPathFileAccessError.
constexpr Row kOpenErrors[] = {
    {ENOENT, kPathNotFound},        {ENOTDIR, kPathNotFound},
    {EACCES, kPathFileAccessError}, {EPERM, kPathFileAccessError},
    {EISDIR, kPathFileAccessError}, {EROFS, kPermissionDenied},
    {ETXTBSY, kPermissionDenied},   {EWOULDBLOCK, kPermissionDenied},
    {EMFILE, kTooManyFiles},        {ENFILE, kTooManyFiles},
    {ENOSPC, kTooManyFiles},        {ENAMETOOLONG, kBadFileName},
    {EINVAL, kBadFileName},         {EIO, kDeviceIoError},
    {ENXIO, kDeviceUnavailable},    {ENODEV, kDeviceUnavailable},
};

// EMFILE comes from writeAll, when waitForRoom cannot watch the descriptor.
constexpr Row kWriteErrors[] = {
    {ENOSPC, kDiskFull},   {EDQUOT, kDiskFull},     {EFBIG, kDiskFull},
    {EIO, kDeviceIoError}, {EMFILE, kTooManyFiles},
};

}  // namespace

int openErrorNumber(int err) { return lookUpError(kOpenErrors, err, kTooManyFiles); }

// An unlisted code, such as EBADF, gives kDeviceIoError.
int writeErrorNumber(int err) { return lookUpError(kWriteErrors, err, kDeviceIoError); }
