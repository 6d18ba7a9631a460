/*
 * Runs Terminal against a fake device that logs the calls acting on it as text, so that the tests
 * can compare the order of draws, reads, stops and restores with a list. Keyboard input comes from
 * a script of reads, fed into the real decoder and queue, and the keys are taken out again through
 * nextKey(). The log belongs to the test and must outlive the Terminal, whose destructor adds a
 * last "give back".
 */
#include "io/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

/// A device that notes every call in order, and whose keyboard gives what
/// each read of the test's script says: a terminal's bytes, a console's key
/// events, or a size event.
class FakeDevice final : public TerminalDevice {
 public:
  struct Read {
    std::string bytes;
    std::vector<ConsoleKeyEvent> events;
    bool resized = false;
    bool ok = true;
  };

  FakeDevice(std::vector<std::string>* calls, std::vector<Read> reads, bool screen = true)
      : calls_(*calls), reads_(std::move(reads)), screen_(screen) {}

  bool hasScreen() const override { return screen_; }
  bool hasKeyboard() const override { return true; }
  void draw(const ScreenModel& model, bool bell) override {
    // The scroll count tells which state of the model was drawn, so a late or missing draw shows
    // up in the log.
    calls_.push_back(std::string(bell ? "draw+bell" : "draw") + " scrolls " +
                     std::to_string(model.scrollCount()));
  }
  int screenError() const override { return 0; }
  Woken waitForKeys(int) override { return Woken::kReady; }
  bool readKeys(KeyInput& input, bool* resized) override {
    calls_.push_back("read");
    // Past the script's end a read reports the end of input and leaves *resized as it was, so the
    // caller must start it at false.
    if (next_ == reads_.size()) return false;
    const Read& r = reads_[next_++];
    input.decoder.feed(r.bytes);
    for (const ConsoleKeyEvent& e : r.events) input.queue.add(e, 1);
    *resized = r.resized;
    return r.ok;
  }
  void discardKeys() override { calls_.push_back("discard"); }
  void takeAgain() override { calls_.push_back("take"); }
  void giveBack(const ScreenModel&, KeyInput&) override { calls_.push_back("give back"); }
  void stop() override { calls_.push_back("stop"); }

 private:
  std::vector<std::string>& calls_;
  std::vector<Read> reads_;
  size_t next_ = 0;
  bool screen_;
};

Terminal terminalOn(std::vector<std::string>* calls, std::vector<FakeDevice::Read> reads = {},
                    bool screen = true) {
  KeyInput input;
  // Built directly in the caller's place: Terminal holds a unique_ptr and declares a destructor,
  // so it has no copy or move, and a named local could not be returned.
  return Terminal(std::make_unique<FakeDevice>(calls, std::move(reads), screen), std::move(input));
}

Key ch(char c) { return Key{KeyCode::kChar, static_cast<uint8_t>(c)}; }

TEST(Terminal, DrawsOnceAnUpdateWithTheBeepAskedForSinceTheLast) {
  std::vector<std::string> calls;
  {
    Terminal t = terminalOn(&calls);
    t.render();
    t.bell();
    t.render();
    t.render();
  }
  const std::vector<std::string> expected = {"draw scrolls 0", "draw+bell scrolls 0",
                                             "draw scrolls 0", "give back"};
  // Compared after the inner block, so that the destructor's "give back" is in the list.
  EXPECT_EQ(calls, expected);
}

TEST(Terminal, DrawsWhenScrolledOnlyWhatTheLastUpdateDidNotShow) {
  // (name, lines printed before the first check, then before the second,
  // and the draws the two checks make; the 24th line scrolls the text area)
  struct Row {
    const char* name;
    int first;
    int second;
    std::vector<std::string> draws;
  };
  const Row rows[] = {
      {"no scroll", 3, 3, {}},
      {"a scroll, then none", 24, 0, {"draw scrolls 1"}},
      {"a scroll each time", 24, 2, {"draw scrolls 1", "draw scrolls 3"}},
      {"two scrolls at once", 25, 0, {"draw scrolls 2"}},
  };
  // The third row, traced: 24 lines make one scroll, so the first check draws at 1; two more lines
  // bring the count to 3, and the second check draws once for both.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> calls;
    Terminal t = terminalOn(&calls);
    for (int i = 0; i < row.first; ++i) t.screen().printLine("line");
    t.renderIfScrolled();
    for (int i = 0; i < row.second; ++i) t.screen().printLine("line");
    t.renderIfScrolled();
    calls.erase(std::remove(calls.begin(), calls.end(), "give back"), calls.end());
    EXPECT_EQ(calls, row.draws);
  }
}

