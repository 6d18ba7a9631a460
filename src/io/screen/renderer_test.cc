/*
 * Puts step sequences on a ScreenModel, renders them and checks the bytes sent, mostly by feeding
 * them to an emulated terminal and comparing that with the model. A Session ties model, VtRenderer
 * and emulator together, and its window has to change through all three at once. The same Step
 * builders serve the fixed scenarios and the tables of exact byte strings, while RandomRun makes
 * long mixed runs. The view tests check which part of the model a small window shows. The
 * DumbRenderer tests drive that class without the emulator, comparing its strings directly or
 * replaying them on Paper.
 */
#include "io/screen/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "io/screen/dumb_renderer.h"
#include "io/screen/screen_model.h"
#include "io/screen/view.h"
#include "support/vt_emulator.h"

namespace {

// Columns come first here, as people name windows, while WindowSize holds rows first: {24, 80} is
// printed as "80x24".
std::string windowName(WindowSize w) {
  return std::to_string(w.cols) + "x" + std::to_string(w.rows);
}

// The order of the tests matters: dumb and the two consoles are named before utf8 is looked at,
// since utf8 keeps its default of true in windowsConsole() and would hide the difference. The four
// entries of kCapsVariants so get four different names in a failure's trace.
std::string capsName(TerminalCaps caps) {
  if (caps.dumb) return "dumb";
  if (caps.linuxConsole) return "linux console";
  if (!caps.keyModes) return "windows console";
  return caps.utf8 ? "utf-8" : "ascii";
}

/// Letters and digits in turn, n of them, so that neighbouring cells differ.
std::string sample(int n, char first = 'a') {
  // There are 62 characters, so a longer sample starts over: in sample(80) the cell in column 62
  // is 'a' again. Starting one letter later changes every cell, which is how sample(80, 'b') makes
  // a row differ from sample(80) throughout.
  static const std::string kChars =
      "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  // The first character must be one of kChars. Its place is the offset that the loop counts on
  // from, modulo 62: sample(3, '9') starts at 35 and gives "9AB".
  const size_t start = kChars.find(first);
  for (int i = 0; i < n; ++i) out += kChars[(start + static_cast<size_t>(i)) % kChars.size()];
  return out;
}

/// A model, its renderer and an emulated terminal fed with all it sends.
struct Session {
  // The set-up bytes go to the emulator at once and are not kept, so a test that wants to look at
  // them has to call start() again. The renderer is a VtRenderer whatever caps.dumb says.
  Session(TerminalCaps c, WindowSize w) : caps(c), window(w), renderer(c), vt(w.rows, w.cols) {
    vt.feed(renderer.start(w));
  }

  // Feeds the emulator before returning, so that differences() can be asked right after; the
  // returned bytes are for checks of size and content and for failure messages.
  std::string render() {
    std::string out = renderer.update(model, window);
    vt.feed(out);
    return out;
  }

  /// What the program does after a resize or a continue.
  void resize(WindowSize w, bool invalidateFirst = false) {
    // The emulator takes the new size before it gets the start() bytes, because the scroll region
    // they set is meant for the new window. The renderer learns the size from start() and from the
    // window that the next render() passes.
    window = w;
    vt.resize(w.rows, w.cols);
    if (invalidateFirst) renderer.invalidate();
    vt.feed(renderer.start(w));
    // Both orders occur in the tests because they leave different state: start() notes the cursor
    // as hidden, and an invalidate() after it makes that unknown again, so that the next update
    // sends the hide sequence once more. The screen must come out the same either way.
    if (!invalidateFirst) renderer.invalidate();
  }

  // The leading :: reaches the function of that name at namespace scope; without it the member
  // would find itself.
  std::string differences() const { return ::differences(vt, model, window, caps); }

  TerminalCaps caps;
  WindowSize window;
  ScreenModel model;
  VtRenderer renderer;
  VtEmulator vt;
};

// ---------------------------------------------------------------------------
// The emulated terminal against the model

using Op = std::function<void(ScreenModel&)>;

// One named change to a model. The label is made when the step is built, for the trace of a
// failure. The operation runs later and perhaps many times, on a new model each time, so the
// builders below capture their arguments by value and not by reference.
struct Step {
  std::string label;
  Op op;
};

Step line(const std::string& text) {
  return {"printLine '" + escaped(text) + "'", [text](ScreenModel& m) { m.printLine(text); }};
}
// Each line starts one letter further on than the one before, coming round after 26, so that
// neighbouring rows differ and a scroll by the wrong number of rows shows. With a count of 0 the
// step changes nothing, which the dumb terminal's table uses to test an update without news.
Step lines(int count, int length) {
  return {std::to_string(count) + " lines of " + std::to_string(length), [=](ScreenModel& m) {
            for (int i = 0; i < count; ++i)
              m.printLine(sample(length, static_cast<char>('a' + i % 26)));
          }};
}
Step write(const std::string& text) {
  return {"write '" + escaped(text) + "'", [text](ScreenModel& m) { m.write(text); }};
}
// The text is written before beginEdit(), so the edit line starts right behind it: after
// prompt("Name? ") a show("a", 1) puts the letter in column 6, counted from 0.
Step prompt(const std::string& text) {
  return {"prompt '" + escaped(text) + "'", [text](ScreenModel& m) {
            m.write(text);
            m.beginEdit();
            m.setCursorVisible(true);
            m.setInsertShape(false);
          }};
}
// The cursor is an offset into the text and not a screen column; the text's length puts it behind
// the last character.
Step show(const std::string& text, size_t cursor) {
  return {"showEdit '" + escaped(text) + "' at " + std::to_string(cursor),
          [text, cursor](ScreenModel& m) { m.showEdit(text, cursor); }};
}
Step insertMode(bool insert) {
  return {insert ? "insert mode" : "overwrite mode",
          [insert](ScreenModel& m) { m.setInsertShape(insert); }};
}
// Hides the cursor as well, so what a scenario prints after an edit is printed with the model's
// cursor off, until the next prompt() or cursorVisible(true).
Step endEdit(const std::string& text) {
  return {"endEdit '" + escaped(text) + "'", [text](ScreenModel& m) {
            m.endEdit(text);
            m.setCursorVisible(false);
          }};
}
Step clear() {
  return {"clear", [](ScreenModel& m) { m.clear(); }};
}
Step functionLine() {
  return {"toggleFunctionLine", [](ScreenModel& m) { m.toggleFunctionLine(); }};
}
Step cursorVisible(bool visible) {
  return {visible ? "cursor on" : "cursor off",
          [visible](ScreenModel& m) { m.setCursorVisible(visible); }};
}

// CR and LF are left out, which leaves 254 bytes, more than three full rows of 80 cells. The
// counter is an int because a byte type would go from 255 back to 0 and the loop would not end.
std::string allBytes() {
  std::string out;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r' && b != '\n') out += static_cast<char>(b);
  }
  return out;
}

struct Scenario {
  std::string name;
  std::vector<Step> steps;
};

