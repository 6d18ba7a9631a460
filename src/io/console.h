#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/terminal.h"

/// The output file: at most one open at a time.
struct OutputFile {
  int fd = -1;
  bool regular = false;        ///< a regular file, which can be cut to length zero
  bool notYetWritten = false;  ///< cut to length zero before the first data reaches the disk
  size_t fill = 0;
  std::array<char, 512> buffer{};
};

/// How the process ends, once the terminal is given back and the file is
/// closed.
struct ProgramExit {
  int status = 0;
  int signal = 0;  ///< nonzero: end the process by this signal instead
};

/// Ends the process as `exit` says. Nothing is left to clean up by then, so
/// it ends at once; no stack is unwound.
[[noreturn]] void exitProcess(const ProgramExit& exit);

/// Everything the program reaches the outside world through: the command
/// line, standard input and output, the terminal, and the output file. The
/// dialogue sees only the operations declared here and in output_file.h.
struct Console {
  int argc = 0;
  const char* const* argv = nullptr;
  int inFd = 0;
  int outFd = 1;
  bool inRedirected = false;   ///< standard input is not the keyboard
  bool outRedirected = false;  ///< standard output is not the screen
  bool outBroken = false;      ///< standard output failed: further output is dropped
  std::string out;             ///< bytes for standard output not yet written
  std::array<char, 4096> in{};
  size_t inPos = 0;
  size_t inLen = 0;
  std::unique_ptr<Terminal> terminal;
  OutputFile file;
  /// The text of the line being edited, while readLine waits, so that an
  /// ending can put the cursor after it.
  const std::string* editing = nullptr;
  /// The last step of every ending. Tests and fuzz targets that run the
  /// dialogue in-process put a function here that throws instead; it must
  /// not return.
  void (*end)(const ProgramExit&) = exitProcess;
};

/// Where a fatal error happened: a fixed pair per failing operation, shown
/// in the report as "SSSS:OOOO".
struct Location {
  uint16_t segment;
  uint16_t offset;
};

inline constexpr Location kAtReadLine{0x1000, 0x0312};
inline constexpr Location kAtFileName{0x1000, 0x00E8};
inline constexpr Location kAtOpen{0x1000, 0x0142};
inline constexpr Location kAtLock{0x1000, 0x0164};
inline constexpr Location kAtCut{0x1000, 0x01A6};
inline constexpr Location kAtWrite{0x1000, 0x01F0};
inline constexpr Location kAtClose{0x1000, 0x0230};

/// Opens /dev/null on those of descriptors 0, 1 and 2 that are closed, so
/// that no descriptor the program opens later stands in for them: a closed
/// standard input then ends at once like an empty one, a closed standard
/// output discards what it is sent. Called before anything else opens a
/// descriptor.
void openStandardStreams();

/// Takes the terminal for the run (after the usage check).
void openTerminal(Console& c);

/// The command tail, formed afresh from the command line on every call.
std::string commandTail(const Console& c);

/// Blanks the screen; writes nothing to a redirected output.
void clearScreen(Console& c);

/// Writes the text and ends the line.
void printLine(Console& c, std::string_view text);

/// Writes the prompt and returns the line the author edits, 0 to 255 bytes.
std::string readLine(Console& c, std::string_view prompt);

/// Acts on recorded signals: break, end by signal, suspend, resize.
void checkSignals(Console& c);

/// Closes the file and ends the process with status 0.
[[noreturn]] void endProgram(Console& c);

/// Writes the fatal error report, closes the file, ends with status 255.
[[noreturn]] void reportFatal(Console& c, int errorNumber, Location where);

/// The break: "*Break*", the file closed with what it holds, status 0.
[[noreturn]] void breakProgram(Console& c);

/// The report line for an error: "\r\n" + message + ... + location + "\r\n".
std::string fatalReport(int errorNumber, Location where);
