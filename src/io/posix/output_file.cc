#include "io/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/console_state.h"
#include "io/file_name.h"
#include "io/posix/error_map.h"

namespace {

/// The directories of the file system, read entry by entry into a buffer
/// on the stack, without the heap that opendir takes.
class FileSystemLister final : public DirectoryLister {
 public:
  void list(const std::string& path, EntryChoice& choice) const override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(struct dirent64) char buffer[4096];
    ssize_t n;
    while ((n = getdents64(fd, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        choice.offer(entry->d_name);
        at += entry->d_reclen;
      }
    }
    close(fd);
  }
};

}  // namespace

OutputFile& openOutput(Console& c, std::string_view name) {
  // What was printed comes before the file is touched: a failure to show
  // it ends the run with the file as it was.
  flushOutput(c);
  NameCheck check = checkName(name);
  if (check.error) reportFatal(c, check.error, kAtFileName);
  std::string path = resolveCaseBlind(check.path, FileSystemLister());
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
  return takeOutputFile(c, fd, regular);
}

namespace {

bool cutToZero(const OutputFile& f, int* err) {
  if (ftruncate(f.fd, 0) == 0) return true;
  *err = errno;
  return false;
}

bool moveToEnd(const OutputFile& f, int* err) {
  if (lseek(f.fd, 0, SEEK_END) >= 0) return true;
  *err = errno;
  return false;
}

bool closeDescriptor(int fd, int* err) {
  // EINTR: the descriptor is closed all the same on Linux.
  if (close(fd) == 0 || errno == EINTR) return true;
  *err = errno;
  return false;
}

}  // namespace

const FileCalls& platformFileCalls() {
  static constexpr FileCalls kCalls{cutToZero, writeAll, moveToEnd, closeDescriptor,
                                    writeErrorNumber};
  return kCalls;
}