// The table is a local static, built at the first call and shared by the tests that walk through
// it. Its numbers sit at the edges of the screen: lengths of 79, 80 and 81 around the 80 columns,
// and line counts around the 24 scrolling rows. In the second scenario the first 1 + 22 lines
// leave the cursor on row 24 without a scroll, so the next line is the first to scroll.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> kScenarios = {
      {"lines of many lengths",
       {line(""), line("short"), line(sample(79)), line(sample(80)), line(sample(81)),
        line(sample(200)), write("ab"), line(sample(79)), write(sample(80)), line("x"),
        write("a\rb\nc"), line("")}},
      {"scrolling past the last row",
       {lines(1, 10), lines(22, 5), lines(1, 70), lines(1, 3), lines(3, 40), lines(24, 12),
        lines(30, 80), lines(100, 7), lines(1, 0), write("tail"), lines(2, 81)}},
      {"an edit session",
       {line("first"), prompt("Name? "), show("a", 1), show("ab", 2), show("abc", 3),
        show("abc", 0), insertMode(true), show("Xabc", 1), show("Xabc", 4), insertMode(false),
        show(sample(150), 150), show(sample(150), 10), show(sample(150, 'b'), 11),
        show(sample(149, 'b'), 11), show(sample(20), 20), show("", 0), show("done", 4),
        endEdit("done"), line("after")}},
      {"an edit at the bottom scrolls",
       {lines(30, 20), prompt("> "), show(sample(100), 100), show(sample(170), 170),
        show(sample(170), 5), insertMode(true), show(sample(171), 6), show(sample(300), 300),
        show("", 0), endEdit(""), line("end")}},
      {"the function-key line",
       {functionLine(), lines(3, 30), lines(30, 9), functionLine(), functionLine(), prompt("? "),
        show("y", 1), functionLine(), endEdit("y"), clear(), functionLine()}},
      {"control bytes in text",
       {line(allBytes()), write("\033[2J\033[H"), line("\a\b\t\x7f\x1b"), prompt("\x01\x02: "),
        show("\x1b[31m\x7f\xff", 7), endEdit("\x1b[31m\x7f\xff")}},
      {"clear after text",
       {lines(10, 60), prompt("x "), show("yz", 2), endEdit("yz"), clear(), line("after"), clear(),
        prompt("again "), show("q", 1)}},
      {"the cursor at the pending wrap",
       {write(sample(80)), cursorVisible(true), write("b"), write(sample(79)), cursorVisible(false),
        write(sample(80)), line("")}},
  };
  return kScenarios;
}

// Rows first: the screen's own size, a window larger both ways, one a single row short, which is
// enough to lose the scroll region and the terminal's own scroll, and one smaller both ways, where
// the view has to follow the cursor.
const WindowSize kWindows[] = {{25, 80}, {30, 100}, {24, 80}, {20, 60}};

TerminalCaps capsOf(bool utf8, bool linuxConsole) {
  TerminalCaps caps;
  caps.utf8 = utf8;
  caps.linuxConsole = linuxConsole;
  return caps;
}

/// A Windows console: its keys are key events, so no key modes are set.
TerminalCaps windowsConsole() {
  TerminalCaps caps;
  caps.keyModes = false;
  return caps;
}

// None of these is dumb, since a Session drives a VtRenderer, which does not look at that flag.
const TerminalCaps kCapsVariants[] = {capsOf(true, false), capsOf(false, false), capsOf(true, true),
                                      windowsConsole()};

// Runs 8 scenarios in 4 windows with 4 sets of capabilities, 128 sessions in all. Each combination
// gets a new Session, so that no state is carried from one to the next.
TEST(Renderer, TerminalShowsTheModelAfterEveryStep) {
  for (const Scenario& scenario : scenarios()) {
    for (WindowSize window : kWindows) {
      for (TerminalCaps caps : kCapsVariants) {
        Session s(caps, window);
        // The empty screen is rendered first, so that the one full paint is over and each step
        // below is tested as an update of changed cells.
        s.render();
        for (const Step& step : scenario.steps) {
          SCOPED_TRACE(scenario.name + ", " + windowName(window) + ", " + capsName(caps) +
                       ", after " + step.label);
          step.op(s.model);
          const std::string out = s.render();
          // An ASSERT and not an EXPECT: later updates build on what this one left on the
          // terminal, so going on would only repeat the first difference.
          ASSERT_EQ(s.differences(), "") << "sent: " << escaped(out);
        }
      }
    }
  }
}

// Renders each step twice: once as a normal update in the old window, then as a repaint in the
// next of the six sizes. The sizes are taken in turn across the steps, so steps beyond the sixth
// start the list again.
TEST(Renderer, TerminalShowsTheModelAfterResizes) {
  const WindowSize sizes[] = {{20, 60}, {30, 100}, {24, 80}, {25, 80}, {25, 40}, {10, 100}};
  for (const Scenario& scenario : scenarios()) {
    for (bool invalidateFirst : {false, true}) {
      Session s(TerminalCaps{}, WindowSize{});
      s.render();
      size_t next = 0;
      for (const Step& step : scenario.steps) {
        step.op(s.model);
        s.render();
        s.resize(sizes[next++ % std::size(sizes)], invalidateFirst);
        SCOPED_TRACE(scenario.name + ", after " + step.label + ", resized to " +
                     windowName(s.window) + (invalidateFirst ? ", invalidated first" : ""));
        const std::string out = s.render();
        ASSERT_EQ(s.differences(), "") << "sent: " << escaped(out);
      }
      // The renderer remembers its first erase for its whole life, and neither start() nor
      // invalidate() resets that, so each later full paint has to go over the old picture.
      EXPECT_EQ(s.vt.displayErases(), 1) << "only the first screen erases the display";
    }
  }
}

/// A random run of what the program does to its screen, with a fixed seed.
class RandomRun {
 public:
  // Carries the state of the edit line from step to step, so one run belongs to one model from
  // that model's beginning; used on a second model, it would go on with an edit that model never
  // began.
  explicit RandomRun(unsigned seed) : rng_(seed) {}

  // Both ends are included. The engine's numbers are fixed by the C++ standard but the
  // distribution's mapping is not, so the same seed gives the same run with one standard library
  // and may give another with a different one.
  int number(int from, int to) { return std::uniform_int_distribution<int>(from, to)(rng_); }

  std::string text(int maxLength) {
    std::string out;
    const int n = number(0, maxLength);
    for (int i = 0; i < n; ++i) {
      // About one byte in ten may have any of the 256 values, control bytes and ESC among them;
      // the rest are printable ASCII.
      out += number(0, 9) == 0 ? static_cast<char>(number(0, 255))
                               : static_cast<char>(number(' ', '~'));
    }
    return out;
  }

  /// One step on the model; returns its label.
  std::string step(ScreenModel& m, WindowSize* window) {
    // While an edit is open the steps are keys on the edit line; printing, clearing and resizing
    // wait until it ends.
    if (editing_) return editStep(m);
    const int pick = number(0, 99);
    if (pick < 40) {
      // A quarter of the lines may run to 200 bytes, enough for two wraps at 80 columns; the
      // others stay within 60.
      std::string t = text(number(0, 3) == 0 ? 200 : 60);
      m.printLine(t);
      return "printLine '" + escaped(t) + "'";
    }
    if (pick < 55) {
      std::string t = text(30);
      m.write(t);
      return "write '" + escaped(t) + "'";
    }
    if (pick < 57) {
      m.clear();
      return "clear";
    }
    if (pick < 62) {
      m.toggleFunctionLine();
      return "toggleFunctionLine";
    }
    // Only the caller's window is changed here; telling the renderer and the terminal is the
    // caller's task. With a null window these 3 picks in 100 fall through to the prompt below. The
    // size drawn may equal the present one.
    if (pick < 65 && window) {
      *window = kWindows[number(0, static_cast<int>(std::size(kWindows)) - 1)];
      return "resize to " + windowName(*window);
    }
    std::string p = text(10);
    m.write(p);
    m.beginEdit();
    m.setCursorVisible(true);
    m.setInsertShape(false);
    // The copy of the edit line kept here must start as the model's does: empty, cursor at 0,
    // overwriting as setInsertShape(false) has just set. From now on step() goes to editStep().
    editing_ = true;
    insert_ = false;
    edit_.clear();
    cursor_ = 0;
    return "prompt '" + escaped(p) + "'";
  }

