#include "io/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/posix/system_features.h"
#if VIVIVED_HAVE_FLOCK
#include <sys/file.h>
#endif

#include <cerrno>

#include "io/console_state.h"
#include "io/file_name.h"
#include "io/posix/error_map.h"

namespace {

/// The directories of the file system, read entry by entry.
class FileSystemLister final : public DirectoryLister {
 public:
  void list(const std::string& path, EntryChoice& choice) const override {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    while (const struct dirent* entry = readdir(dir)) choice.offer(entry->d_name);
    closedir(dir);
  }
};

/// Locks the whole file for this process alone, without waiting; false with
/// errno set when another holds a lock on it. flock where the system has
/// it, a write lock of fcntl over the whole file otherwise.
bool lockExclusive(int fd) {
#if VIVIVED_HAVE_FLOCK
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
#else
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (fcntl(fd, F_SETLK, &whole) == 0) return true;
  if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;  // held by another, as flock says
  return false;
#endif
}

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
  if (regular && !lockExclusive(fd)) {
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
