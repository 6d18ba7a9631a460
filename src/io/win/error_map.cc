#include "io/win/error_map.h"

#include "io/error_table.h"
#include "model/texts.h"

namespace {

using Row = ErrorRow<uint32_t>;

/// Creating or opening the file. Everything not listed, among it no handle
/// free (4), a directory that cannot take the name (82) and a full disk
/// (112, 39), is Too many files.
constexpr Row kOpenErrors[] = {
    {kErrorPathNotFound, kPathNotFound},          // the system cannot find the path
    {kErrorFileNotFound, kPathNotFound},          // ... the file
    {kErrorDirectory, kPathNotFound},             // a directory name is not one
    {kErrorAccessDenied, kPathFileAccessError},   // a read-only file, a directory of the name
    {kErrorSharingViolation, kPermissionDenied},  // another process holds it open
    {kErrorLockViolation, kPermissionDenied},     // another process locked part of it
    {kErrorWriteProtect, kPermissionDenied},      // the medium is write-protected
    {kErrorInvalidName, kBadFileName},            // the name's syntax is wrong
    {kErrorBadPathname, kBadFileName},            // the path is invalid
    {kErrorFilenameExcedRange, kBadFileName},     // the name or extension is too long
    {kErrorInvalidDrive, kDeviceUnavailable},     // no such drive
    {kErrorBadUnit, kDeviceUnavailable},          // no such device
    {kErrorNotReady, kDiskNotReady},              // the device is not ready
    {kErrorNotDosDisk, kDiskMediaError},          // the disk cannot be accessed
    {kErrorUnrecognizedMedia, kDiskMediaError},   // the medium is not formatted
    {kErrorWriteFault, kDeviceFault},             // the device cannot be written
    {kErrorCrc, kDeviceIoError},                  // a data error
    {kErrorSeek, kDeviceIoError},                 // a track cannot be found
    {kErrorSectorNotFound, kDeviceIoError},       // a sector cannot be found
    {kErrorReadFault, kDeviceIoError},            // the device cannot be read
    {kErrorGenFailure, kDeviceIoError},           // a device does not work: general failure
    {kErrorIoDevice, kDeviceIoError},             // an I/O device error
};

/// Writing, cutting, moving in and closing. Everything not listed is Device
/// I/O error.
constexpr Row kWriteErrors[] = {
    {kErrorDiskFull, kDiskFull},                 // not enough space on the disk
    {kErrorHandleDiskFull, kDiskFull},           // the disk is full
    {kErrorWriteFault, kDeviceFault},            // the device cannot be written
    {kErrorWriteProtect, kPermissionDenied},     // the medium is write-protected
    {kErrorLockViolation, kPermissionDenied},    // another process locked part of it
    {kErrorUserMappedFile, kPermissionDenied},   // another process mapped it: cannot be cut
    {kErrorNotReady, kDiskNotReady},             // the device is not ready
    {kErrorNotDosDisk, kDiskMediaError},         // the disk cannot be accessed
    {kErrorUnrecognizedMedia, kDiskMediaError},  // the medium is not formatted
};

}  // namespace

int windowsOpenErrorNumber(uint32_t code) { return lookUpError(kOpenErrors, code, kTooManyFiles); }

int windowsDeviceOpenErrorNumber(uint32_t code) {
  if (code == kErrorFileNotFound || code == kErrorPathNotFound) return kDeviceUnavailable;
  return windowsOpenErrorNumber(code);
}

int windowsWriteErrorNumber(uint32_t code) {
  return lookUpError(kWriteErrors, code, kDeviceIoError);
}
