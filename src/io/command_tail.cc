#include "io/command_tail.h"

namespace {

/// The tail of the bytes from begin up to end, or up to a NUL where end is
/// null (a C string, scanned once with no length taken first).
std::string tailOf(const char* p, const char* end) {
  while (p != end && *p == ' ') ++p;
  const char* stop = p;
  while (stop != end && *stop != '\r' && *stop != '\0') ++stop;
  std::string tail(p, static_cast<size_t>(stop - p));
  for (char& c : tail) {
    // a to z only: an unsigned difference below 26.
    if (static_cast<unsigned char>(c - 'a') < 26) c = static_cast<char>(c - ('a' - 'A'));
  }
  return tail;
}

}  // namespace

std::string commandTail(int argc, const char* const* argv) {
  // One argument is the whole line: no copy to join it.
  if (argc == 2) return tailOf(argv[1], nullptr);
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return commandTailOf(line);
}

std::string commandTailOf(std::string_view line) {
  return tailOf(line.data(), line.data() + line.size());
}
