#include "model/texts.h"

#include <utility>

std::array<std::string, 2> buildParagraph(std::string_view word) {
  std::string first = "Authors ";
  first += word;
  first += " use this level as a base to build aditional";
  return {std::move(first), "levels."};
}

std::array<std::string, 4> distributionParagraph(std::string_view word) {
  std::string first = "You ";
  first += word;
  first += " distribute this WAD, provided you include this file, with";
  return {std::move(first), "no modifications. You may distribute this file in any electronic",
          "format (BBS, Diskette, CD, etc) as long as you include this file", "intact."};
}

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
  return errorMessage(kDeviceIoError);
}
