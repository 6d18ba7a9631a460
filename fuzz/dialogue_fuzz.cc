/// Fuzz target: the whole dialogue on redirected input and output, through
/// the same code the program runs. The input is standard input; every run
/// must end in one of the program's known ways, and a written file must
/// have the layout of a level description file.

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogue/driver.h"
#include "io/console.h"
#include "model/field_table.h"
#include "model/texts.h"

namespace {

constexpr const char* kFileName = "OUT.TXT";
constexpr const char* const kArgv[] = {"vivived", "out.txt"};
constexpr size_t kFileLines = 47;
constexpr uint8_t kBreakByte = 3;

constexpr std::string_view kPastEndReport =
    "\r\nInput past end of file in line No line number in module VIVIVED  at address "
    "1000:0312\r\n";

int gInFd = -1;
int gOutFd = -1;
std::string gDirectory;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

/// The console's last step: unwinds back to the target instead of ending
/// the process.
void throwExit(const ProgramExit& exit) { throw exit; }

/// Best effort at exit: a directory left behind under $TMPDIR harms no run.
void removeDirectory() {
  unlink(kFileName);
  if (chdir("/") == 0) rmdir(gDirectory.c_str());
}

/// The whole content of fd from its start.
std::string readAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    check(n >= 0);
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

/// The output file's content, or nothing when the run left no file. Any
/// other entry in the directory is a fault.
std::optional<std::string> readOutputFile() {
  DIR* dir = opendir(".");
  check(dir != nullptr);
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    check(name == kFileName);
    found = true;
  }
  closedir(dir);
  if (!found) return std::nullopt;
  int fd = open(kFileName, O_RDONLY | O_CLOEXEC);
  check(fd >= 0);
  std::string bytes = readAll(fd);
  close(fd);  // read only: nothing to lose
  return bytes;
}

/// The file is 47 lines, each ended by CR LF and holding no other CR or
/// LF; the answer lines are a label and 0 to 255 bytes of answer.
void checkFile(const std::string& file) {
  std::vector<std::string_view> lines;
  std::string_view rest = file;
  while (!rest.empty()) {
    size_t end = rest.find_first_of("\r\n");
    check(end != std::string_view::npos);
    check(rest.substr(end, 2) == "\r\n");
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  check(lines.size() == kFileLines);
  check(lines[0] == kSeparatorLine);
  check(lines[kFileLines - 1].empty());
  // The file begins with the fields' layout: its answer lines are a label
  // and 0 to 255 bytes of answer.
  const std::span<const LayoutLine> layout = fieldLayout();
  for (size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].field == 0) continue;
    check(lines[i].size() >= 22 && lines[i].size() <= 277);
    check(lines[i].starts_with(label(layout[i].field)));
  }
}

/// A run cancelled at the confirmation: after the last question the author
/// answered n or N (bells for refused keys may come before the echo).
bool endsCancelled(std::string_view out) {
  std::string question(kConfirmationQuestion);
  question += "\r\n";
  size_t at = out.rfind(question);
  if (at == std::string_view::npos) return false;
  std::string answer;
  for (char c : out.substr(at + question.size())) {
    if (c != '\a') answer += c;
  }
  return answer == "n\r\n" || answer == "N\r\n";
}

/// The lowest free descriptor, to catch descriptors a run leaves open.
int lowestFreeFd() {
  int fd = dup(gInFd);
  check(fd >= 0);
  close(fd);  // a copy of our own: nothing to lose
  return fd;
}

void writeInput(const uint8_t* data, size_t size) {
  check(ftruncate(gInFd, 0) == 0);
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(gInFd, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    check(n > 0);
    done += static_cast<size_t>(n);
  }
  check(lseek(gInFd, 0, SEEK_SET) == 0);
  check(ftruncate(gOutFd, 0) == 0);
  check(lseek(gOutFd, 0, SEEK_SET) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The runs work in a private directory (under $TMPDIR when set, so that a
  // runner can clean up after a crash); corpus and artifact paths given to
  // the fuzzer must therefore be absolute.
  const char* tmp = std::getenv("TMPDIR");
  gDirectory = std::string(tmp && *tmp ? tmp : "/tmp") + "/vivived-dialogue-fuzz-XXXXXX";
  check(mkdtemp(gDirectory.data()) != nullptr);
  check(chdir(gDirectory.c_str()) == 0);
  std::atexit(removeDirectory);
  gInFd = memfd_create("vivived-in", MFD_CLOEXEC);
  gOutFd = memfd_create("vivived-out", MFD_CLOEXEC);
  check(gInFd >= 0 && gOutFd >= 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (unlink(kFileName) != 0) check(errno == ENOENT);
  writeInput(data, size);
  const int freeFd = lowestFreeFd();

  std::optional<ProgramExit> exit;
  {
    ConsoleHandle c = makeConsole(ConsoleSetup{kArgv, gInFd, gOutFd, throwExit});
    try {
      runDialogue(*c);
    } catch (const ProgramExit& e) {
      exit = e;
    }
  }
  check(exit.has_value());
  check(exit->signal == 0);
  check(lowestFreeFd() == freeFd);

  const std::string out = readAll(gOutFd);
  const std::optional<std::string> file = readOutputFile();
  const bool hasBreakByte = size > 0 && std::memchr(data, kBreakByte, size) != nullptr;
  if (exit->status == 0 && file) {
    checkFile(*file);
  } else if (exit->status == 0) {
    const bool broken = hasBreakByte && std::string_view(out).ends_with(kBreakMessage);
    check(broken || endsCancelled(out));
  } else {
    check(exit->status == 255 && !file);
    check(std::string_view(out).ends_with(kPastEndReport));
  }
  return 0;
}
