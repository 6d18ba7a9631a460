#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "io/screen/renderer.h"
#include "io/win/console_screen.h"

/// The screen on a console that acts on escape sequences (conhost and
/// Windows Terminal on Windows 10 and later): the renderer of the POSIX
/// terminals draws it, and its bytes reach the console through WriteConsoleW.

namespace {

/// The renderer's bytes are UTF-8 (the code page 437 glyphs as Unicode); the
/// console takes them as UTF-16 through WriteConsoleW, which shows them in
/// every console whatever its output code page, so that the page is never
/// changed (and cannot be left changed).
std::wstring wideOf(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

class VtScreen final : public ConsoleScreen {
 public:
  explicit VtScreen(ConsoleOutput* out) : out_(*out) {}

  void start() override {
    TerminalCaps caps;
    caps.keyModes = false;  // the keys are the console's key events
    renderer_ = std::make_unique<VtRenderer>(caps);
    writeOut(renderer_->start(out_.window));
  }

  void render(const ScreenModel& model, bool bell) override {
    out_.measureWindow();
    std::string bytes = renderer_->update(model, out_.window);
    if (bell) bytes += '\a';
    writeOut(bytes);
  }

  void repaint() override {
    out_.measureWindow();
    writeOut(renderer_->start(out_.window));
    renderer_->invalidate();
  }

  /// Only the size: the escape sequences draw relative to the console's
  /// own viewport, whatever part of the buffer the person has scrolled to.
  bool windowChanged() override { return out_.measureWindow(); }

  void finish(const ScreenModel& model) override {
    out_.measureWindow();
    // No shape was asked for: the console's own (DECSCUSR 0), whose size
    // the cursor's settings given back after this set.
    renderer_->setShapeAtStart(-1);
    writeOut(renderer_->finish(model, out_.window));
    renderer_.reset();
  }

 private:
  /// The bytes of one update in one write.
  void writeOut(const std::string& utf8) {
    const std::wstring wide = wideOf(utf8);
    out_.write(wide.data(), wide.size());
  }

  ConsoleOutput& out_;
  std::unique_ptr<VtRenderer> renderer_;
};

}  // namespace

std::unique_ptr<ConsoleScreen> makeVtScreen(ConsoleOutput* out) {
  return std::make_unique<VtScreen>(out);
}
