/*
 * Turns an error number into its message by searching a small constant table from the top.
 */
#include "model/texts.h"

std::string_view errorMessage(int errorNumber) {
  struct Row {
    int number;
    std::string_view message;
  };
  static constexpr Row kMessages[] = {
      {kDeviceFault, "Device fault"},
      {kDiskFull, "Disk full"},
      {kInputPastEnd, "Input past end of file"},
      {kBadFileName, "Bad file name"},
      {kTooManyFiles, "Too many files"},
      {kDeviceUnavailable, "Device unavailable"},
      {kPermissionDenied, "Permission denied"},
      {kDiskNotReady, "Disk not ready"},
      {kDiskMediaError, "Disk-media error"},
      {kPathFileAccessError, "Path/File access error"},
      {kPathNotFound, "Path not found"},
      {kDeviceIoError, "Device I/O error"},
  };
  for (const Row& row : kMessages) {
    if (row.number == errorNumber) return row.message;
  }
  // This call ends after one step because kDeviceIoError has a row in the table; without that row
  // an unknown number would recurse endlessly.
  return errorMessage(kDeviceIoError);
}
