#pragma once

#include <string>

/// The command tail: the arguments joined with single blanks, leading blanks
/// skipped, cut at the first carriage return or NUL, a to z raised to
/// capitals. Every other byte stays as it is.
std::string commandTail(int argc, const char* const* argv);
