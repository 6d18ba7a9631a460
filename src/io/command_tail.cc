#include "io/command_tail.h"

std::string commandTail(int argc, const char* const* argv) {
  // One argument is the whole line: no copy to join it.
  if (argc == 2) return commandTailOf(argv[1]);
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
  size_t end = start;
  while (end < line.size() && line[end] != '\r' && line[end] != '\0') ++end;
  std::string tail(line.substr(start, end - start));
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}
