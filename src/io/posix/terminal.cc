#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "io/posix/system_features.h"
#include "io/posix/wait.h"
#if VIVIVED_HAVE_TIOCGWINSZ
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "io/keys/key_decoder.h"
#include "io/platform.h"
#include "io/screen/renderer.h"

namespace {

/// The POSIX terminal: the screen's and the keyboard's descriptors, the
/// keyboard's settings as found, and the renderer that turns the model into
/// the bytes the screen is sent.
class PosixTerminal final : public TerminalDevice {
 public:
  ~PosixTerminal() override;

  bool hasScreen() const override { return screenFd >= 0; }
  bool hasKeyboard() const override { return keyboardFd >= 0; }
  void draw(const ScreenModel& model, bool bell) override;
  int screenError() const override { return writeError; }
  Woken waitForKeys(int timeoutMs) override;
  bool readKeys(KeyInput& input, bool* resized) override;
  void discardKeys() override;
  void takeAgain() override;
  void giveBack(const ScreenModel& model, KeyInput& input) override;
  void stop() override { stopProcess(); }

  int screenFd = -1;
  bool ownScreenFd = false;
  int keyboardFd = -1;
  struct termios original {};
  bool raw = false;
  bool started = false;
  bool stalled = false;   // a write to the screen stopped for an ending
  bool asked = false;     // the requests are sent and their answers not all in
  int64_t askedAtMs = 0;  // when the requests were sent
  /// Keys typed while the terminal was still in cooked mode, as typed, not
  /// yet given to the decoder.
  std::string typedAhead;
  size_t typedAheadTaken = 0;
  int writeError = 0;  // the error of a write to the screen that failed
  std::unique_ptr<Renderer> renderer;
  WindowSize window;