 private:
  // Changes the local copy of the edit line by one key, then shows the model the whole text with
  // the cursor. Each branch keeps cursor_ between 0 and the text's length, which the insert and
  // erase calls below rely on.
  std::string editStep(ScreenModel& m) {
    const int pick = number(0, 99);
    std::string label;
    if (pick < 50) {
      const char c = number(0, 9) == 0 ? static_cast<char>(number(0, 255))
                                       : static_cast<char>(number(' ', '~'));
      // At the end of the text there is nothing to overwrite, so the character is added in either
      // mode. Within it, typing X at 1 in "abc" gives "aXbc" when inserting and "aXc" when
      // overwriting; the cursor goes to 2 in both.
      if (insert_ || cursor_ >= edit_.size()) {
        edit_.insert(cursor_, 1, c);
      } else {
        edit_[cursor_] = c;
      }
      ++cursor_;
      label = "type " + escaped(std::string(1, c));
    } else if (pick < 60) {
      // The cursor steps back before the erase, so it names the character to go: "abc" with the
      // cursor at 2 becomes "ac" with the cursor at 1. At 0 the key does nothing.
      if (cursor_ > 0) edit_.erase(--cursor_, 1);
      label = "backspace";
    } else if (pick < 68) {
      if (cursor_ > 0) --cursor_;
      label = "left";
    } else if (pick < 72) {
      if (cursor_ < edit_.size()) ++cursor_;
      label = "right";
    } else if (pick < 75) {
      cursor_ = 0;
      label = "home";
    } else if (pick < 78) {
      cursor_ = edit_.size();
      label = "end";
    } else if (pick < 80) {
      edit_.clear();
      cursor_ = 0;
      label = "erase line";
    } else if (pick < 85) {
      insert_ = !insert_;
      m.setInsertShape(insert_);
      label = "insert key";
    } else if (pick < 87) {
      m.toggleFunctionLine();
      label = "function line";
    } else if (pick < 90) {
      // Returns early, because the showEdit() at the end is for an edit that is still open. With 3
      // picks in 100 leading here, an edit lasts about 33 steps on average.
      m.endEdit(edit_);
      m.setCursorVisible(false);
      editing_ = false;
      return "endEdit '" + escaped(edit_) + "'";
    } else {
      // Still goes on to showEdit() with the text and cursor as they were, which tests an echo
      // that changes nothing.
      label = "nothing";
    }
    m.showEdit(edit_, cursor_);
    return label + " -> '" + escaped(edit_) + "' at " + std::to_string(cursor_);
  }

  std::mt19937 rng_;
  bool editing_ = false;
  bool insert_ = false;
  std::string edit_;
  size_t cursor_ = 0;
};

TEST(Renderer, RandomOperationsKeepTheTerminalRight) {
  for (TerminalCaps caps : kCapsVariants) {
    // The seed is the same for each set of capabilities, so all four go through the same steps and
    // a failure in only one of them points to its own sequences.
    RandomRun run(20240611);
    Session s(caps, WindowSize{});
    s.render();
    std::string recent;
    for (int i = 0; i < 3000; ++i) {
      // The step gets a copy, so that s.window changes only through resize(), which tells the
      // emulator and the renderer as well.
      WindowSize window = s.window;
      const std::string label = run.step(s.model, &window);
      recent = std::to_string(i) + ": " + label;
      if (!(window == s.window)) s.resize(window, run.number(0, 1) == 0);
      // One step in four is not rendered. Its changes, scrolls and resizes among them, stay in the
      // model and reach the terminal together with those of the next step that is.
      if (run.number(0, 3) == 0) continue;  // several steps in one update now and then
      SCOPED_TRACE(capsName(caps) + ", " + windowName(s.window) + ", step " + recent);
      const std::string out = s.render();
      ASSERT_EQ(s.differences(), "") << "sent: " << escaped(out);
    }
    EXPECT_EQ(s.vt.displayErases(), 1) << "only the first screen erases the display";
  }
}

// ---------------------------------------------------------------------------
// How much is sent

