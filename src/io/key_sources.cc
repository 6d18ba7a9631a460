#include "io/key_sources.h"

#include <array>
#include <cstdint>

#include "io/platform.h"
#include "io/terminal.h"

namespace {

/// Redirected input, read a buffer at a time.
class RedirectedKeys final : public KeySource {
 public:
  explicit RedirectedKeys(int fd) : fd_(fd) {}

  std::optional<Key> next() override {
    if (pos_ == len_) return std::nullopt;
    return keyForByte(static_cast<uint8_t>(in_[pos_++]));
  }

  Fill fill() override {
    // Read only what is there: a read that would block never keeps the
    // run from its checks.
    const Woken woken = waitForInput(fd_, -1);
    if (woken == Woken::kFailed) return Fill::kFailed;
    if (woken != Woken::kReady) return Fill::kNothing;
    ReadResult r = readSome(fd_, in_.data(), in_.size());
    if (r.retry) return Fill::kNothing;
    if (r.count == 0) return Fill::kEnd;
    pos_ = 0;
    len_ = r.count;
    return Fill::kRead;
  }

 private:
  int fd_;
  std::array<char, 4096> in_;  // the last read: bytes pos_ to len_ not yet taken
  size_t pos_ = 0;
  size_t len_ = 0;
};

/// The keyboard: bytes as the terminal sends them, through its decoder; a
/// lone Esc is a key once the rest of a sequence has not come in time.
class KeyboardKeys final : public KeySource {
 public:
  explicit KeyboardKeys(Terminal& terminal) : terminal_(terminal) {}

  std::optional<Key> next() override { return terminal_.nextKey(); }

  Fill fill() override {
    const bool pending = terminal_.keyPending();
    const Woken woken = terminal_.waitForKeys(pending ? kEscapeWaitMs : -1);
    if (woken == Woken::kTimeout) terminal_.keyTimeout();
    if (woken == Woken::kFailed) return Fill::kFailed;
    if (woken != Woken::kReady) return Fill::kNothing;
    return terminal_.readKeyboard() ? Fill::kRead : Fill::kEnd;
  }

 private:
  Terminal& terminal_;
};

}  // namespace

std::unique_ptr<KeySource> redirectedKeys(int fd) { return std::make_unique<RedirectedKeys>(fd); }

std::unique_ptr<KeySource> keyboardKeys(Terminal& terminal) {
  return std::make_unique<KeyboardKeys>(terminal);
}