TEST(Terminal, GivesTheKeysOfBytesAndOfConsoleEventsInOrder) {
  std::vector<std::string> calls;
  const ConsoleKeyEvent a{true, 0x41, 0, u'a'};
  const ConsoleKeyEvent up{true, kVkUp, 0, 0};
  // The braces give bytes, events, resized and ok in that order; the third read hands over nothing
  // and fails.
  Terminal t = terminalOn(&calls, {{"x\033[A", {}}, {"", {a, up}}, {"", {}, false, false}});
  EXPECT_FALSE(t.nextKey()) << "nothing before a read";
  ASSERT_TRUE(t.readKeyboard());
  EXPECT_EQ(t.nextKey(), ch('x'));
  EXPECT_EQ(t.nextKey(), (Key{KeyCode::kBeep, 0}));  // Up has no effect while editing
  EXPECT_FALSE(t.nextKey());
  ASSERT_TRUE(t.readKeyboard());
  EXPECT_EQ(t.nextKey(), ch('a'));
  EXPECT_EQ(t.nextKey(), (Key{KeyCode::kBeep, 0}));
  EXPECT_FALSE(t.nextKey());
  EXPECT_FALSE(t.readKeyboard()) << "the end of input";
}

TEST(Terminal, ALoneEscIsPendingUntilItsTimeRunsOut) {
  std::vector<std::string> calls;
  Terminal t = terminalOn(&calls, {{"\033", {}}, {"[D", {}}});
  ASSERT_TRUE(t.readKeyboard());
  EXPECT_TRUE(t.keyPending());
  EXPECT_FALSE(t.nextKey());
  // The Esc could still open a sequence such as Esc [ D, so it gives no key until the timeout
  // settles it as kEraseLine.
  t.keyTimeout();
  EXPECT_FALSE(t.keyPending());
  EXPECT_EQ(t.nextKey(), (Key{KeyCode::kEraseLine, 0}));
  // The rest of the sequence, come too late, is a key of its own.
  ASSERT_TRUE(t.readKeyboard());
  EXPECT_EQ(t.nextKey(), ch('['));
}

TEST(Terminal, DiscardsWhatIsDecodedQueuedAndHeld) {
  std::vector<std::string> calls;
  const ConsoleKeyEvent b{true, 0x42, 0, u'b'};
  // One read fills both stores: a and b go to the decoder, the event to the queue, so a discard
  // that missed either would leave a key for nextKey().
  Terminal t = terminalOn(&calls, {{"ab", {b}}});
  ASSERT_TRUE(t.readKeyboard());
  t.discardTypeAhead();
  EXPECT_FALSE(t.nextKey());
  EXPECT_EQ(calls.back(), "discard");
}

TEST(Terminal, RepaintsStopsAndGivesBackInOrder) {
  // (name, what is done, the device's calls; the destructor gives back last)
  struct Row {
    const char* name;
    void (*act)(Terminal&);
    bool screen;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"a repaint", [](Terminal& t) { t.repaint(); }, true, {"take", "draw scrolls 0"}},
      {"a repaint without a screen", [](Terminal& t) { t.repaint(); }, false, {"take"}},
      {"a stop",
       [](Terminal& t) { t.suspend(); },
       true,
       {"give back", "stop", "take", "draw scrolls 0"}},
      {"a size event read",
       [](Terminal& t) { t.readKeyboard(); },
       true,
       {"read", "take", "draw scrolls 0"}},
      {"the restore", [](Terminal& t) { t.restore(); }, true, {"give back"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> calls;
    {
      // Each row gets one scripted read with a size event, used only by the row that reads.
      Terminal t = terminalOn(&calls, {{"", {}, true}}, row.screen);
      row.act(t);
      // Checked while the Terminal lives, before the destructor adds its own entry.
      EXPECT_EQ(calls, row.calls);
    }
    EXPECT_EQ(calls.back(), "give back") << "the destructor gives the terminal back";
  }
}

}  // namespace
