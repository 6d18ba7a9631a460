#pragma once

#include <string_view>

/// The number of questions in the questionnaire and of answer lines.
constexpr int kFieldCount = 20;

/// The 22-character label of field i (1 to 20): prompt on the screen and
/// prefix of the answer's line in the file.
std::string_view label(int i);
