/*
 * Joins a run's screen model and key input to one TerminalDevice, which does the actual drawing,
 * reading and stopping, and settles the order of those calls.
 */
#include "io/terminal.h"

#include <utility>

std::unique_ptr<Terminal> Terminal::open(bool inRedirected, bool outRedirected) {
  KeyInput input;
  std::unique_ptr<TerminalDevice> device = openTerminalDevice(inRedirected, outRedirected, input);
  if (!device) return nullptr;
  return std::make_unique<Terminal>(std::move(device), std::move(input));
}

Terminal::Terminal(std::unique_ptr<TerminalDevice> device, KeyInput input)
    : device_(std::move(device)), input_(std::move(input)) {}

Terminal::~Terminal() { restore(); }

void Terminal::render() {
  if (!hasScreen()) return;
  renderedScrolls_ = model_.scrollCount();
  device_->draw(model_, pendingBell_);
  pendingBell_ = false;
}

void Terminal::renderIfScrolled() {
  if (model_.scrollCount() != renderedScrolls_) render();
}

// A resize repaints even when the read itself failed.
bool Terminal::readKeyboard() {
  bool resized = false;
  const bool read = device_->readKeys(input_, &resized);
  if (resized) repaint();
  return read;
}

std::optional<Key> Terminal::nextKey() {
  // Queued console keys come before decoded bytes, whichever was read first.
  if (std::optional<Key> key = input_.queue.next()) return key;
  return input_.decoder.next();
}

void Terminal::discardTypeAhead() {
  input_.decoder.clear();
  input_.queue.clear();
  device_->discardKeys();
}

void Terminal::repaint() {
  device_->takeAgain();
  if (hasScreen()) render();
}

void Terminal::suspend() {
  // Given back first, since nothing here runs while the process is stopped; repaint() follows once
  // stop() returns.
  restore();
  device_->stop();
  repaint();
}
