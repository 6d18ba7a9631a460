#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/field_table.h"

/// The longest answer a record holds: the longest line the author can type.
inline constexpr size_t kMaxAnswerLength = 255;

/// One answer exactly as typed, 0 to kMaxAnswerLength bytes, held in place:
/// a run keeps its answers without the heap.
class Answer {
 public:
  /// Takes a copy of the text; a line read never has more than
  /// kMaxAnswerLength bytes, and no more are kept.
  Answer& operator=(std::string_view text) {
    size_ = static_cast<uint8_t>(std::min(text.size(), kMaxAnswerLength));
    std::copy_n(text.data(), size_, bytes_.data());
    return *this;
  }

  operator std::string_view() const { return std::string_view(bytes_.data(), size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::array<char, kMaxAnswerLength> bytes_;
  uint8_t size_ = 0;
};

/// The answers of one run, carried from the dialogue to the file writer.
struct DescriptionRecord {
  /// The answer to field i (1 to 20), exactly as typed.
  Answer& answer(int i) { return answers.at(static_cast<size_t>(i - 1)); }
  const Answer& answer(int i) const { return answers.at(static_cast<size_t>(i - 1)); }

  std::array<Answer, kFieldCount> answers;
  std::string buildPermission;
  std::string distributionPermission;
};
