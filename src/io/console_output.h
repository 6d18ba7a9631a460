#pragma once

// The console's output at the bottom: text and beeps put where the route
// sends them, and the writes of standard output and the screen, which give
// the error of a failed write back and report nothing themselves.

#include <optional>
#include <string_view>

struct Console;

/// Text for standard output: to the screen when standard output is the screen.
void emit(Console& c, std::string_view bytes);

/// A beep: the terminal's bell, or BEL for a redirected output.
void beep(Console& c);

/// Sends what is waiting for standard output. Once standard output has
/// failed, what the ending writes goes to standard error, whose own failure
/// has nowhere to be told; once it stalled until a break or an end by
/// signal came, it takes nothing more, so that the ending does not wait for
/// it again. Returns the error number of a write that failed just now.
std::optional<int> sendOutput(Console& c);

/// sendOutput, then the screen brought up to date: the error number of a
/// write to standard output or to the screen that failed just now. From
/// then on what the ending writes goes to standard error where standard
/// output failed, and nothing is shown on a screen that failed.
std::optional<int> sendConsole(Console& c);
