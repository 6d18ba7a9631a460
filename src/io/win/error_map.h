#pragma once

#include <cstdint>

/// The Windows error codes (GetLastError) that the tables below name, with
/// the values of the Windows headers.
inline constexpr uint32_t kErrorFileNotFound = 2;
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidDrive = 15;
inline constexpr uint32_t kErrorWriteProtect = 19;
inline constexpr uint32_t kErrorBadUnit = 20;
inline constexpr uint32_t kErrorNotReady = 21;
inline constexpr uint32_t kErrorCrc = 23;
inline constexpr uint32_t kErrorSeek = 25;
inline constexpr uint32_t kErrorNotDosDisk = 26;
inline constexpr uint32_t kErrorSectorNotFound = 27;
inline constexpr uint32_t kErrorWriteFault = 29;
inline constexpr uint32_t kErrorReadFault = 30;
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorSharingViolation = 32;
inline constexpr uint32_t kErrorLockViolation = 33;
inline constexpr uint32_t kErrorHandleDiskFull = 39;
inline constexpr uint32_t kErrorCannotMake = 82;
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorInvalidName = 123;
inline constexpr uint32_t kErrorBadPathname = 161;
inline constexpr uint32_t kErrorFilenameExcedRange = 206;
inline constexpr uint32_t kErrorDirectory = 267;
inline constexpr uint32_t kErrorIoDevice = 1117;
inline constexpr uint32_t kErrorUserMappedFile = 1224;
inline constexpr uint32_t kErrorUnrecognizedMedia = 1785;

/// The error number that ends the run when creating or opening the output
/// file fails with Windows error `code`.
int windowsOpenErrorNumber(uint32_t code);

/// The same for a name that names a character device (PRN, LPT1, COM1 and
/// the like): the system finds no file there when no device stands behind
/// the name, and that device is unavailable.
int windowsDeviceOpenErrorNumber(uint32_t code);

/// The error number for a failure of Windows error `code` while the file is
/// written, cut, moved in or closed.
int windowsWriteErrorNumber(uint32_t code);
