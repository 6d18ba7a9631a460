#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/posix/system_features.h"
#if VIVIVED_HAVE_FLOCK
#include <sys/file.h>
#endif

#include <cerrno>
#include <string>

#include "io/file_name.h"
#include "io/platform.h"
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

namespace {

/// The checked name, '\\' as '/', each part found blind to case among what
/// exists.
int pathFor(std::string_view name, std::string* path) {
  NameCheck check = checkName(name);
  if (check.error) return check.error;
  *path = resolveCaseBlind(check.path, FileSystemLister());
  return 0;
}

/// The error code of an access check for writing, with the effective user's
/// rights, as the open checks them; 0 when allowed.
int writeAccessError(const char* path, int mode) {
  return faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0 ? 0 : errno;
}

int probeOpen(const std::string& path) {
  // A name that ends in a slash names a directory, whatever stands there:
  // the open tells how it fails.
  if (path.empty() || path.ends_with('/')) return 0;
  struct stat st = {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return writeAccessError(path.c_str(), W_OK);
  }
  if (errno != ENOENT) return errno;
  // A link to nothing: the open creates what it points to, wherever that is.
  if (lstat(path.c_str(), &st) == 0) return 0;
  // No file yet: its directory must exist and take a new entry.
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return writeAccessError(dir.c_str(), W_OK | X_OK);
}

OpenedFile openForWriting(const std::string& path) {
  // Not cut here: an existing file keeps its content until the first data
  // reaches it. O_NONBLOCK keeps a FIFO without a reader from hanging the run.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return OpenedFile{-1, false, errno, OpenStep::kOpen};
  // Blocking again for the writes; where that fails, a write that would block
  // waits for room in the one write loop all the same.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st = {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  return OpenedFile{fd, regular, 0, OpenStep::kOpen};
}

bool lock(int fd, int* err) {
  if (lockExclusive(fd)) return true;
  *err = errno;
  return false;
}

int openErrorNumberOf(const std::string&, int err) { return openErrorNumber(err); }

}  // namespace

namespace {

bool cutToZero(int fd, int* err) {
  if (ftruncate(fd, 0) == 0) return true;
  *err = errno;
  return false;
}

bool moveToEnd(int fd, int* err) {
  if (lseek(fd, 0, SEEK_END) >= 0) return true;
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
  static constexpr FileCalls kCalls{pathFor,           probeOpen,       openForWriting, lock,
                                    openErrorNumberOf, cutToZero,       writeAll,       moveToEnd,
                                    closeDescriptor,   writeErrorNumber};
  return kCalls;
}
