#pragma once

// Standard output of a console under test: a temporary file that the test
// reads back, from where it last read or whole.

#include <cstdio>
#include <string>

class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() {
    if (file_) std::fclose(file_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  bool ok() const { return file_ != nullptr; }
  int fd() const { return fileno(file_); }

  /// What was written since the last call.
  std::string taken() {
    std::string bytes = readFrom(read_);
    read_ += bytes.size();
    return bytes;
  }

  /// Everything written so far, read without moving the place of taken().
  std::string all() { return readFrom(0); }

 private:
  std::string readFrom(size_t offset) {
    std::string bytes;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) bytes.append(buffer, n);
    // Back to the end, where the console's next writes go.
    std::fseek(file_, 0, SEEK_END);
    return bytes;
  }

  std::FILE* file_;
  size_t read_ = 0;  ///< bytes already taken
};
