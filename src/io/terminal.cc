#include "io/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "io/signals.h"
#include "io/write_all.h"

namespace {

/// Asks for the cursor shape (DECRQSS for DECSCUSR), then for Primary Device
/// Attributes, which every terminal answers: once that answer is in, nothing
/// more is coming.
constexpr std::string_view kShapeRequest = "\033P$q q\033\\\033[c";

/// The longest the start waits for the answers of a terminal that gives none.
constexpr int kReplyWaitMs = 200;

int msSince(const struct timespec& start) {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                          (now.tv_nsec - start.tv_nsec) / 1000000);
}

/// What the terminal can show, from TERM and the character set of the
/// user's locale (taken only here: nothing else depends on the locale).
TerminalCaps capsFromEnvironment() {
  std::setlocale(LC_CTYPE, "");
  const char* term = std::getenv("TERM");
  const char* codeset = nl_langinfo(CODESET);
  TerminalCaps caps;
  caps.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  caps.linuxConsole = term && std::strcmp(term, "linux") == 0;
  caps.dumb = term && std::strcmp(term, "dumb") == 0;
  return caps;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(bool inRedirected, bool outRedirected) {
  int screenFd = -1;
  bool own = false;
  if (!outRedirected) {
    screenFd = STDOUT_FILENO;
  } else if (!inRedirected) {
    screenFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    own = screenFd >= 0;
  }
  int keyboardFd = inRedirected ? -1 : STDIN_FILENO;
  if (screenFd < 0 && keyboardFd < 0) return nullptr;
  std::unique_ptr<Terminal> t(new Terminal(screenFd, own, keyboardFd, capsFromEnvironment()));
  t->enterRawMode();
  if (t->hasScreen()) {
    t->window_ = WindowSize{};
    struct winsize ws = {};
    if (ioctl(screenFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      t->window_ = WindowSize{ws.ws_row, ws.ws_col};
    }
    t->writeOut(t->renderer_.start(t->window_));
    t->started_ = true;
    const TerminalCaps& caps = t->renderer_.caps();
    // Only in raw mode: otherwise the answers would be echoed.
    if (t->raw_ && !caps.dumb && !caps.linuxConsole) t->askCursorShape();
  }
  return t;
}

/// Sends the requests and waits a little for the answers. Keys typed ahead
/// and arriving meanwhile stay in the decoder as the first input; answers
/// that come later still are taken out of the keys as they arrive.
void Terminal::askCursorShape() {
  writeOut(std::string(kShapeRequest));
  decoder_.expectReplies();
  struct timespec start = {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!decoder_.answered()) {
    const int left = kReplyWaitMs - msSince(start);
    if (left <= 0) break;
    struct pollfd p = {keyboardFd_, POLLIN, 0};
    const int n = poll(&p, 1, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !readKeyboard()) break;
    decoder_.takeReplies();
  }
}

Terminal::Terminal(int screenFd, bool ownScreenFd, int keyboardFd, TerminalCaps caps)
    : screenFd_(screenFd), ownScreenFd_(ownScreenFd), keyboardFd_(keyboardFd), renderer_(caps) {
  if (keyboardFd_ >= 0 && tcgetattr(keyboardFd_, &original_) != 0) keyboardFd_ = -1;
  if (keyboardFd_ >= 0) {
    decoder_ = KeyDecoder(DecoderMode{static_cast<uint8_t>(original_.c_cc[VERASE]), caps.utf8});
  }
}

Terminal::~Terminal() {
  restore();
  if (ownScreenFd_) ::close(screenFd_);
}

void Terminal::enterRawMode() {
  if (keyboardFd_ < 0) return;
  struct termios raw = original_;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed before the program started are the
  // first input.
  raw_ = tcsetattr(keyboardFd_, TCSANOW, &raw) == 0;
}

void Terminal::writeOut(const std::string& bytes) {
  // A screen that stalled until a break or an end by signal came takes
  // nothing more: the run is ending, and must not wait for it again. After a
  // failure the terminal is gone, and what is written next fails at once.
  if (stalled_) return;
  stalled_ = writeAll(screenFd_, bytes).stopped;
}

void Terminal::render() {
  if (!hasScreen()) return;
  std::string bytes = renderer_.update(model_, window_);
  renderedScrolls_ = model_.scrollCount();
  if (pendingBell_) bytes += '\a';
  pendingBell_ = false;
  if (!bytes.empty()) writeOut(bytes);
}

bool Terminal::readKeyboard() {
  char bytes[256];
  ssize_t n = read(keyboardFd_, bytes, sizeof bytes);
  // Nothing there after all (a terminal left non-blocking, a signal): back
  // to the wait, where signals are checked.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  for (ssize_t i = 0; i < n; ++i) decoder_.feed(static_cast<uint8_t>(bytes[i]));
  return n > 0;
}

void Terminal::discardTypeAhead() {
  decoder_.clear();
  if (keyboardFd_ >= 0) tcflush(keyboardFd_, TCIFLUSH);
}

void Terminal::repaint() {
  enterRawMode();  // a keyboard without a screen is raw again after a stop too
  if (!hasScreen()) return;
  struct winsize ws = {};
  if (ioctl(screenFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    window_ = WindowSize{ws.ws_row, ws.ws_col};
  }
  writeOut(renderer_.start(window_));
  renderer_.invalidate();
  render();
}

void Terminal::suspend() {
  restore();
  stopProcess();
  started_ = hasScreen();
  repaint();
}

void Terminal::restore() {
  if (started_) {
    renderer_.setShapeAtStart(decoder_.reportedShape());
    writeOut(renderer_.finish(model_, window_));
    started_ = false;
  }
  if (raw_) {
    // Output that stalled would never drain: then the settings go back at once.
    tcsetattr(keyboardFd_, stalled_ ? TCSANOW : TCSADRAIN, &original_);
    raw_ = false;
  }
}
