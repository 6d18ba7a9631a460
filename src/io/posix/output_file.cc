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
#include "io/posix/whole_file_lock.h"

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

/// Takes a write lock of fcntl over the whole file without waiting (the kind
/// that lockf takes too); false with errno set when another holds a lock on
/// any of it.
bool takeRecordLock(int fd) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (fcntl(fd, F_SETLK, &whole) == 0) return true;
  if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;  // held by another, as flock says
  return false;
}

#if VIVIVED_HAVE_FLOCK
/// The system's steps of the two locks on one descriptor.
struct LockSteps {
  int fd;
  bool lockRecords() const { return takeRecordLock(fd); }
  bool lockOpenFile() const { return flock(fd, LOCK_EX | LOCK_NB) == 0; }
  static bool heldByAnother() { return errno == EWOULDBLOCK; }
  void unlockRecords() const {
    struct flock whole = {};
    whole.l_type = F_UNLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    fcntl(fd, F_SETLK, &whole);
  }
};
#endif

/// Locks the whole file against every other process, without waiting;
/// false with errno set when another holds a lock of either kind on it: both
/// kinds where the system has flock (whole_file_lock.h), the record lock
/// alone where it has not.
bool lockExclusive(int fd) {
#if VIVIVED_HAVE_FLOCK
  LockSteps steps{fd};
  return lockWholeFile(steps);
#else
  return takeRecordLock(fd);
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

/// The error code of a new entry's directory as the open finds it: missing,
/// not a directory, or without the rights given in mode; 0 when it takes it.
int directoryError(const std::string& dir, int mode) {
  struct stat st = {};
  if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return writeAccessError(dir.c_str(), mode);
}

/// How many links the probe follows from one to the next before it leaves
/// the name to the open, which tells how a longer chain fails.
constexpr int kLinksFollowed = 40;

int probeOpen(const std::string& path) {
  std::string name = path;
  for (int links = 0; links <= kLinksFollowed && !name.empty(); ++links) {
    if (name.ends_with('/')) {
      // A name that ends in a slash names a directory, whether one stands
      // there or not: the open can neither write one nor create one, and
      // fails as for a directory once the directory that holds it is found.
      const int err = directoryError(directoryOf(name), X_OK);
      return err != 0 ? err : EISDIR;
    }
    struct stat st = {};
    if (stat(name.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      return writeAccessError(name.c_str(), W_OK);
    }
    if (errno != ENOENT) return errno;
    if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // A link to nothing: the open creates what it leads to, which is
      // judged in its turn.
      std::string target(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
      const ssize_t length = readlink(name.c_str(), target.data(), target.size());
      if (length < 0 || static_cast<size_t>(length) >= target.size()) return 0;
      target.resize(static_cast<size_t>(length));
      name = linkTargetPath(name, target);
      continue;
    }
    // No file yet: its directory must exist and take a new entry.
    return directoryError(directoryOf(name), W_OK | X_OK);
  }
  return 0;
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
