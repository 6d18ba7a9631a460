// The console's output at the bottom: text and beeps put where the route
// sends them, and the writes of standard output and the screen. A failed
// write is given back to the caller, which reports it or not.

#include "io/console_output.h"

#include "io/console_state.h"
#include "io/platform.h"
#include "model/texts.h"

namespace {

/// Where the report goes when standard output itself failed.
constexpr int kStandardError = 2;

/// The error number of a failed write to standard output, as for the
/// output file: a write that took nothing without an error is a full disk.
int outputErrorNumber(const Console& c, int err) {
  return err == 0 ? kDiskFull : c.fileCalls->errorNumber(err);
}

}  // namespace

std::optional<int> sendOutput(Console& c) {
  std::optional<int> failed;
  if (c.out.empty()) return failed;
  if (c.outFailed) {
    writeAll(kStandardError, c.out);
  } else if (!c.outStalled) {
    const WriteResult r = writeAll(c.outFd, c.out);
    if (r.stopped) {
      c.outStalled = true;
    } else if (r.written < c.out.size()) {
      c.outFailed = true;
      failed = outputErrorNumber(c, r.error);
      // An ending already under way tells what it was writing there.
      if (c.ending) writeAll(kStandardError, c.out);
    }
  }
  c.out.clear();
  return failed;
}

void emit(Console& c, std::string_view bytes) {
  if (textOnScreen(c)) {
    c.terminal->screen().write(bytes);
  } else {
    c.out += bytes;
  }
}

void beep(Console& c) {
  if (textOnScreen(c)) {
    c.terminal->bell();
  } else {
    c.out += '\a';
  }
}

std::optional<int> sendConsole(Console& c) {
  std::optional<int> failed = sendOutput(c);
  if (screenShows(c)) {
    c.terminal->render();
    if (const int err = c.terminal->screenError(); err != 0) {
      // The screen is gone: nothing more is shown on it. Where it stood for
      // standard output, that has failed, and what the ending writes goes
      // to standard error.
      if (c.route == Route::kScreen) c.outFailed = true;
      c.route = Route::kOutput;
      if (!failed) failed = c.fileCalls->errorNumber(err);
    }
  }
  return failed;
}
