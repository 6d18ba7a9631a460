#pragma once

#include <string>
#include <string_view>

/// The command tail: the arguments joined with single blanks, leading blanks
/// skipped, cut at the first carriage return or NUL, a to z raised to
/// capitals. Every other byte stays as it is.
std::string commandTail(int argc, const char* const* argv);

/// The same rules for a command line that comes as one string after the
/// program's name: leading blanks skipped, cut at the first carriage return
/// or NUL, a to z raised to capitals.
std::string commandTailOf(std::string_view line);
