/*
 * Checks file names as plain strings and matches paths against what exists, giving an error number
 * or a path. checkName and checkWindowsName take the same steps: trailing blanks go, refused bytes
 * are looked for, and then the drive is handled. resolveCaseBlind walks a path from left to right
 * and sees directories through the lister it is given, which feeds one EntryChoice per named part.
 */
#include "io/file_name.h"

#include <algorithm>

#include "model/texts.h"

namespace {

constexpr std::string_view kRefused = "*?\"+,:;<=>[]|";

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool hasDrive(std::string_view name) {
  return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

// ASCII letters alone fold; a byte such as 0xE9 matches just itself.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameBlindToCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view withoutTrailingBlanks(std::string_view name) {
  size_t end = name.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
}

/// Whether the name, trailing blanks removed, is empty or holds a refused
/// byte (the colon of a drive excepted).
bool refused(std::string_view name) {
  bool drive = hasDrive(name);
  for (size_t i = 0; i < name.size(); ++i) {
    // As a signed char 0xE9 would be negative and would count as a control byte.
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Skips index 1 alone: in "C:A:B" the colon at index 3 is still refused.
    if (drive && i == 1) continue;
    if (c < 32 || kRefused.find(static_cast<char>(c)) != std::string_view::npos) return true;
  }
  return name.empty();
}

}  // namespace

NameCheck checkName(std::string_view name) {
  name = withoutTrailingBlanks(name);
  // Comes before the drive test, so "C:A+B" is a bad name and not an unavailable device.
  if (refused(name)) return {kBadFileName, ""};
  if (hasDrive(name)) return {kDeviceUnavailable, ""};
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return {0, path};
}

WindowsNameCheck checkWindowsName(std::string_view name) {
  name = withoutTrailingBlanks(name);
  if (refused(name)) return {kBadFileName, 0, ""};
  // Clearing bit 0x20 turns 'q' (0x71) into 'Q' (0x51); hasDrive has already ensured a letter.
  char drive = hasDrive(name) ? static_cast<char>(name[0] & ~0x20) : 0;
  return {0, drive, std::string(name)};
}

bool isWindowsDeviceName(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (hasDrive(part)) part.remove_prefix(2);
  // With the extension cut first, "NUL .TXT" becomes "NUL " and then loses its blank.
  part = part.substr(0, part.find('.'));
  part = withoutTrailingBlanks(part);
  for (std::string_view device : {"con", "prn", "aux", "nul"}) {
    if (sameBlindToCase(part, device)) return true;
  }
  if (part.size() != 4 || part[3] < '1' || part[3] > '9') return false;
  return sameBlindToCase(part.substr(0, 3), "com") || sameBlindToCase(part.substr(0, 3), "lpt");
}

std::string directoryOf(std::string_view path) {
  const size_t last = path.find_last_not_of('/');
  if (last == std::string_view::npos) return path.empty() ? "." : "/";
  const size_t slash = path.find_last_of('/', last);
  if (slash == std::string_view::npos) return ".";
  // For "A//B" last is 3 and slash is 2; skipping the run of slashes gives end 0, and so "A".
  const size_t end = path.find_last_not_of('/', slash);
  return end == std::string_view::npos ? "/" : std::string(path.substr(0, end + 1));
}

std::string linkTargetPath(std::string_view linkPath, std::string_view target) {
  if (target.starts_with('/')) return std::string(target);
  std::string path = directoryOf(linkPath);
  if (path == ".") return std::string(target);
  if (path != "/") path += '/';
  path += target;
  return path;
}

void EntryChoice::offer(std::string_view entry) {
  // An exact match is final; until one comes, the smallest match is kept, so the listing order
  // does not matter.
  if (exact_ || !sameBlindToCase(entry, part_)) return;
  if (entry == part_) {
    exact_ = true;
  } else if (!found_ || entry < best_) {
    best_ = entry;
    found_ = true;
  }
}

std::string resolveCaseBlind(const std::string& path, const DirectoryLister& lister) {
  std::string resolved = path.starts_with('/') ? "/" : "";
  size_t pos = resolved.size();
  while (pos <= path.size()) {
    size_t next = std::min(path.find('/', pos), path.size());
    std::string_view part = std::string_view(path).substr(pos, next - pos);
    if (!part.empty() && part != "." && part != "..") {
      // Uses the spelling already resolved: once LEVELS has become "levels/", the next part is
      // looked up in "levels".
      std::string dir = resolved;
      if (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
      EntryChoice choice(part);
      lister.list(dir.empty() ? "." : dir, choice);
      resolved += choice.chosen();
    } else {
      resolved += part;
    }
    if (next < path.size()) resolved += '/';
    pos = next + 1;
  }
  return resolved;
}
