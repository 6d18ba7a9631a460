#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/byte_io.h"
#include "io/console_state.h"
#include "io/errno_map.h"
#include "io/file_name.h"
#include "io/output_file.h"
#include "model/texts.h"

namespace {

std::optional<std::vector<std::string>> listDirectory(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  return names;
}

/// A failure: the errno of the call that failed and where it was.
struct Failure {
  int err = 0;
  Location where{};
  bool diskFull = false;  ///< fewer bytes written than asked
  bool stopped = false;   ///< a break or an end by signal came while the write waited
};

/// Writes the buffer to the disk, cutting the file to length zero first
/// the first time. The buffer is emptied before the cut and the write, so
/// the bytes of a failed one are lost and the closing never writes them
/// over an old file that could not be cut.
bool flushBuffer(OutputFile& f, Failure* failure) {
  size_t count = f.fill;
  f.fill = 0;
  if (f.notYetWritten) {
    f.notYetWritten = false;
    if (f.regular && ftruncate(f.fd, 0) != 0) {
      *failure = {errno, kAtCut};
      return false;
    }
  }
  if (count == 0) return true;
  // A regular file takes its bytes in one write; a pipe or a device may take
  // them in parts.
  WriteResult r = writeAll(f.fd, std::string_view(f.buffer.data(), count), f.regular);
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

/// Flushes, moves to the end and closes; the file is closed whatever fails.
bool closeFile(OutputFile& f, Failure* failure) {
  if (f.fd < 0) return true;
  bool ok = flushBuffer(f, failure);
  if (ok && lseek(f.fd, 0, SEEK_END) < 0 && f.regular) {
    *failure = {errno, kAtClose};
    ok = false;
  }
  if (close(f.fd) != 0 && ok && errno != EINTR) {
    *failure = {errno, kAtClose};
    ok = false;
  }
  f.fd = -1;
  f.fill = 0;
  return ok;
}

[[noreturn]] void fail(Console& c, OutputFile& f, const Failure& failure) {
  if (failure.stopped) {
    // Not a failure of the file: act on the signal, whose ending closes it.
    checkSignals(c);
    std::abort();  // not reached: a break or an end by signal is recorded
  }
  if (failure.diskFull) {
    // The disk took only part: close at once, keeping what it accepted.
    // Already reported as the disk being full: a failing close adds nothing.
    if (f.fd >= 0) close(f.fd);
    f.fd = -1;
    reportFatal(c, kDiskFull, failure.where);
  }
  reportFatal(c, writeErrorNumber(failure.err), failure.where);
}

}  // namespace

OutputFile& openOutput(Console& c, std::string_view name) {
  NameCheck check = checkName(name);
  if (check.error) reportFatal(c, check.error, kAtFileName);
  std::string path = resolveCaseBlind(check.path, listDirectory);
  // Not cut here: an existing file keeps its content until the first data
  // reaches it. O_NONBLOCK keeps a FIFO without a reader from hanging the run.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) reportFatal(c, openErrorNumber(errno), kAtOpen);
  // Blocking again for the writes; where that fails, a write that would block
  // waits for room in the one write loop all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st = {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);  // nothing written yet: the lock's failure is the one reported
    reportFatal(c, openErrorNumber(err), kAtLock);
  }
  c.file = OutputFile{};
  c.file.fd = fd;
  c.file.regular = regular;
  c.file.notYetWritten = true;
  return c.file;
}

void writeLine(Console& c, OutputFile& f, std::string_view text) {
  Failure failure;
  auto put = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      if (f.fill == f.buffer.size() && !flushBuffer(f, &failure)) fail(c, f, failure);
      size_t n = std::min(bytes.size(), f.buffer.size() - f.fill);
      std::memcpy(f.buffer.data() + f.fill, bytes.data(), n);
      f.fill += n;
      bytes.remove_prefix(n);
    }
  };
  put(text);
  put("\r\n");
}

void closeOutput(Console& c, OutputFile& f) {
  Failure failure;
  if (f.fd >= 0 && !closeFile(f, &failure)) fail(c, f, failure);
}

void closeQuietly(OutputFile& f) {
  Failure ignored;
  closeFile(f, &ignored);
}
