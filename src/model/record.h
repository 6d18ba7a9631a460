#pragma once

#include <array>
#include <string>

#include "model/field_table.h"

/// The answers of one run, carried from the dialogue to the file writer.
struct DescriptionRecord {
  /// The answer to field i (1 to 20), exactly as typed.
  std::string& answer(int i) { return answers.at(static_cast<size_t>(i - 1)); }
  const std::string& answer(int i) const { return answers.at(static_cast<size_t>(i - 1)); }

  std::array<std::string, kFieldCount> answers;
  std::string buildPermission;
  std::string distributionPermission;
};
