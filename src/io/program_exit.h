#pragma once

/// How the process ends, once the terminal is given back and the file is
/// closed.
struct ProgramExit {
  int status = 0;
  int signal = 0;  ///< nonzero: end the process by this signal instead
};