TEST(Renderer, TypingAtTheEndSendsLittle) {
  struct Row {
    const char* name;
    WindowSize window;
    int linesBefore;   ///< lines printed before the prompt
    int typedBefore;   ///< characters already on the edit line
    std::string want;  ///< what typing one more sends; empty: only the size is checked
  };
  // The prompt takes 6 columns, so with 73 characters typed the x goes to 6 + 73 = 79, the last of
  // 80 columns. There the renderer no longer relies on the cursor's place and has to send a
  // position. In the window of 100 columns the place is still known, and CR LF with 2 bytes beats
  // a cursor position with 4.
  const Row rows[] = {
      {"top of the screen", {25, 80}, 0, 0, "x"},
      {"middle of a line", {25, 80}, 3, 20, "x"},
      {"bottom row", {25, 80}, 40, 10, "x"},
      {"second row of the edit", {25, 80}, 2, 90, "x"},
      {"last column", {25, 80}, 2, 73, ""},
      {"wide window", {30, 100}, 2, 73, "x\r\n"},
      {"small window", {20, 60}, 30, 10, "x"},
      {"right edge of a small window", {20, 60}, 3, 52, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session s(TerminalCaps{}, row.window);
    // Nothing is rendered until the edit line stands, so all of this goes out in the first update
    // and only the one character typed after it is measured.
    for (int i = 0; i < row.linesBefore; ++i) s.model.printLine("line " + std::to_string(i));
    s.model.write("Name? ");
    s.model.beginEdit();
    s.model.setCursorVisible(true);
    std::string text = sample(row.typedBefore);
    s.model.showEdit(text, text.size());
    s.render();
    text += 'x';
    s.model.showEdit(text, text.size());
    const std::string out = s.render();
    EXPECT_LE(out.size(), 16u) << escaped(out);
    if (!row.want.empty()) {
      EXPECT_EQ(out, row.want);
    }
    EXPECT_EQ(s.differences(), "");
  }
}

TEST(Renderer, InsertingInTheMiddleSendsTheTail) {
  Session s(TerminalCaps{}, WindowSize{});
  s.model.write("Name? ");
  s.model.beginEdit();
  s.model.setCursorVisible(true);
  s.model.setInsertShape(true);
  s.model.showEdit("abcdefgh", 3);
  s.render();
  s.model.showEdit("abcXdefgh", 4);
  const std::string out = s.render();
  // The cells differ from column 6 + 3 = 9 on, where the terminal's cursor already stands, so the
  // glyphs come first with no move before them. They leave the cursor at 15 and it belongs at 10:
  // five back spaces are shorter than a cursor position, which makes 11 bytes in all.
  EXPECT_EQ(out.substr(0, 6), "Xdefgh") << escaped(out);
  EXPECT_LE(out.size(), 6u + 8u) << escaped(out);
  EXPECT_EQ(s.differences(), "");
}

TEST(Renderer, NoChangeSendsNothing) {
  for (WindowSize window : kWindows) {
    SCOPED_TRACE(windowName(window));
    Session s(TerminalCaps{}, window);
    s.model.printLine("hello");
    s.model.write("? ");
    s.model.beginEdit();
    s.model.setCursorVisible(true);
    s.model.showEdit("abc", 1);
    EXPECT_NE(s.render(), "");
    // Nothing differs, so each part must stay silent by itself: no cell is unequal, moveTo() finds
    // the cursor in place, and shape and visibility are what was last sent.
    EXPECT_EQ(s.render(), "");
    s.model.showEdit("abc", 1);
    EXPECT_EQ(s.render(), "");
  }
}

TEST(Renderer, ModelScrollLetsTheTerminalScroll) {
  Session s(TerminalCaps{}, WindowSize{});
  for (int i = 0; i < 23; ++i) s.model.printLine("line " + std::to_string(i));
  s.render();
  s.model.printLine("line 23");  // the cursor leaves row 24: one scroll
  const std::string out = s.render();
  EXPECT_NE(out.find("\033[24;1H\n"), std::string::npos) << escaped(out);
  EXPECT_EQ(out.find("\033[2J"), std::string::npos) << escaped(out);
  EXPECT_LT(out.size(), 40u) << escaped(out);
  EXPECT_EQ(s.differences(), "");
  ASSERT_EQ(s.vt.scrollBack().size(), 1u);
  EXPECT_EQ(s.vt.scrollBack()[0].substr(0, 6), "line 0");
}

TEST(Renderer, ManyScrollsSendAtMostOneScreenOfLineFeeds) {
  Session s(TerminalCaps{}, WindowSize{});
  s.model.toggleFunctionLine();
  s.render();
  // The model scrolls 100 - 23 = 77 times in this one update, and scrollTerminal() cuts that to
  // 24: after so many line feeds all the text rows are blank, and more would only push blank rows
  // into the scroll-back.
  for (int i = 0; i < 100; ++i) s.model.printLine("line " + std::to_string(i));
  const std::string out = s.render();
  EXPECT_NE(out.find("\033[24;1H" + std::string(kTextRows, '\n')), std::string::npos);
  EXPECT_EQ(out.find(std::string(kTextRows + 1, '\n')), std::string::npos);
  EXPECT_EQ(s.differences(), "");
  EXPECT_EQ(s.vt.rowText(kScreenRows - 1).substr(0, 3), "1  ");  // row 25 stays
}

TEST(Renderer, SmallWindowsNeverScroll) {
  for (WindowSize window : {WindowSize{24, 80}, WindowSize{20, 60}}) {
    SCOPED_TRACE(windowName(window));
    Session s(TerminalCaps{}, window);
    for (int i = 0; i < 40; ++i) {
      s.model.printLine("line " + std::to_string(i));
      const std::string out = s.render();
      ASSERT_EQ(s.differences(), "") << escaped(out);
    }
    // Below 25 rows there is no scroll region and scrollTerminal() is not called: a scroll of the
    // model is drawn as changed cells, so no row leaves by the top.
    EXPECT_TRUE(s.vt.scrollBack().empty());
  }
}

TEST(Renderer, NoGlyphFollowsOneInTheLastColumnWithoutACursorMove) {
  // The emulator reports a glyph or a relative move right after a glyph in
  // the window's last column: a console that wraps there though autowrap is
  // off would show it a row further down.
  struct Row {
    const char* name;
    WindowSize window;
    std::vector<Step> steps;  ///< each rendered
  };
  // The lengths are chosen to meet the edge: 22 columns of prompt and 57 typed put the cursor on
  // column 79, the last of 80, and the 58th character is written there. In 60 columns, 37 and 38
  // characters do the same.
  const Row rows[] = {
      {"full lines", {25, 80}, {line(sample(80)), line(sample(80, 'b')), line(sample(160))}},
      {"typing across the last column",
       {25, 80},
       {prompt(sample(22)), show(sample(57), 57), show(sample(58), 58), show(sample(59), 59),
        show(sample(59), 57), insertMode(true), show(sample(60), 58)}},
      {"the cursor waiting to wrap",
       {25, 80},
       {cursorVisible(true), write(sample(80)), write("x")}},
      {"the bottom row", {25, 80}, {lines(30, 80), write(sample(80)), functionLine()}},
      {"a narrower window", {20, 60}, {line(sample(60)), line(sample(79)), lines(25, 61)}},
      {"typing past a narrower window's edge",
       {20, 60},
       {prompt(sample(22)), show(sample(37), 37), show(sample(38), 38), show(sample(60), 60)}},
      {"a window of one column",
       {5, 1},
       {line("ab"), prompt("? "), show("x", 1), show("xy", 2), show("xy", 1), show("xY", 1),
        show("xYz", 3)}},
  };
  for (const Row& row : rows) {
    for (bool repaint : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (repaint ? ", repainted after each step" : ""));
      Session s(TerminalCaps{}, row.window);
      s.render();
      for (const Step& step : row.steps) {
        SCOPED_TRACE(step.label);
        step.op(s.model);
        std::string out = s.render();
        ASSERT_EQ(s.differences(), "") << "sent: " << escaped(out);
        if (!repaint) continue;
        // Start and invalidate in the same window, so that the same contents also go through the
        // full repaint, which has its own way of leaving a full row.
        s.resize(row.window);
        out = s.render();
        ASSERT_EQ(s.differences(), "") << "repainted: " << escaped(out);
      }
      // Makes sure that the case did print in the last column; otherwise it could pass without
      // testing anything.
      EXPECT_GT(s.vt.lastColumnPrints(), 0);
    }
  }
}

// ---------------------------------------------------------------------------
// The terminal's scroll-back

std::vector<std::string> trimmed(std::vector<std::string> rows) {
  // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole row is erased. The
  // other places that cut trailing blanks this way rely on the same.
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

TEST(Renderer, OnlyTheFirstScreenGoesToTheScrollBack) {
  // What comes between two updates: a resize, or a stop with the shell's
  // lines at the cursor, a resize perhaps, and the continue.
  struct Event {
    WindowSize window;
    bool stop = false;
  };
  struct Row {
    const char* name;
    int lines;  ///< printed before the events, an update each
    std::vector<Event> events;
  };
  const Row rows[] = {
      {"resized smaller, larger and back", 3, {{{20, 60}}, {{40, 100}}, {{25, 80}}}},
      {"resized in one direction at a time", 3, {{{25, 60}}, {{30, 80}}, {{25, 80}}}},
      {"stopped and continued", 3, {{{25, 80}, true}, {{25, 80}, true}}},
      {"stopped, continued in other windows", 3, {{{30, 100}, true}, {{20, 60}, true}}},
      {"scrolled, then resized", 30, {{{20, 60}}, {{40, 100}}, {{25, 80}}}},
      {"scrolled, then stopped and continued", 30, {{{25, 80}, true}, {{40, 100}, true}}},
      {"a window of one row", 3, {{{1, 80}}, {{1, 80}, true}, {{25, 80}}}},
  };
  // What the shell showed before the run.
  const std::vector<std::string> shell = {"$ make", "shell output", "$ vivived level.txt"};
  // What it prints at a stop and continue, over the program's screen;
  // the long line reaches past column 80 of a wider window.
  const std::string stopLines =
      "\r\n[1]+  Stopped                 vivived level.txt\r\n$ fg\r\nvivived level.txt" +
      std::string(80, '=') + "\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session s(TerminalCaps{}, WindowSize{});
    for (const std::string& l : shell) s.vt.feed(l + "\r\n");
    s.model.clear();
    s.render();
    // The first update erases the display, which moves the shell's lines to the scroll-back, so
    // they come first in what is expected there.
    std::vector<std::string> want = shell;
    for (int i = 0; i < row.lines; ++i) {
      s.model.printLine("answer " + std::to_string(i));
      s.render();
    }
    // Each line had an update of its own, so each was on the terminal before it scrolled away.
    // With 30 lines the model scrolls 30 - 23 = 7 times and "answer 0" to "answer 6" are expected;
    // with 3 lines there is no scroll.
    for (uint64_t i = 0; i < s.model.scrollCount(); ++i)
      want.push_back("answer " + std::to_string(i));
    s.model.write("Next? ");
    s.model.beginEdit();
    s.model.setCursorVisible(true);
    s.model.showEdit("typed", 5);
    s.render();
    for (const Event& event : row.events) {
      SCOPED_TRACE(windowName(event.window) + (event.stop ? ", stopped" : ""));
      // Rows that the terminal's own scroll moves to its scroll-back belong
      // there.
      const size_t before = s.vt.scrollBack().size();
      // The order is that of a real stop: the terminal is given back in the old window, the size
      // may change while the shell has it, the shell prints, and then start() and invalidate()
      // take it again.
      if (event.stop) s.vt.feed(s.renderer.finish(s.model, s.window));
      s.window = event.window;
      s.vt.resize(event.window.rows, event.window.cols);
      if (event.stop) s.vt.feed(stopLines);
      want.insert(want.end(), s.vt.scrollBack().begin() + static_cast<ptrdiff_t>(before),
                  s.vt.scrollBack().end());
      // The expected rows are complete for this event, so a row that start() or the repaint pushed
      // into the scroll-back would be one too many in the final comparison.
      s.vt.feed(s.renderer.start(s.window));
      s.renderer.invalidate();
      const std::string out = s.render();
      ASSERT_EQ(s.differences(), "") << "sent: " << escaped(out);
    }
    EXPECT_EQ(s.vt.displayErases(), 1);
    EXPECT_EQ(trimmed(s.vt.scrollBack()), trimmed(want));
  }
}

