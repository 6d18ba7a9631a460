#include "io/win/error_map.h"

#include <gtest/gtest.h>

#include <string>

#include "model/texts.h"

#ifdef _WIN32
#include <windows.h>

// The codes are the system's.
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kErrorTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorInvalidDrive == ERROR_INVALID_DRIVE);
static_assert(kErrorWriteProtect == ERROR_WRITE_PROTECT);
static_assert(kErrorBadUnit == ERROR_BAD_UNIT);
static_assert(kErrorNotReady == ERROR_NOT_READY);
static_assert(kErrorCrc == ERROR_CRC);
static_assert(kErrorSeek == ERROR_SEEK);
static_assert(kErrorNotDosDisk == ERROR_NOT_DOS_DISK);
static_assert(kErrorSectorNotFound == ERROR_SECTOR_NOT_FOUND);
static_assert(kErrorWriteFault == ERROR_WRITE_FAULT);
static_assert(kErrorReadFault == ERROR_READ_FAULT);
static_assert(kErrorGenFailure == ERROR_GEN_FAILURE);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorLockViolation == ERROR_LOCK_VIOLATION);
static_assert(kErrorHandleDiskFull == ERROR_HANDLE_DISK_FULL);
static_assert(kErrorCannotMake == ERROR_CANNOT_MAKE);
static_assert(kErrorDiskFull == ERROR_DISK_FULL);
static_assert(kErrorInvalidName == ERROR_INVALID_NAME);
static_assert(kErrorBadPathname == ERROR_BAD_PATHNAME);
static_assert(kErrorFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE);
static_assert(kErrorDirectory == ERROR_DIRECTORY);
static_assert(kErrorIoDevice == ERROR_IO_DEVICE);
static_assert(kErrorUserMappedFile == ERROR_USER_MAPPED_FILE);
static_assert(kErrorUnrecognizedMedia == ERROR_UNRECOGNIZED_MEDIA);
#endif

namespace {

// A copy of the rows here would only repeat them; what the tables cannot
// show is the fallback.
TEST(WinErrors, UnlistedCodesFallBack) {
  for (uint32_t code : {0u, 1u, 87u, kErrorTooManyOpenFiles, kErrorCannotMake, 99999u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(windowsOpenErrorNumber(code), kTooManyFiles);
    EXPECT_EQ(windowsWriteErrorNumber(code), kDeviceIoError);
  }
}

// A file another process holds is Permission denied wherever it is found
// held: open, lock, or at the cut of a file mapped into memory elsewhere.
TEST(WinErrors, HeldFileIsPermissionDenied) {
  for (uint32_t code : {kErrorSharingViolation, kErrorLockViolation}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(windowsOpenErrorNumber(code), kPermissionDenied);
  }
  for (uint32_t code : {kErrorLockViolation, kErrorUserMappedFile}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(windowsWriteErrorNumber(code), kPermissionDenied);
  }
}

// A device name the system finds nothing behind is an unavailable device;
// every other failure is what it is for a file.
TEST(WinErrors, DeviceWithoutPortIsUnavailable) {
  struct Row {
    uint32_t code;
    int file;    // for a file name
    int device;  // for a device name
  };
  const Row rows[] = {
      {kErrorFileNotFound, kPathNotFound, kDeviceUnavailable},
      {kErrorPathNotFound, kPathNotFound, kDeviceUnavailable},
      {kErrorAccessDenied, kPathFileAccessError, kPathFileAccessError},
      {kErrorSharingViolation, kPermissionDenied, kPermissionDenied},
      {kErrorNotReady, kDiskNotReady, kDiskNotReady},
      {kErrorGenFailure, kDeviceIoError, kDeviceIoError},
      {99999u, kTooManyFiles, kTooManyFiles},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(windowsOpenErrorNumber(row.code), row.file);
    EXPECT_EQ(windowsDeviceOpenErrorNumber(row.code), row.device);
  }
}

// Every code gives an error number that has a message of its own: a number
// mistyped in a table would fall to the unknown number's Device I/O error.
TEST(WinErrors, EveryCodeGivesANumberWithItsMessage) {
  const std::string_view unknown = errorMessage(-1);
  for (uint32_t code = 0; code < 16000; ++code) {
    for (int number : {windowsOpenErrorNumber(code), windowsDeviceOpenErrorNumber(code),
                       windowsWriteErrorNumber(code)}) {
      if (number == kDeviceIoError) continue;
      ASSERT_NE(errorMessage(number), unknown) << "code " << code << " gives " << number;
    }
  }
}

}  // namespace
