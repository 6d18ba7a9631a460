#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

/// What takeStored took from the bytes.
struct StoredRun {
  size_t taken = 0;   ///< bytes taken
  bool done = false;  ///< the last of them was Enter: the line is finished
};

/// Takes the leading bytes of `bytes` that are stored characters with room
/// on the line, line feeds (which are ignored) and at most one Enter, which
/// ends the run, while the cursor is at the end of the line. The same as
/// applyKey(keyForByte(b)) for each of them, so that a redirected line with
/// its line end is taken in one step.
StoredRun takeStored(LineEditor& editor, std::string_view bytes);
