/// Fuzz target: drives the screen model and the renderer as the program
/// does (printed lines, raw text, edited lines through the line editor,
/// clears, the function-key line, window sizes from 1x1 to larger than
/// 80x25, repaints, a stop and continue), replays every update's bytes in
/// the test terminal emulator, and checks that the emulator shows what the
/// model holds within the window, and that the ending gives the terminal
/// back, having erased the whole display for the first screen alone.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "io/keys/key.h"
#include "io/line_editor.h"
#include "io/screen/renderer.h"
#include "io/screen/screen_model.h"
#include "io/screen/view.h"
#include "support/vt_emulator.h"

namespace {

/// Input layout: the first byte picks what the terminal can show (low two
/// bits: UTF-8, ASCII, Linux console, dumb). Then commands, one byte each,
/// some followed by arguments. Outside an edit the low four bits pick the
/// command and bit 7 leaves the update for later, so that several changes
/// reach the terminal in one update. Inside an edit every byte is a key
/// (keyForByte), except the bytes below.
constexpr uint8_t kExplicitKey = 0xFF;  ///< next bytes: key code, stored byte
constexpr uint8_t kEditResize = 0xFE;   ///< next bytes: rows, columns
constexpr uint8_t kEditStop = 0xFD;     ///< stop and continue while editing
constexpr uint8_t kEditBatch = 0xFC;    ///< the next key without an update
constexpr uint8_t kEditRun = 0xFB;      ///< next bytes: count, byte: that many keys, one update
constexpr uint8_t kNoUpdateBit = 0x80;
constexpr unsigned kKeyCodeCount = static_cast<unsigned>(KeyCode::kBeep) + 1;
constexpr int kMaxRows = 30;
constexpr int kMaxCols = 100;
/// Every byte can cost an update and a comparison of the whole window, so
/// longer inputs are cut here; the states worth reaching (a full line,
/// scrolling, every window size) take far fewer bytes.
constexpr size_t kMaxInput = 256;

/// Reads the fuzz input front to back; past its end every byte is 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  /// A count byte and a byte: that many of it.
  std::string run() {
    const size_t n = byte();
    return std::string(n, static_cast<char>(byte()));
  }
  /// A length byte and then up to that many bytes.
  std::string_view text() {
    const size_t n = std::min<size_t>(byte(), size_ - std::min(pos_, size_));
    std::string_view t(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return t;
  }
  WindowSize window() {
    const int rows = 1 + byte() % kMaxRows;
    const int cols = 1 + byte() % kMaxCols;
    return WindowSize{rows, cols};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

std::string capsName(const TerminalCaps& caps) {
  if (caps.dumb) return "dumb";
  if (caps.linuxConsole) return "linux console";
  return caps.utf8 ? "utf-8" : "ascii";
}

/// The model, its renderer and the emulated terminal that gets every byte,
/// as the terminal of one run holds them.
class Run {
 public:
  Run(TerminalCaps caps, WindowSize window)
      : caps_(caps), window_(window), renderer_(makeRenderer(caps)), vt_(window.rows, window.cols) {
    send(renderer_->start(window_));
  }

  ScreenModel& model() { return model_; }

  /// One update, then the emulator must show the model.
  void update() {
    const std::string bytes = renderer_->update(model_, window_);
    send(bytes);
    if (caps_.dumb) {
      expect(bytes.find('\033') == std::string::npos, "escape sequence sent to a dumb terminal",
             bytes);
      expect(vt_.errors().empty(), "the emulator could not take the update", bytes);
      return;
    }
    const std::string wrong = differences(vt_, model_, window_, caps_);
    expect(wrong.empty(), wrong, bytes);
    // A repaint goes over the screen in place: an erased display would go
    // to the terminal's scroll-back again.
    expect(vt_.displayErases() <= 1, "the display erased after the first screen", bytes);
  }

  /// A resize or a continue: set up again, repaint the whole screen.
  void repaint(WindowSize window) {
    window_ = window;
    vt_.resize(window.rows, window.cols);
    send(renderer_->start(window_));
    renderer_->invalidate();
    update();
  }

  /// The terminal given back (at a stop or at the end of the run): it must
  /// be as a shell expects it, the cursor where the model's cursor is.
  void finish() {
    const std::string bytes = renderer_->finish(model_, window_);
    send(bytes);
    expect(vt_.errors().empty(), "the emulator could not take the ending", bytes);
    if (caps_.dumb) return;
    expect(vt_.autowrap(), "autowrap left off", bytes);
    expect(vt_.cursorVisible(), "cursor left hidden", bytes);
    expect(vt_.regionTop() == 0 && vt_.regionBottom() == window_.rows - 1, "scroll region left set",
           bytes);
    expect(caps_.linuxConsole ? vt_.linuxShape() == 0 : vt_.shape() == 0,
           "cursor shape left changed", bytes);
    // Where the view puts the model's cursor once the function-key line,
    // which goes with the program, is gone.
    ScreenModel last = model_;
    if (last.functionLineShown()) last.toggleFunctionLine();
    const View view = viewOf(last, window_);
    int row = view.cursorRow;
    int col = view.cursorCol;
    if (model_.col() >= kScreenCols) {
      // The wrap the model waits for: the shell starts on the next row.
      row = std::min(row + 1, window_.rows - 1);
      col = 0;
    }
    expect(vt_.row() == row && vt_.col() == col,
           "cursor left at " + std::to_string(vt_.row()) + "," + std::to_string(vt_.col()) +
               ", not " + std::to_string(row) + "," + std::to_string(col),
           bytes);
  }

  /// A stop and continue: given back, then taken again.
  void stopAndContinue() {
    finish();
    repaint(window_);
  }

 private:
  void send(const std::string& bytes) { vt_.feed(bytes); }

  void expect(bool ok, const std::string& what, const std::string& bytes) {
    if (ok) return;
    std::fprintf(stderr, "%s, window %dx%d: %s\nlast bytes sent: %s\n", capsName(caps_).c_str(),
                 window_.cols, window_.rows, what.c_str(), escaped(bytes).c_str());
    __builtin_trap();
  }

  TerminalCaps caps_;
  WindowSize window_;
  ScreenModel model_;
  std::unique_ptr<Renderer> renderer_;
  VtEmulator vt_;
};

TerminalCaps capsFor(uint8_t byte) {
  TerminalCaps caps;
  caps.utf8 = (byte & 3) != 1;
  caps.linuxConsole = (byte & 3) == 2;
  caps.dumb = (byte & 3) == 3;
  return caps;
}

/// One edited line, key by key, as readLine shows it. Returns false when a
/// break ended the run.
bool editLine(Run& run, Input& in) {
  ScreenModel& m = run.model();
  m.beginEdit();
  m.setCursorVisible(true);
  m.setInsertShape(false);
  LineEditor editor;
  bool batch = false;  // the next key without an update
  Key repeated;
  size_t repeats = 0;  // keys of a run still to come
  while (repeats > 0 || !in.empty()) {
    Key key;
    bool update = !batch;
    batch = false;
    if (repeats > 0) {
      // Keys that arrive together, as redirected input or a paste brings
      // them: one update after the last.
      key = repeated;
      update = --repeats == 0;
    } else if (const uint8_t b = in.byte(); b == kEditResize) {
      run.repaint(in.window());
      continue;
    } else if (b == kEditStop) {
      run.stopAndContinue();
      continue;
    } else if (b == kEditBatch) {
      batch = true;
      continue;
    } else if (b == kEditRun) {
      repeats = in.byte();
      repeated = keyForByte(in.byte());
      continue;
    } else if (b == kExplicitKey) {
      key.code = static_cast<KeyCode>(in.byte() % kKeyCodeCount);
      key.byte = in.byte();
      if (key.code != KeyCode::kChar) key.byte = 0;
    } else {
      key = keyForByte(b);
    }
    const EditOutcome outcome = applyKey(editor, key);
    if (outcome == EditOutcome::kDone) break;
    if (outcome == EditOutcome::kBreak) {
      // The ending puts the cursor after the typed text.
      m.showEdit(editor.text, editor.text.size());
      return false;
    }
    if (outcome == EditOutcome::kFunctionLine) m.toggleFunctionLine();
    m.showEdit(editor.text, editor.cursor);
    m.setInsertShape(editor.insert);
    if (update) run.update();
  }
  m.endEdit(editor.text);
  m.setCursorVisible(false);
  run.update();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, std::min(size, kMaxInput));
  const TerminalCaps caps = capsFor(in.byte());
  Run run(caps, in.window());
  ScreenModel& m = run.model();
  run.update();
  bool going = true;
  while (going && !in.empty()) {
    const uint8_t command = in.byte();
    switch (command & 0x0F) {
      case 0:
      case 1:
        m.printLine(in.text());
        break;
      case 2:
        m.printLine(in.run());
        break;
      case 3:
        m.write(in.text());
        break;
      case 4:
        m.write(in.run());
        break;
      case 5:
        m.clear();
        break;
      case 6:
        m.newLine();
        break;
      case 7:
        m.toggleFunctionLine();
        break;
      case 8:
        run.repaint(in.window());
        continue;
      case 9:
        run.stopAndContinue();
        continue;
      default:
        m.write(in.text());  // the prompt
        going = editLine(run, in);
        continue;
    }
    if (!(command & kNoUpdateBit)) run.update();
  }
  run.finish();
  return 0;
}
