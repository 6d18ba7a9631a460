#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "io/keys/key_decoder.h"
#include "io/platform.h"
#include "io/screen/renderer.h"

/// The POSIX terminal: the screen's and the keyboard's descriptors, the
/// keyboard's settings as found, and the renderer that turns the model into
/// the bytes the screen is sent.
struct Terminal::Device {
  int screenFd = -1;
  bool ownScreenFd = false;
  int keyboardFd = -1;
  struct termios original {};
  bool raw = false;
  bool started = false;
  bool stalled = false;  // a write to the screen stopped for an ending
  KeyDecoder decoder;
  std::unique_ptr<Renderer> renderer;
  WindowSize window;
  uint64_t renderedScrolls = 0;  // the model's scroll count at the last update

  void enterRawMode();
  void measureWindow();
  void writeOut(std::string_view bytes);
  bool readKeys();
  void askCursorShape();
};

namespace {

/// Asks for the cursor shape (DECRQSS for DECSCUSR), then for Primary Device
/// Attributes, which every terminal answers: once that answer is in, nothing
/// more is coming.
constexpr std::string_view kShapeRequest = "\033P$q q\033\\\033[c";

/// The longest the start waits for the answers of a terminal that gives none.
constexpr int kReplyWaitMs = 200;

/// The decoder's clock: CLOCK_MONOTONIC in milliseconds.
int64_t monotonicMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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

/// The window's size as the terminal reports it, at start and after every
/// resize or continue; a terminal that reports none keeps the size it had
/// (80 by 25 at first).
void Terminal::Device::measureWindow() {
  struct winsize ws = {};
  if (ioctl(screenFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    window = WindowSize{ws.ws_row, ws.ws_col};
  }
}

void Terminal::Device::enterRawMode() {
  if (keyboardFd < 0) return;
  struct termios settings = original;
  settings.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  settings.c_oflag &= ~OPOST;
  settings.c_cflag |= CS8;
  settings.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: keys typed before the program started are the
  // first input.
  raw = tcsetattr(keyboardFd, TCSANOW, &settings) == 0;
}

void Terminal::Device::writeOut(std::string_view bytes) {
  // A screen that stalled until a break or an end by signal came takes
  // nothing more: the run is ending, and must not wait for it again. After a
  // failure the terminal is gone, and what is written next fails at once.
  if (stalled) return;
  stalled = writeAll(screenFd, bytes).stopped;
}

bool Terminal::Device::readKeys() {
  char bytes[256];
  const ReadResult r = readSome(keyboardFd, bytes, sizeof bytes);
  // Nothing there after all (a terminal left non-blocking, a signal): back
  // to the wait, where signals are checked.
  if (r.retry) return true;
  decoder.feed(std::string_view(bytes, r.count));
  return r.count > 0;
}

/// Sends the requests and waits a little for the answers. Keys typed ahead
/// and arriving meanwhile stay in the decoder as the first input; answers
/// that come later still are taken out of the keys as they arrive.
void Terminal::Device::askCursorShape() {
  writeOut(kShapeRequest);
  decoder.expectReplies();
  struct timespec start = {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (!decoder.answered()) {
    const int left = kReplyWaitMs - msSince(start);
    if (left <= 0) break;
    struct pollfd p = {keyboardFd, POLLIN, 0};
    const int n = poll(&p, 1, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !readKeys()) break;
    decoder.takeReplies();
  }
}

std::unique_ptr<Terminal> Terminal::open(bool inRedirected, bool outRedirected) {
  // Neither the screen nor the keyboard: nothing to take.
  if (inRedirected && outRedirected) return nullptr;
  auto d = std::make_unique<Device>();
  if (!outRedirected) {
    d->screenFd = STDOUT_FILENO;
  } else if (!inRedirected) {
    d->screenFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    d->ownScreenFd = d->screenFd >= 0;
  }
  d->keyboardFd = inRedirected ? -1 : STDIN_FILENO;
  if (d->keyboardFd >= 0 && tcgetattr(d->keyboardFd, &d->original) != 0) d->keyboardFd = -1;
  if (d->screenFd < 0 && d->keyboardFd < 0) return nullptr;
  const TerminalCaps caps = capsFromEnvironment();
  d->renderer = makeRenderer(caps);
  std::unique_ptr<Terminal> t(new Terminal(std::move(d)));
  Device& dev = *t->device_;
  if (dev.keyboardFd >= 0) {
    dev.decoder = KeyDecoder(DecoderMode{static_cast<uint8_t>(dev.original.c_cc[VERASE]), caps.utf8,
                                         false, monotonicMs});
  }
  dev.enterRawMode();
  if (t->hasScreen()) {
    dev.measureWindow();
    dev.writeOut(dev.renderer->start(dev.window));
    dev.started = true;
    // Only in raw mode: otherwise the answers would be echoed.
    if (dev.raw && !caps.dumb && !caps.linuxConsole) dev.askCursorShape();
  }
  return t;
}

Terminal::Terminal(std::unique_ptr<Device> device) : device_(std::move(device)) {}

Terminal::~Terminal() {
  restore();
  // Only written to, and every write has been waited for: nothing is lost.
  if (device_->ownScreenFd) ::close(device_->screenFd);
}

bool Terminal::hasScreen() const { return device_->screenFd >= 0; }

bool Terminal::hasKeyboard() const { return device_->keyboardFd >= 0; }

void Terminal::render() {
  if (!hasScreen()) return;
  Device& d = *device_;
  std::string bytes = d.renderer->update(model_, d.window);
  d.renderedScrolls = model_.scrollCount();
  if (pendingBell_) bytes += '\a';
  pendingBell_ = false;
  if (!bytes.empty()) d.writeOut(bytes);
}

void Terminal::renderIfScrolled() {
  if (model_.scrollCount() != device_->renderedScrolls) render();
}

Woken Terminal::waitForKeys(int timeoutMs) { return waitForInput(device_->keyboardFd, timeoutMs); }

bool Terminal::readKeyboard() { return device_->readKeys(); }

std::optional<Key> Terminal::nextKey() { return device_->decoder.next(); }

bool Terminal::keyPending() const { return device_->decoder.pending(); }

void Terminal::keyTimeout() { device_->decoder.timeout(); }

void Terminal::discardTypeAhead() {
  device_->decoder.clear();
  // A keyboard that cannot be flushed keeps its keys: they are then typed ahead.
  if (hasKeyboard()) tcflush(device_->keyboardFd, TCIFLUSH);
}

void Terminal::repaint() {
  Device& d = *device_;
  d.enterRawMode();  // a keyboard without a screen is raw again after a stop too
  if (!hasScreen()) return;
  d.measureWindow();
  d.writeOut(d.renderer->start(d.window));
  d.renderer->invalidate();
  render();
}

void Terminal::suspend() {
  restore();
  stopProcess();
  device_->started = hasScreen();
  repaint();
}

void Terminal::restore() {
  Device& d = *device_;
  if (d.started) {
    d.renderer->setShapeAtStart(d.decoder.reportedShape());
    d.writeOut(d.renderer->finish(model_, d.window));
    d.started = false;
  }
  if (d.raw) {
    // Output that stalled would never drain: then the settings go back at
    // once. A terminal that refuses them is gone: nothing is left to give back.
    tcsetattr(d.keyboardFd, d.stalled ? TCSANOW : TCSADRAIN, &d.original);
    d.raw = false;
  }
}
