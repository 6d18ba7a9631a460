#include "io/command_tail.h"

std::string commandTail(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return commandTailOf(line);
}

std::string commandTailOf(std::string_view line) {
  size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return "";
  std::string tail;
  for (size_t i = start; i < line.size() && line[i] != '\r' && line[i] != '\0'; ++i) {
    char c = line[i];
    tail += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return tail;
}
