#include "io/file_buffer.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "io/console_output.h"
#include "io/console_state.h"
#include "io/platform.h"

OutputFile& takeOutputFile(Console& c, int fd, bool regular) {
  OutputFile& f = c.file;
  f.calls = c.fileCalls;
  f.console = &c;
  f.fd = fd;
  f.regular = regular;
  f.notYetWritten = true;
  f.fill = 0;
  return f;
}

bool addToBuffer(OutputFile& f, std::string_view bytes, FileFailure* failure) {
  while (!bytes.empty()) {
    if (f.fill == f.buffer.size() && !flushBuffer(f, failure)) return false;
    size_t n = std::min(bytes.size(), f.buffer.size() - f.fill);
    std::memcpy(f.buffer.data() + f.fill, bytes.data(), n);
    f.fill += n;
    bytes.remove_prefix(n);
  }
  return true;
}

bool flushBuffer(OutputFile& f, FileFailure* failure) {
  // What was printed reaches standard output and the screen before the
  // file's bytes do; a failure there leaves the file as it stands.
  if (std::optional<int> failed = sendConsole(*f.console); failed && !f.console->ending) {
    *failure = {0, kAtOutput, false, false, *failed};
    return false;
  }
  size_t count = f.fill;
  f.fill = 0;
  if (f.notYetWritten) {
    f.notYetWritten = false;
    int err = 0;
    if (f.regular && !f.calls->cutToZero(f.fd, &err)) {
      *failure = {err, kAtCut};
      return false;
    }
  }
  if (count == 0) return true;
  // A regular file takes its bytes in one write; a pipe or a device may take
  // them in parts.
  WriteResult r = f.calls->write(f.fd, std::string_view(f.buffer.data(), count), f.regular);
  if (r.stopped) {
    *failure = {0, kAtWrite, false, true};
    return false;
  }
  if (r.error != 0) {
    *failure = {r.error, kAtWrite};
    return false;
  }
  if (r.written < count) {
    *failure = {0, kAtWrite, true};
    return false;
  }
  return true;
}

bool closeFile(OutputFile& f, FileFailure* failure) {
  if (f.fd < 0) return true;
  bool ok = flushBuffer(f, failure);
  int err = 0;
  if (ok && f.regular && !f.calls->moveToEnd(f.fd, &err)) {
    *failure = {err, kAtClose};
    ok = false;
  }
  if (!f.calls->closeDescriptor(f.fd, &err) && ok) {
    *failure = {err, kAtClose};
    ok = false;
  }
  f.fd = -1;
  f.fill = 0;
  return ok;
}

void closeQuietly(OutputFile& f) {
  FileFailure ignored;
  closeFile(f, &ignored);
}