TEST(Renderer, WhatTheProgramPrintsIsDrawnWithTheCursorHidden) {
  struct Row {
    const char* name;
    std::vector<Step> steps;  ///< after an edit shown with the cursor visible
  };
  const Row rows[] = {
      {"the next prompt, without a scroll", {endEdit("abc"), prompt("Next? ")}},
      {"lines, then a prompt", {endEdit("abc"), line("one"), line("two"), prompt("? ")}},
      {"the function-key line", {functionLine()}},
      {"the function-key line hidden", {functionLine(), show("abc", 3), functionLine()}},
      {"text after the edit, cursor still on", {write("*Break*")}},
      {"a clear", {clear(), prompt("? ")}},
  };
  for (WindowSize window : kWindows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", " + windowName(window));
      Session s(TerminalCaps{}, window);
      s.model.printLine("first");
      s.model.write("Name? ");
      s.model.beginEdit();
      s.model.setCursorVisible(true);
      s.model.showEdit("abc", 3);
      s.render();
      // The test needs the cursor showing before the steps: with a hidden one, the count of glyphs
      // drawn while it is visible would stay the same whatever the renderer did.
      ASSERT_TRUE(s.vt.cursorVisible());
      const int before = s.vt.visiblePrints();
      std::string out;
      // All the steps go into one update, since the cursor has to be hidden before the first glyph
      // of the whole batch.
      for (const Step& step : row.steps) step.op(s.model);
      out = s.render();
      EXPECT_EQ(s.vt.visiblePrints(), before) << escaped(out);
      EXPECT_EQ(s.differences(), "") << escaped(out);
    }
  }
}

// ---------------------------------------------------------------------------
// Windows smaller than the screen

