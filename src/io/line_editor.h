#pragma once

#include <cstddef>
#include <string>

#include "io/keys/key.h"

/// The longest line the editor holds.
constexpr size_t kMaxLineLength = 255;

/// One line being edited: its text, the cursor (0 to text.size()) and the
/// mode. Every line starts empty in overwrite mode.
struct LineEditor {
  std::string text;
  size_t cursor = 0;
  bool insert = false;
};

/// What a key asks of the caller besides the change to the line.
enum class EditOutcome {
  kNone,          ///< the line may have changed; nothing else to do
  kBeep,          ///< refused or without effect: beep
  kDone,          ///< Enter: the line is finished
  kBreak,         ///< Ctrl+C: break off the run
  kFunctionLine,  ///< Ctrl+T: show or hide the function-key line
};

/// Applies one key to the line.
EditOutcome applyKey(LineEditor& editor, Key key);

/// Whether a key switches insert mode off before it acts: the moves, the
/// erases of the line, Enter, Ctrl+Enter and the break.
bool endsInsert(KeyCode code);
