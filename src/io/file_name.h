#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

/// Lists the entries of a directory, or nothing when it cannot be listed.
using DirectoryLister = std::function<std::optional<std::vector<std::string>>(const std::string&)>;

/// Finds each part of path among what already exists, blind to case as the
/// DOS file system is: an existing entry is used under its own name, the one
/// spelled exactly as given first, then the first in byte order; a part
/// without a match, or in a directory that cannot be listed, stays as given.
std::string resolveCaseBlind(const std::string& path, const DirectoryLister& list);
