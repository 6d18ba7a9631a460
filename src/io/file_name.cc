#include "io/file_name.h"

#include <algorithm>

#include "model/texts.h"

namespace {

constexpr std::string_view kRefused = "*?\"+,:;<=>[]|";

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool hasDrive(std::string_view name) {
  return name.size() >= 2 && isLetter(name[0]) && name[1] == ':';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameBlindToCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

NameCheck checkName(std::string_view name) {
  size_t end = name.find_last_not_of(' ');
  name = end == std::string_view::npos ? std::string_view() : name.substr(0, end + 1);
  bool drive = hasDrive(name);
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (drive && i == 1) continue;
    if (c < 32 || kRefused.find(static_cast<char>(c)) != std::string_view::npos)
      return {kBadFileName, ""};
  }
  if (name.empty()) return {kBadFileName, ""};
  if (drive) return {kDeviceUnavailable, ""};
  std::string path(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return {0, path};
}

std::string resolveCaseBlind(const std::string& path, const DirectoryLister& list) {
  std::string resolved = path.starts_with('/') ? "/" : "";
  size_t pos = resolved.size();
  while (pos <= path.size()) {
    size_t next = std::min(path.find('/', pos), path.size());
    std::string part = path.substr(pos, next - pos);
    if (!part.empty() && part != "." && part != "..") {
      std::string dir = resolved;
      if (dir.size() > 1 && dir.ends_with('/')) dir.pop_back();
      std::optional<std::vector<std::string>> entries = list(dir.empty() ? "." : dir);
      if (entries && std::find(entries->begin(), entries->end(), part) == entries->end()) {
        std::sort(entries->begin(), entries->end());
        auto match = std::find_if(entries->begin(), entries->end(),
                                  [&](const std::string& e) { return sameBlindToCase(e, part); });
        if (match != entries->end()) part = *match;
      }
    }
    resolved += part;
    if (next < path.size()) resolved += '/';
    pos = next + 1;
  }
  return resolved;
}