  void enterRawMode();
  bool takeCookedLines(const struct termios& found);
  void measureWindow();
  void writeOut(std::string_view bytes);
  bool feed(KeyDecoder& decoder);
  bool typedAheadLeft() const { return typedAheadTaken < typedAhead.size(); }
  void askCursorShape(KeyDecoder& decoder);
  void awaitReplies(KeyDecoder& decoder);
};

/// Asks for the cursor shape (DECRQSS for DECSCUSR), then for Primary Device
/// Attributes, which every terminal answers: once that answer is in, nothing
/// more is coming.
constexpr std::string_view kShapeRequest = "\033P$q q\033\\\033[c";

/// How long after the requests their answers may still come: the end of a
/// run waits for what is outstanding until then, so that it does not reach
/// the shell, and no longer, so that keys typed for the shell stay there.
constexpr int kReplyWaitMs = 200;

/// The decoder's clock: CLOCK_MONOTONIC in milliseconds.
int64_t monotonicMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// How many bytes a read takes at most.
constexpr size_t kReadSize = 256;

/// The most that is taken from the lines of cooked mode before raw mode:
/// more than any terminal's input queue holds.
constexpr size_t kMaxCookedBytes = 65536;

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

/// Whether the two descriptors are one terminal, whose answers to what is
/// sent to the one are read from the other. /dev/tty stands for the
/// controlling terminal under a device number of its own: two descriptors
/// that are both the controlling terminal are one terminal too.
bool sameTerminal(int a, int b) {
  struct stat sa = {};
  struct stat sb = {};
  if (fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
      sa.st_rdev == sb.st_rdev) {
    return true;
  }
  return tcgetsid(a) != -1 && tcgetsid(b) != -1;
}

/// Sets a special character off, where the system can.
void disableChar(struct termios& settings, int index) {
#if defined(_POSIX_VDISABLE) && _POSIX_VDISABLE != -1
  settings.c_cc[index] = _POSIX_VDISABLE;
#else
  (void)settings;
  (void)index;
#endif
}

/// Whether a special character is set (not switched off).
bool charOn(const struct termios& settings, int index) {
#if defined(_POSIX_VDISABLE) && _POSIX_VDISABLE != -1
  return settings.c_cc[index] != _POSIX_VDISABLE;
#else
  (void)settings;
  (void)index;
  return true;
#endif
}

/// Whether c ends a line in cooked mode besides LF (VEOL, and VEOL2 where
/// there is one).
bool isLineEnd(const struct termios& settings, char c) {
  const auto b = static_cast<cc_t>(c);
  if (charOn(settings, VEOL) && b == settings.c_cc[VEOL]) return true;
#ifdef VEOL2
  if (charOn(settings, VEOL2) && b == settings.c_cc[VEOL2]) return true;
#endif
  return false;
}

/// The window's size as the terminal reports it, at start and after every
/// resize or continue; a terminal that reports none keeps the size it had
/// (80 by 25 at first), and so does every window where the system has no
/// way to ask.
void PosixTerminal::measureWindow() {
#if VIVIVED_HAVE_TIOCGWINSZ
  struct winsize ws = {};
  if (ioctl(screenFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    window = WindowSize{ws.ws_row, ws.ws_col};
  }
#endif
}

/// Keys typed while the terminal was in cooked mode (before the program
/// started, or while it was stopped) were changed as they came in: CR made
/// LF by ICRNL (so that an Enter would read as Ctrl+Enter), LF made CR by
/// INLCR. Each such change sits in a complete line, since the LF that ICRNL
/// makes ends one; so the complete lines waiting are taken here, before raw
/// mode, and changed back, and what remains (the start of a line, which
/// holds no changed byte) is read in raw mode as it stands.
///
/// So that nothing coming in meanwhile is changed, the translation is
/// switched off first, cooked mode kept, and CR made a line end of its own
/// (VEOL): a line that ends in CR was ended after the switch, and every line
/// before it before. Only CR and LF are changed back, and neither stands
/// inside a line that came after the switch. Erase, kill and end-of-file
/// are switched off too, so that what comes in meanwhile stays as typed;
/// their earlier effects stand (a line erased in cooked mode is gone). A CR
/// that IGNCR dropped is lost. A terminal found out of cooked mode holds no
/// lines, and what it holds is read as it stands.
bool PosixTerminal::takeCookedLines(const struct termios& found) {
  const bool crToLf = (found.c_iflag & ICRNL) && !(found.c_iflag & IGNCR);
  const bool lfToCr = found.c_iflag & INLCR;
  if (!(found.c_lflag & ICANON) || !(crToLf || lfToCr)) return false;
  struct termios settings = found;
  settings.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON);
  settings.c_lflag &= ~(ECHO | ISIG | IEXTEN);
  settings.c_cc[VEOL] = '\r';
  disableChar(settings, VERASE);
  disableChar(settings, VKILL);
  disableChar(settings, VEOF);
  if (tcsetattr(keyboardFd, TCSANOW, &settings) != 0) return false;
  char line[4096];
  for (size_t reads = 0; typedAhead.size() < kMaxCookedBytes && reads < kMaxCookedBytes; ++reads) {
    Watched w = {keyboardFd, false};
    const WaitEnd end = waitDescriptors(&w, 1, 0);
    if (end == WaitEnd::kInterrupted) continue;
    if (end != WaitEnd::kReady) break;
    const ssize_t r = read(keyboardFd, line, sizeof line);
    if (r < 0 && errno == EINTR) continue;
    // A terminal that hung up reads as empty for good (where the wait tells
    // of a hang-up; elsewhere the bound on the reads ends it).
    if (r < 0 || (r == 0 && w.hungUp)) break;
    const auto count = static_cast<size_t>(r);
    // A line that ends in CR was ended after the switch: its CR is as typed,
    // and it is the last line taken.
    const bool endedAfter = count > 0 && line[count - 1] == '\r';
    const size_t changed = endedAfter ? count - 1 : count;
    for (size_t i = 0; i < changed; ++i) {
      char c = line[i];
      if (c == '\n' && crToLf) {
        c = '\r';
      } else if (c == '\r' && lfToCr) {
        c = '\n';
      }
      typedAhead += c;
    }
    if (endedAfter) {
      typedAhead += '\r';
      break;
    }
    // A read that ends in no line end was ended by end-of-file (at the start
    // of a line, a read of nothing): that key is typed too.
    const char last = count > 0 ? line[count - 1] : '\0';
    const bool ended = count > 0 && (last == '\n' || isLineEnd(found, last));
    if (!ended && count < sizeof line && charOn(found, VEOF)) {
      typedAhead += static_cast<char>(found.c_cc[VEOF]);
    }
  }
  return true;
}

void PosixTerminal::enterRawMode() {
  if (keyboardFd < 0) return;
  struct termios found = {};
  const bool changed = tcgetattr(keyboardFd, &found) == 0 && takeCookedLines(found);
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
  // A terminal that takes the settings for the lines but not raw mode gets
  // back what it had.
  if (!raw && changed) tcsetattr(keyboardFd, TCSANOW, &found);
}

void PosixTerminal::writeOut(std::string_view bytes) {
  // A screen that stalled until a break or an end by signal came takes
  // nothing more: the run is ending, and must not wait for it again. After a
  // failure the terminal is gone: the console finds it at its next flush,
  // and nothing more is sent.
  if (stalled || writeError != 0) return;
  const WriteResult r = writeAll(screenFd, bytes);
  stalled = r.stopped;
  if (!r.stopped && r.written < bytes.size()) writeError = r.error != 0 ? r.error : EIO;
}

/// Reads what the keyboard sent into the decoder.
bool PosixTerminal::feed(KeyDecoder& decoder) {
  // Keys typed in cooked mode come first, a read's worth at a time, as if
  // just read.
  if (typedAheadLeft()) {
    const size_t count = std::min(typedAhead.size() - typedAheadTaken, kReadSize);
    decoder.feed(std::string_view(typedAhead).substr(typedAheadTaken, count));
    typedAheadTaken += count;
    if (!typedAheadLeft()) {
      typedAhead.clear();
      typedAheadTaken = 0;
    }
    return true;
  }
  char bytes[kReadSize];
  const ReadResult r = readSome(keyboardFd, bytes, sizeof bytes);
  // Nothing there after all (a terminal left non-blocking, a signal): back
  // to the wait, where signals are checked.
  if (r.retry) return true;
  decoder.feed(std::string_view(bytes, r.count));
  return r.count > 0;
}

/// Sends the requests. Their answers are taken out of the keys whenever
/// they come; the first screen does not wait for them.
void PosixTerminal::askCursorShape(KeyDecoder& decoder) {
  writeOut(kShapeRequest);
  decoder.expectReplies();
  asked = true;
  askedAtMs = monotonicMs();
}

/// At the end, waits for the answers not yet in while they may still be on
/// their way (up to kReplyWaitMs after the requests), so that they do not
/// reach the shell, and for the cursor shape to give back. Keys typed
/// meanwhile stay in the decoder, for a run that goes on after a stop; once
/// the answers' time is over nothing is read, so that what is typed for the
/// shell stays in the terminal.
void PosixTerminal::awaitReplies(KeyDecoder& decoder) {
  // Keys typed in cooked mode and not yet taken come before whatever is read
  // now: the answers then wait for the run to go on.
  if (typedAheadLeft()) return;
  while (!decoder.answered()) {
    const auto left = static_cast<int>(kReplyWaitMs - (monotonicMs() - askedAtMs));
    if (left <= 0) break;
    Watched w = {keyboardFd, false};
    const WaitEnd end = waitDescriptors(&w, 1, left);
    if (end == WaitEnd::kInterrupted) continue;
    if (end != WaitEnd::kReady || !feed(decoder)) break;
    decoder.takeReplies();
  }
  // Once is enough: a terminal that has not answered by now is not asked to
  // again.
  asked = false;
}

PosixTerminal::~PosixTerminal() {
  // Only written to, and every write has been waited for: nothing is lost.
  if (ownScreenFd) ::close(screenFd);
}

void PosixTerminal::draw(const ScreenModel& model, bool bell) {
  std::string bytes = renderer->update(model, window);
  if (bell) bytes += '\a';
  if (!bytes.empty()) writeOut(bytes);
}

Woken PosixTerminal::waitForKeys(int timeoutMs) {
  // Keys typed in cooked mode are there to be read.
  if (typedAheadLeft() && !signalRecorded()) return Woken::kReady;
  return waitForInput(keyboardFd, timeoutMs);
}

bool PosixTerminal::readKeys(KeyInput& input, bool*) { return feed(input.decoder); }

void PosixTerminal::discardKeys() {
  typedAhead.clear();
  typedAheadTaken = 0;
  // A keyboard that cannot be flushed keeps its keys: they are then typed ahead.
  if (hasKeyboard()) tcflush(keyboardFd, TCIFLUSH);
}

void PosixTerminal::takeAgain() {
  enterRawMode();  // a keyboard without a screen is raw again after a stop too
  if (!hasScreen()) return;
  started = true;
  measureWindow();
  writeOut(renderer->start(window));
  renderer->invalidate();
}

void PosixTerminal::giveBack(const ScreenModel& model, KeyInput& input) {
  if (started) {
    // A screen that stalled or failed takes nothing more: nothing to wait for.
    if (asked && !input.decoder.answered() && !stalled && writeError == 0) {
      awaitReplies(input.decoder);
    }
    renderer->setShapeAtStart(input.decoder.reportedShape());
    writeOut(renderer->finish(model, window));
    started = false;
  }
  if (raw) {
    // Output that stalled would never drain: then the settings go back at
    // once. A terminal that refuses them is gone: nothing is left to give back.
    tcsetattr(keyboardFd, stalled ? TCSANOW : TCSADRAIN, &original);
    raw = false;
  }
}

}  // namespace