TEST(View, FollowsTheCursorInSmallerWindows) {
  struct Row {
    const char* name;
    WindowSize window;
    int linesBefore;  ///< printed before the prompt "Name? "
    int typed;        ///< characters on the edit line
    int cursor;       ///< its position; -1: at the end
    bool keyLine;     ///< the function-key line is on
    // Columns by example: behind the 6 of the prompt, 53 characters put the cursor at 59, the last
    // of 60, and the view stays left. With 54 it is at 60, the view starts at 80 - 60 = 20 and the
    // cursor shows at 40. With 74 it wraps to column 0 and the view goes back to the left.
    View want;
  };
  // Rows by example: after 30 lines, 150 characters behind the prompt fill rows 22 and 23, counted
  // from 0. With the cursor at 3 in a window of 20 rows, the view starts at row 4 so that row 23
  // is its last, and the cursor shows at 22 - 4 = 18. The key line takes one row away from the
  // text, but not in a window of one row.
  const Row rows[] = {
      // 80 by 25 and more: the whole screen, whatever the cursor does.
      {"80x25", {25, 80}, 30, 150, -1, true, {0, 0, false, 23, 76}},
      {"100x30", {30, 100}, 30, 150, 3, true, {0, 0, false, 22, 9}},
      // Fewer rows: the cursor's row at the bottom, and the key line below it.
      {"24 rows, top", {24, 80}, 0, 5, -1, false, {0, 0, false, 0, 11}},
      {"24 rows, bottom", {24, 80}, 30, 5, -1, false, {0, 0, false, 23, 11}},
      {"24 rows, key line", {24, 80}, 30, 5, -1, true, {1, 0, true, 22, 11}},
      {"20 rows, key line, top", {20, 80}, 0, 5, -1, true, {0, 0, true, 0, 11}},
      // The edit line's rows below the cursor stay in view.
      {"20 rows, edit's first row", {20, 80}, 30, 150, 3, false, {4, 0, false, 18, 9}},
      {"2 rows, the cursor first", {2, 80}, 30, 150, 3, true, {22, 0, true, 0, 9}},
      {"1 row: no room for the key line", {1, 80}, 30, 150, -1, true, {23, 0, false, 0, 76}},
      // Fewer columns: half a window at a time.
      {"60 columns, left part", {25, 60}, 0, 53, -1, false, {0, 0, false, 0, 59}},
      {"60 columns, right part", {25, 60}, 0, 54, -1, false, {0, 20, false, 0, 40}},
      {"60 columns, next row", {25, 60}, 0, 74, -1, false, {0, 0, false, 1, 0}},
      {"30 columns", {25, 30}, 0, 40, -1, false, {0, 30, false, 0, 16}},
      {"30 columns, last part", {25, 30}, 0, 70, -1, false, {0, 50, false, 0, 26}},
      {"60x20, key line", {20, 60}, 30, 100, -1, true, {5, 0, true, 18, 26}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScreenModel m;
    for (int i = 0; i < row.linesBefore; ++i) m.printLine("line " + std::to_string(i));
    m.write("Name? ");
    m.beginEdit();
    const std::string text = sample(row.typed);
    m.showEdit(text, row.cursor < 0 ? text.size() : static_cast<size_t>(row.cursor));
    if (row.keyLine) m.toggleFunctionLine();
    const View got = viewOf(m, row.window);
    EXPECT_EQ(got.top, row.want.top);
    EXPECT_EQ(got.left, row.want.left);
    EXPECT_EQ(got.keyLine, row.want.keyLine);
    EXPECT_EQ(got.cursorRow, row.want.cursorRow);
    EXPECT_EQ(got.cursorCol, row.want.cursorCol);
  }
}

TEST(View, ALongAnswerIsSeenAsItIsTypedInA60By20Window) {
  Session s(TerminalCaps{}, WindowSize{20, 60});
  for (int i = 0; i < 30; ++i) s.model.printLine("line " + std::to_string(i));
  s.model.toggleFunctionLine();
  s.model.write("Title                :");
  s.model.beginEdit();
  s.model.setCursorVisible(true);
  const std::string answer = sample(100);
  int lastLeft = 0;
  int viewMoves = 0;
  for (size_t n = 1; n <= answer.size(); ++n) {
    SCOPED_TRACE("typed " + std::to_string(n));
    // Each character gets an update of its own, so a view that follows one character late fails at
    // that very length.
    s.model.showEdit(answer.substr(0, n), n);
    const std::string out = s.render();
    ASSERT_EQ(s.differences(), "") << escaped(out);
    // The cursor is in the window, right after the character just typed.
    ASSERT_LT(s.vt.row(), 19);
    ASSERT_LT(s.vt.col(), 60);
    // (At the start of a row the character lies at the end of the row above.)
    if (s.vt.col() > 0) {
      EXPECT_EQ(s.vt.cell(s.vt.row(), s.vt.col() - 1), std::string(1, answer[n - 1]));
    }
    // The key line keeps the window's last row.
    const int left = viewOf(s.model, s.window).left;
    // The key line is cut to the same columns as the text, so it moves sideways with the view and
    // has to be drawn again when the left edge changes.
    EXPECT_EQ(s.vt.rowText(19), s.model.rowText(kScreenRows - 1).substr(left, 60));
    if (left != lastLeft) ++viewMoves;
    lastLeft = left;
  }
  // The second row of the answer ends before column 60, so there is no third move.
  EXPECT_EQ(viewMoves, 2);  // to the right part at column 61, back at the wrap
}

// ---------------------------------------------------------------------------
// start(), finish() and the Linux console

TEST(Renderer, StartSetsTheTerminalUp) {
  struct Row {
    WindowSize window;
    TerminalCaps caps;
    std::string want;
  };
  TerminalCaps dumb;
  dumb.dumb = true;
  // The scroll region needs all 25 rows: a window of 24 gets the reset sequence instead, which
  // also removes a region left from a taller window. Without key modes the first two sequences are
  // missing, and a dumb terminal gets no bytes at all.
  const Row rows[] = {
      {{25, 80}, TerminalCaps{}, "\033[?1h\033=\033[?7l\033[?25l\033[1;24r"},
      {{30, 100}, TerminalCaps{}, "\033[?1h\033=\033[?7l\033[?25l\033[1;24r"},
      {{24, 80}, TerminalCaps{}, "\033[?1h\033=\033[?7l\033[?25l\033[r"},
      {{25, 80}, windowsConsole(), "\033[?7l\033[?25l\033[1;24r"},
      {{20, 60}, windowsConsole(), "\033[?7l\033[?25l\033[r"},
      {{25, 80}, dumb, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(windowName(row.window) + " " + capsName(row.caps));
    // Goes through makeRenderer(), unlike the other tests, which build the class they want, so the
    // choice between the two renderers is tested here too.
    std::unique_ptr<Renderer> r = makeRenderer(row.caps);
    EXPECT_EQ(r->start(row.window), row.want);
  }
}

TEST(Renderer, FirstUpdateClearsAndLaterOnesPaintInPlace) {
  struct Row {
    const char* name;
    WindowSize window;
    std::vector<Step> steps;
    std::string first;    ///< the first update; empty: only its start is checked
    std::string repaint;  ///< the update after invalidate()
  };
  // The key line's text is taken from a model and not written out here. Its trailing blanks are
  // cut because a repaint sends a row only up to its last glyph.
  const std::string keyLine = [] {
    ScreenModel m;
    m.toggleFunctionLine();
    std::string row = m.rowText(kScreenRows - 1);
    return row.erase(row.find_last_not_of(' ') + 1);
  }();
  std::string blankRows;
  // Rows 2 to 24, each reached by CR LF and erased, 23 in all. Row 25 needs a cursor position
  // instead, since a line feed on row 24 would scroll the region.
  for (int i = 0; i < kTextRows - 1; ++i) blankRows += "\r\n\033[K";
  // The first update skips blank rows, as the erase has cleared them, while a repaint has to erase
  // each one. A row that fills the window gets no erase, and the next row is then reached by a
  // cursor position. With nothing on the screen, row 1 is erased alone and the rest from row 2, to
  // keep the erase below away from home.
  const Row rows[] = {
      {"one line", {25, 80}, {line("hi")}, "\033[H\033[2Jhi", "\033[Hhi\033[J"},
      {"a blank row between",
       {25, 80},
       {line("hi"), line(""), line("there")},
       "\033[H\033[2Jhi\033[3Hthere",
       "\033[Hhi\033[K\r\n\033[K\r\nthere\033[J"},
      {"nothing on the screen", {25, 80}, {}, "\033[H\033[2J", "\033[H\033[K\r\n\033[J"},
      {"a full row, erased below from the next",
       {25, 80},
       {line(sample(80)), line("x")},
       "\033[H\033[2J" + sample(80) + "\033[2Hx",
       "\033[H" + sample(80) + "\033[2Hx\033[J"},
      {"a full row last",
       {25, 80},
       {write(sample(80))},
       "",
       "\033[H" + sample(80) + "\033[2H\033[J"},
      {"the function-key line",
       {25, 80},
       {line("hi"), functionLine()},
       "",
       "\033[Hhi\033[K" + blankRows + "\033[25H" + keyLine + "\033[J"},
      {"a wider window",
       {30, 100},
       {line("hi"), line(sample(80))},
       "",
       "\033[Hhi\033[K\r\n" + sample(80) + "\033[J"},
      {"a narrower window",
       {20, 60},
       {line(sample(70))},
       "",
       "\033[H" + sample(60) + "\033[2H\033[J"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session s(TerminalCaps{}, row.window);
    for (const Step& step : row.steps) step.op(s.model);
    const std::string first = s.render();
    if (!row.first.empty()) {
      EXPECT_EQ(escaped(first), escaped(row.first));
    }
    EXPECT_EQ(first.substr(0, 7), "\033[H\033[2J");
    s.renderer.invalidate();
    const std::string repaint = s.render();
    // (The cursor, shown as unknown after invalidate(), is hidden again.)
    EXPECT_EQ(escaped(repaint), escaped(row.repaint + "\033[?25l"));
  }
}

TEST(Renderer, LinuxConsoleGetsItsOwnCursorShapes) {
  Session s(capsOf(true, true), WindowSize{});
  s.model.write("> ");
  s.model.beginEdit();
  s.model.setCursorVisible(true);
  const std::string overwrite = s.render();
  EXPECT_NE(overwrite.find("\033[?2c"), std::string::npos) << escaped(overwrite);
  s.model.setInsertShape(true);
  const std::string insert = s.render();
  // The text, the cursor's place and its visibility are unchanged, so the shape sequence is the
  // whole update.
  EXPECT_EQ(insert, "\033[?4c");
  const std::string end = s.renderer.finish(s.model, s.window);
  EXPECT_NE(end.find("\033[?0c"), std::string::npos) << escaped(end);
  for (const std::string& out : {overwrite, insert, end}) {
    EXPECT_EQ(out.find(" q"), std::string::npos) << escaped(out);
  }
}

TEST(Renderer, FinishGivesTheTerminalBack) {
  struct Row {
    const char* name;
    WindowSize window;
    std::vector<Step> steps;  ///< the last one is not rendered before finish()
    int wantRow;              ///< where the terminal's cursor is left
    int wantCol;
  };
  // The window of 20 rows shows model rows 4 to 23, so the cursor on row 23 ends at 19. With a key
  // line the result is the same, because finish() takes that line off before it works out the
  // view. After 80 characters the model waits to wrap, and finish() sends CR LF: from row 1 to row
  // 2, column 0.
  const Row rows[] = {
      {"after a line", {25, 80}, {line("x"), line("bye")}, 2, 0},
      {"in an edit, insert mode", {25, 80}, {prompt("? "), insertMode(true), show("ab", 1)}, 0, 3},
      {"waiting to wrap", {25, 80}, {line("a"), write(sample(80))}, 2, 0},
      {"small window", {20, 60}, {lines(30, 5), write("abc")}, 19, 3},
      {"narrow window, waiting to wrap", {20, 60}, {line("a"), write(sample(80))}, 2, 0},
      {"wide window", {30, 100}, {lines(2, 5), write("abc")}, 2, 3},
      {"function-key line", {25, 80}, {functionLine(), prompt("? "), show("ab", 2)}, 0, 4},
      {"function-key line just shown", {25, 80}, {prompt("? "), functionLine()}, 0, 2},
      {"function-key line, wide window", {30, 100}, {functionLine(), lines(30, 5)}, 23, 0},
      {"function-key line, small window",
       {20, 60},
       {lines(30, 5), functionLine(), write("abc")},
       19,
       3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Session s(TerminalCaps{}, row.window);
    for (const Step& step : row.steps) {
      // Rendering comes before the step, so the last step's changes are still unsent when finish()
      // is called and it has to draw them itself.
      s.render();
      step.op(s.model);
    }
    const std::string out = s.renderer.finish(s.model, s.window);
    s.vt.feed(out);
    for (const char* part : {"\033[r", "\033[?7h", "\033[?1l\033>", "\033[0 q", "\033[?25h"}) {
      EXPECT_NE(out.find(part), std::string::npos) << escaped(part) << " in " << escaped(out);
    }
    EXPECT_TRUE(s.vt.autowrap());
    EXPECT_FALSE(s.vt.keypadMode());
    EXPECT_FALSE(s.vt.cursorKeyMode());
    EXPECT_TRUE(s.vt.cursorVisible());
    EXPECT_EQ(s.vt.shape(), 0);
    EXPECT_EQ(s.vt.regionTop(), 0);
    EXPECT_EQ(s.vt.regionBottom(), row.window.rows - 1);
    EXPECT_EQ(s.vt.errors().size(), 0u);
    EXPECT_EQ(s.vt.row(), row.wantRow);
    EXPECT_EQ(s.vt.col(), row.wantCol);
    // The cells changed since the last update are on the screen too, and
    // the function-key line is gone.
    ScreenModel left = s.model;
    if (left.functionLineShown()) left.toggleFunctionLine();
    const View view = viewOf(left, row.window);
    const int cols = std::min(row.window.cols, kScreenCols);
    // The walk ends at the first window row without a model row, as below row 25 in a window of
    // 30.
    for (int r = 0; r < row.window.rows && view.screenRow(r, row.window) >= 0; ++r) {
      EXPECT_EQ(s.vt.rowText(r).substr(0, static_cast<size_t>(cols)),
                left.rowText(view.screenRow(r, row.window))
                    .substr(static_cast<size_t>(view.left), static_cast<size_t>(cols)))
          << "row " << r;
    }
    if (row.window.rows >= kScreenRows) {
      EXPECT_EQ(s.vt.rowText(kScreenRows - 1),
                std::string(static_cast<size_t>(row.window.cols), ' '));
    }
  }
}

TEST(Renderer, KeyModesOnlyWhereTheKeysAreBytes) {
  struct Row {
    TerminalCaps caps;
    bool want;  ///< whether each of the modes' sequences is sent
  };
  const Row rows[] = {
      {TerminalCaps{}, true}, {capsOf(true, true), true}, {windowsConsole(), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(capsName(row.caps));
    Session s(row.caps, WindowSize{});
    // The Session's constructor has already fed its start() bytes to the emulator without
    // returning them, so start() is called again to collect them. The same holds after the resize
    // below.
    std::string sent = s.renderer.start(s.window);
    s.model.write("? ");
    s.model.beginEdit();
    s.model.setCursorVisible(true);
    sent += s.render();
    s.resize(WindowSize{20, 60});
    sent += s.renderer.start(s.window) + s.render();
    sent += s.renderer.finish(s.model, s.window);
    for (const char* mode : {"\033[?1h", "\033=", "\033[?1l", "\033>"}) {
      EXPECT_EQ(sent.find(mode) != std::string::npos, row.want)
          << escaped(mode) << " in " << escaped(sent);
    }
  }
}

TEST(Renderer, FinishGivesBackTheShapeFoundAtStart) {
  struct Row {
    int found;  ///< what the terminal reported; -1 nothing
    TerminalCaps caps;
    std::string want;
  };
  // A report outside 0 to 6, such as 7, counts as unknown and leads to the terminal's default. On
  // the Linux console the shape found is not used, as that console has its own sequence.
  const Row rows[] = {
      {-1, TerminalCaps{}, "\033[0 q"}, {6, TerminalCaps{}, "\033[6 q"},
      {0, TerminalCaps{}, "\033[0 q"},  {1, TerminalCaps{}, "\033[1 q"},
      {7, TerminalCaps{}, "\033[0 q"},  {2, capsOf(true, true), "\033[?0c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("found " + std::to_string(row.found) + ", " + capsName(row.caps));
    Session s(row.caps, WindowSize{});
    s.renderer.setShapeAtStart(row.found);
    s.model.write("? ");
    s.model.beginEdit();
    s.model.setCursorVisible(true);
    s.model.setInsertShape(true);
    s.render();
    const std::string out = s.renderer.finish(s.model, s.window);
    EXPECT_NE(out.find(row.want), std::string::npos) << escaped(out);
    // The first and the last match are the same place, so there is at most one shape sequence. On
    // the Linux console neither search finds one, and both give npos.
    EXPECT_EQ(out.find(" q"), out.rfind(" q")) << "one shape only: " << escaped(out);
  }
}

TEST(Renderer, FinishTwiceOnlyRestoresAgain) {
  Session s(TerminalCaps{}, WindowSize{});
  s.model.printLine("x");
  s.render();
  const std::string first = s.renderer.finish(s.model, s.window);
  EXPECT_EQ(first, "\033[r\033[2H\033[?7h\033[?1l\033>\033[0 q\033[?25h");
  // The first finish() found all cells already drawn, and the second skips them because the set-up
  // is over, so both consist of the restoring sequences alone.
  EXPECT_EQ(s.renderer.finish(s.model, s.window), first);
}

// ---------------------------------------------------------------------------
// Dumb terminals

TerminalCaps dumbCaps() {
  TerminalCaps caps;
  caps.dumb = true;
  return caps;
}

/// Bytes a dumb terminal may get: glyphs, CR LF and back spaces.
std::string badDumbBytes(std::string_view out) {
  std::string bad;
  // The bytes are taken as unsigned: as a signed char, the bytes of a UTF-8 glyph would be
  // negative and would count as control bytes.
  for (unsigned char c : out) {
    if ((c < 0x20 && c != '\r' && c != '\n' && c != '\b') || c == 0x7F) bad += static_cast<char>(c);
  }
  return bad;
}

TEST(DumbRenderer, SendsPlainTextWithEcho) {
  struct Row {
    Step step;
    std::string want;
  };
  // The edit steps trace the back spaces. From "ab" to "a", one goes back, a blank covers the b
  // and another goes back again. For "Xa" with the cursor at 1, both letters are written and one
  // back space follows. Going right again is done by writing the "a" once more.
  const Row rows[] = {
      {lines(0, 0), ""},
      {line("hello"), "hello\r\n"},
      {line("world"), "world\r\n"},
      {prompt("Name? "), "Name? "},
      {show("a", 1), "a"},
      {show("ab", 2), "b"},
      {show("a", 1), "\b \b"},
      {show("a", 0), "\b"},
      {show("Xa", 1), "Xa\b"},
      {show("Xa", 2), "a"},
      {endEdit("Xa"), "\r\n"},
      {lines(0, 0), ""},
      {line("bye"), "bye\r\n"},
      {functionLine(), ""},
      {clear(), ""},
      {line("again"), "again\r\n"},
      {write("tail"), "tail"},
  };
  DumbRenderer r(dumbCaps());
  ScreenModel m;
  EXPECT_EQ(r.start(WindowSize{}), "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step.label);
    row.step.op(m);
    const std::string out = r.update(m, WindowSize{});
    EXPECT_EQ(escaped(out), escaped(row.want));
  }
  EXPECT_EQ(r.finish(m, WindowSize{}), "");
}

TEST(DumbRenderer, TheFirstUpdateShowsAllTextSoFar) {
  DumbRenderer r(dumbCaps());
  ScreenModel m;
  r.start(WindowSize{});
  m.clear();
  m.printLine("one");
  m.printLine("");
  m.write("? ");
  EXPECT_EQ(r.update(m, WindowSize{}), "one\r\n\r\n? ");
}

TEST(DumbRenderer, ContinuedGoesOnOnAFreshLine) {
  DumbRenderer r(dumbCaps());
  ScreenModel m;
  r.start(WindowSize{});
  m.printLine("one");
  m.write("Name? ");
  m.beginEdit();
  m.showEdit("ab", 2);
  EXPECT_EQ(r.update(m, WindowSize{}), "one\r\nName? ab");
  EXPECT_EQ(r.finish(m, WindowSize{}), "");
  EXPECT_EQ(r.start(WindowSize{}), "");
  r.invalidate();
  // Only the current line is written again, on a line of its own; "one" is in the transcript
  // already and is not repeated. The next update then goes on as usual and sends the new letter
  // alone.
  EXPECT_EQ(r.update(m, WindowSize{}), "\r\nName? ab");
  m.showEdit("abc", 3);
  EXPECT_EQ(r.update(m, WindowSize{}), "c");
}

TEST(DumbRenderer, GoingBackAboveTheLineStartsAFreshOne) {
  struct Row {
    const char* name;
    std::vector<Step> before;  ///< rendered first
    std::vector<Step> steps;   ///< then these, in one update
    std::string want;
  };
  // The first row holds "> " and 78 characters of the answer. An X typed at 10 leaves the cursor
  // at 2 + 11 = 13, so the row is written out to column 80 and 80 - 13 = 67 back spaces follow.
  // Moving the cursor up alone sends nothing: the terminal stays behind the second row's 22
  // columns, so going down to 2 + 95 - 80 = 17 takes 22 - 17 = 5 back spaces.
  const Row rows[] = {
      {"clear after lines", {lines(3, 4)}, {clear(), line("uno"), write("? ")}, "uno\r\n? "},
      {"clear in the middle of a line",
       {line("one"), write("abc")},
       {clear(), line("x")},
       "\r\nx\r\n"},
      {"clear at the start of a line", {lines(2, 4)}, {clear(), write("y")}, "y"},
      {"a wrapped edit line erased",
       {prompt("> "), show(sample(100), 100)},
       {show("", 0)},
       "\r\n> "},
      {"the cursor back on the row above in an edit",
       {prompt("> "), show(sample(100), 100)},
       {show(sample(100), 10)},
       ""},
      {"typing on the row above in an edit",
       {prompt("> "), show(sample(100), 100), show(sample(100), 10)},
       {show(sample(10) + "X" + sample(100).substr(11), 11)},
       "\r\n> " + (sample(10) + "X" + sample(100).substr(11)).substr(0, 78) +
           std::string(80 - 13, '\b')},
      {"and down again",
       {prompt("> "), show(sample(100), 100), show(sample(100), 10)},
       {show(sample(100), 95)},
       "\b\b\b\b\b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DumbRenderer r(dumbCaps());
    ScreenModel m;
    r.start(WindowSize{});
    for (const Step& step : row.before) {
      step.op(m);
      // The bytes of these updates are dropped; they only bring the renderer to the state that the
      // one update below starts from.
      r.update(m, WindowSize{});
    }
    for (const Step& step : row.steps) step.op(m);
    EXPECT_EQ(escaped(r.update(m, WindowSize{})), escaped(row.want));
  }
}

TEST(DumbRenderer, ALineScrolledAwayEndsThere) {
  for (bool lineUsed : {false, true}) {
    SCOPED_TRACE(lineUsed ? "in the middle of a line" : "at the start of a line");
    DumbRenderer r(dumbCaps());
    ScreenModel m;
    r.start(WindowSize{});
    m.printLine("first");
    if (lineUsed) m.write("abc");
    r.update(m, WindowSize{});
    for (int i = 0; i < 30; ++i) m.printLine("line " + std::to_string(i));
    const std::string out = r.update(m, WindowSize{});
    std::string want = lineUsed ? "\r\n" : "";
    // Only the rows still on the model's screen can be sent, so the lines that came and scrolled
    // away between the two updates are not expected.
    for (int row = 0; row < m.row(); ++row) {
      std::string text = m.rowText(row);
      want += text.erase(text.find_last_not_of(' ') + 1) + "\r\n";
    }
    EXPECT_EQ(escaped(out), escaped(want));
  }
}

/// Paper for a dumb terminal: lines that only grow, back spaces, no wrap.
struct Paper {
  // Starts with one empty line, so that lines.back() exists before the first line feed.
  std::vector<std::string> lines{""};
  size_t col = 0;
  void feed(std::string_view bytes) {
    for (char c : bytes) {
      if (c == '\r') {
        col = 0;
      } else if (c == '\n') {
        // Keeps the column, as a line feed alone does, so a line feed sent without its carriage
        // return would show as an indented line.
        lines.emplace_back();
      } else if (c == '\b') {
        if (col > 0) --col;
      } else {
        std::string& l = lines.back();
        // Beyond the end the line is filled with blanks up to the column; within it the character
        // replaces the one there. Each byte takes one column, so lines and columns are right only
        // for glyphs of one byte.
        if (l.size() <= col) l.resize(col + 1, ' ');
        l[col++] = c;
      }
    }
  }
};

TEST(DumbRenderer, LinesScrollingPastTheScreenAllReachTheTranscript) {
  DumbRenderer r(dumbCaps());
  ScreenModel m;
  Paper paper;
  paper.feed(r.start(WindowSize{}));
  std::vector<std::string> want;
  for (int i = 0; i < 60; ++i) {
    const std::string text = "line " + std::to_string(i);
    m.printLine(text);
    want.push_back(text);
    if (i % 3 == 0) {
      m.printLine(sample(100));  // wraps to a second row
      want.push_back(sample(80));
      want.push_back(sample(100).substr(80));
    }
    // Every seventh line waits for the next update, which then brings two steps at once. That is
    // at most 3 + 1 = 4 rows, as only every third step prints a wrapped line, so no row scrolls
    // away before it has been sent.
    if (i % 7 != 0) paper.feed(r.update(m, WindowSize{}));
  }
  paper.feed(r.update(m, WindowSize{}));
  // The last line's CR LF has already begun a new, empty line on the paper.
  want.emplace_back();
  EXPECT_EQ(paper.lines, want);
}

TEST(DumbRenderer, RandomOperationsGiveATranscript) {
  for (bool utf8 : {true, false}) {
    RandomRun run(7);
    TerminalCaps caps = dumbCaps();
    caps.utf8 = utf8;
    DumbRenderer r(caps);
    ScreenModel m;
    Paper paper;
    EXPECT_EQ(r.start(WindowSize{}), "");
    for (int i = 0; i < 3000; ++i) {
      // Passes no window, as its size plays no part here, so the run contains no resizes.
      const std::string label = run.step(m, nullptr);
      SCOPED_TRACE(std::string(utf8 ? "utf-8, " : "ascii, ") + std::to_string(i) + ": " + label);
      // About one step in 21 is followed by what happens at a continue; the next update then
      // writes the current line again on a fresh one.
      if (run.number(0, 20) == 0) {
        r.invalidate();
        EXPECT_EQ(r.start(WindowSize{}), "");
      }
      const std::string out = r.update(m, WindowSize{});
      ASSERT_EQ(out.find('\033'), std::string::npos) << escaped(out);
      ASSERT_EQ(escaped(badDumbBytes(out)), "") << escaped(out);
      paper.feed(out);
      // A UTF-8 glyph can take several bytes, and Paper counts a column for each. In an edit the
      // cursor may stand on a row above the terminal's line, as going back up sends nothing. The
      // line is compared only where neither applies.
      if (utf8 || m.cursorVisible()) continue;
      // Outside an edit the terminal's line is the cursor's row, as it is.
      std::string want;
      for (int c = 0; c < kScreenCols; ++c) want += glyph(m.cell(m.row(), c), false);
      want.erase(want.find_last_not_of(' ') + 1);
      std::string got = paper.lines.back();
      got.erase(got.find_last_not_of(' ') + 1);
      ASSERT_EQ(escaped(got), escaped(want));
      // The model's column can lie past the last one while a wrap is waited for, hence the limit
      // of 80.
      ASSERT_EQ(paper.col, static_cast<size_t>(std::min(m.col(), kScreenCols)));
    }
    const std::string end = r.finish(m, WindowSize{});
    EXPECT_EQ(end.find('\033'), std::string::npos) << escaped(end);
  }
}

}  // namespace
