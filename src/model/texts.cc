#include "model/texts.h"

#include <utility>

namespace {

template <size_t N>
std::array<std::string, N> paragraph(const PermissionParagraph& p, std::string_view word) {
  std::array<std::string, N> lines;
  lines[0].append(p.lead).append(word).append(p.tail);
  for (size_t i = 1; i < N; ++i) lines[i] = p.rest[i - 1];
  return lines;
}

}  // namespace

std::array<std::string, 2> buildParagraph(std::string_view word) {
  static_assert(std::size(kBuildParagraphRest) == 1);
  return paragraph<2>(kBuildParagraph, word);
}

std::array<std::string, 4> distributionParagraph(std::string_view word) {
  static_assert(std::size(kDistributionParagraphRest) == 3);
  return paragraph<4>(kDistributionParagraph, word);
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