std::unique_ptr<TerminalDevice> openTerminalDevice(bool inRedirected, bool outRedirected,
                                                   KeyInput& input) {
  // Neither the screen nor the keyboard: nothing to take.
  if (inRedirected && outRedirected) return nullptr;
  auto d = std::make_unique<PosixTerminal>();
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
  PosixTerminal& dev = *d;
  if (dev.keyboardFd >= 0) {
    input.decoder = KeyDecoder(DecoderMode{static_cast<uint8_t>(dev.original.c_cc[VERASE]),
                                           caps.utf8, false, monotonicMs});
  }
  dev.enterRawMode();
  // Keys typed before the start, up to a read's worth, go into the first
  // screen with its prompt.
  if (dev.raw) {
    Watched w = {dev.keyboardFd, false};
    if (dev.typedAheadLeft() || waitDescriptors(&w, 1, 0) == WaitEnd::kReady) {
      dev.feed(input.decoder);
    }
  }
  if (dev.hasScreen()) {
    dev.measureWindow();
    dev.writeOut(dev.renderer->start(dev.window));
    dev.started = true;
    // Only in raw mode, where the answers are not echoed, and only where
    // they are read: on the keyboard's own terminal.
    if (dev.raw && !caps.dumb && !caps.linuxConsole && sameTerminal(dev.screenFd, dev.keyboardFd)) {
      dev.askCursorShape(input.decoder);
    }
  }
  return d;
}
