#pragma once

#include <span>
#include <string_view>

/// The number of questions in the questionnaire and of answer lines.
constexpr int kFieldCount = 20;

/// The 22-character label of field i (1 to 20): prompt on the screen and
/// prefix of the answer's line in the file.
std::string_view label(int i);

/// One line of the fields' part of the screen and of the file: a fixed text
/// (field 0), or field 1 to 20, its label followed by its answer.
struct LayoutLine {
  std::string_view text;
  int field = 0;
};

/// The fields in order, each section's opening lines before its first
/// field. The questionnaire prints and asks these lines; they are also the
/// file's first lines, with the answers after the labels.
std::span<const LayoutLine> fieldLayout();
