#include "io/posix/error_map.h"

#include <cerrno>

#include "model/texts.h"

namespace {

struct Row {
  int err;
  int number;
};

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

constexpr Row kWriteErrors[] = {
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EFBIG, kDiskFull},
    {EIO, kDeviceIoError},
};

template <size_t N>
int lookUp(const Row (&rows)[N], int err, int otherwise) {
  for (const Row& row : rows) {
    if (row.err == err) return row.number;
  }
  return otherwise;
}

}  // namespace

int openErrorNumber(int err) { return lookUp(kOpenErrors, err, kTooManyFiles); }

int writeErrorNumber(int err) { return lookUp(kWriteErrors, err, kDeviceIoError); }
