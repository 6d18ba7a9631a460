#pragma once

#include <cstddef>

/// One row of a platform's error map: a system error code (errno, or a
/// Windows error code) and the error number that ends the run for it.
template <typename Code>
struct ErrorRow {
  Code code;
  int number;
};

/// The error number of `code` in the table, or `otherwise` where it is not
/// listed.
template <typename Code, size_t N>
constexpr int lookUpError(const ErrorRow<Code> (&rows)[N], Code code, int otherwise) {
  for (const ErrorRow<Code>& row : rows) {
    if (row.code == code) return row.number;
  }
  return otherwise;
}
