#pragma once

#include <string>
#include <string_view>

/// A file name checked for this platform: either the error number that
/// refuses it, or the path to hand to the file system.
struct NameCheck {
  int error = 0;     ///< 0 when the name is usable
  std::string path;  ///< the name with trailing blanks removed and '\' as '/'
};

/// Trailing blanks go; a name with a control byte, a wildcard or one of
/// " + , : ; < = > [ ] | is refused with kBadFileName; a name that starts
/// with a drive letter and a colon is refused with kDeviceUnavailable: this
/// platform has no drives.
NameCheck checkName(std::string_view name);

/// A file name checked for Windows, where drives are real: the same
/// refusals as checkName, but a drive letter and its colon are kept, and the
/// path is the name as given (with trailing blanks removed), '\' and '/'
/// alike separating its parts.
struct WindowsNameCheck {
  int error = 0;     ///< 0 when the name is usable
  char drive = 0;    ///< the drive letter in capitals, 0 for the current drive
  std::string path;  ///< the name with trailing blanks removed
};
WindowsNameCheck checkWindowsName(std::string_view name);

/// Whether the last part of a Windows path is a reserved device name (CON,
/// PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9), blind to case, with or
/// without an extension, as DOS takes it: the name of the device, not of a
/// file.
bool isWindowsDeviceName(std::string_view path);

/// The directory that holds what a path names, on a file system whose parts
/// are separated by '/' alone: "." when the path has no directory, "/" at the
/// root. Trailing slashes are no part of the last name: "A/B/" is held by
/// "A", and "/" by "/".
std::string directoryOf(std::string_view path);

/// The path a symbolic link at linkPath leads to with that target: an
/// absolute target as it is, a relative one taken from the link's directory.
std::string linkTargetPath(std::string_view linkPath, std::string_view target);

/// Chooses, among the entries of one directory, the entry that a part of a
/// name stands for, blind to case as the DOS file system is: the one spelled
/// exactly as given, else the first in byte order that matches.
class EntryChoice {
 public:
  explicit EntryChoice(std::string_view part) : part_(part) {}

  /// Considers one entry of the directory.
  void offer(std::string_view entry);

  /// The entry chosen, or the part as given when none matches.
  std::string_view chosen() const { return exact_ || !found_ ? part_ : std::string_view(best_); }

 private:
  std::string_view part_;
  std::string best_;
  bool found_ = false;
  bool exact_ = false;
};

/// Lists directories for the case-blind lookup: the file system, or a fake.
class DirectoryLister {
 public:
  /// Offers each entry of dir to the choice; offers nothing when dir cannot
  /// be listed.
  virtual void list(const std::string& dir, EntryChoice& choice) const = 0;

 protected:
  ~DirectoryLister() = default;
};

/// Finds each part of path among what already exists, blind to case: an
/// existing entry is used under its own name (see EntryChoice); a part
/// without a match, or in a directory that cannot be listed, stays as given.
std::string resolveCaseBlind(const std::string& path, const DirectoryLister& lister);
