#pragma once

// What a platform provides, in one place: the terminal's device, byte
// reads and writes, the waits, the signals, the output file's system calls
// and the process. src/io/posix and src/io/win each implement all of it; every
// other file reaches the system only through what is declared here. No
// system header is needed to read it: handles are ints or void*.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/keys/key.h"
#include "io/keys/key_decoder.h"
#include "io/keys/key_queue.h"
#include "io/program_exit.h"
#include "io/screen/screen_model.h"

// ---------------------------------------------------------------------------
// The signals. The platform's handlers (POSIX signals, or the console's
// control events on Windows) only record what came, through recordSignal,
// and wake the waits; the program acts on them at its checks. Recording and
// taking are shared (signals.cc); installing, stopping and dying are the
// platform's.

/// What a handler records.
enum class SignalKind {
  kInterrupt,  ///< the break: SIGINT, Ctrl+C or Ctrl+Break
  kTerminate,  ///< a signal or control event that ends the process
  kSuspend,    ///< SIGTSTP
  kResume,     ///< SIGCONT
  kResize,     ///< SIGWINCH
};

/// The signals recorded since the last take.
struct PendingSignals {
  bool interrupt = false;  ///< the break
  int terminate = 0;       ///< the number of a signal (or control event) that ends the process
  bool suspend = false;
  /// A continue that no stop recorded later cancels; one that came after
  /// the stop taken with it stays recorded for stopProcess, and is taken at
  /// the next check.
  bool resume = false;
  bool resize = false;
};

/// Records a signal; `number` is the terminating signal's (never 0). Called
/// from a signal handler: only atomic stores, so it is async-signal-safe.
/// The handler wakes the waits after it.
void recordSignal(SignalKind kind, int number = 0);

/// Takes the signals recorded since the last call.
PendingSignals takeSignals();

/// Whether a continue is recorded, and no stop after it: one that came
/// before the process stopped itself, which cancels that stop.
bool resumeRecorded();

/// Whether any signal is recorded and not yet taken.
bool signalRecorded();

/// Whether a break or an end by signal is recorded and not yet taken, or
/// taken and its ending under way.
bool endingSignalRecorded();

/// The run ends by a break or a signal from here on: the writes of the
/// ending wait for room only briefly, as while one is recorded, so that a
/// descriptor that stalls cannot hold the ending back.
void beginSignalEnding();

/// Installs the handlers for the break, the ending signals and (POSIX) the
/// stop, the continue and the resize; a signal ignored when the program
/// starts stays ignored. The platform's own.
void installSignalHandlers();

/// Stops the process by SIGTSTP's default action; returns once it is
/// continued, with the handler installed again. A continue that comes
/// before the stop takes effect (resumeRecorded, or one that comes during
/// this call) cancels it, as the kernel cancels a pending stop: the call
/// then returns at once. Nothing on Windows.
void stopProcess();

/// Ends the process by `signal` as its default action would.
[[noreturn]] void dieBySignal(int signal);

// ---------------------------------------------------------------------------
// The waits: each also ends for a signal, so that one that arrives just
// before the wait still ends it.

/// How a wait ended.
enum class Woken {
  kReady,    ///< the descriptor is ready (or failed: the next call on it tells)
  kSignal,   ///< a signal is recorded
  kTimeout,  ///< the time ran out
  /// The descriptor cannot be waited for (too many descriptors are open):
  /// the run ends through the fatal report. Never on Windows.
  kFailed,
};

/// Waits until fd has input, a signal is recorded (also one recorded before
/// the call), or timeoutMs pass (-1: no limit).
Woken waitForInput(int fd, int timeoutMs);

/// Waits until fd has room for output, or a break or an end by signal is
/// recorded (kSignal); other signals stay recorded for the next check. With
/// a break or an end by signal already recorded or under way it waits a
/// short while at most: kSignal when fd has no room by then.
Woken waitForRoom(int fd);

// ---------------------------------------------------------------------------
// Byte reads and writes.

/// How a write of a whole buffer ended.
struct WriteResult {
  size_t written = 0;    ///< bytes that reached the descriptor
  int error = 0;         ///< the system's error code of a failed write; 0 when none failed
  bool stopped = false;  ///< a break or an end by signal came while it waited
};

/// The one write loop of the program: standard output, the terminal and the
/// output file all go through it. Writes the bytes in as few calls as the
/// descriptor takes; where it cannot go on (a full pipe, a stopped terminal,
/// a descriptor left non-blocking) it waits for room in a wait that also
/// watches the signals, and stops, without the rest, once a break or an end
/// by signal is recorded, so that the run can act on it; while one is
/// recorded, or its ending is under way, it waits for room only briefly.
/// With `once` the first write that takes anything is final: a regular file
/// that takes only part of the bytes is full.
WriteResult writeAll(int fd, std::string_view bytes, bool once = false);

/// How a read ended.
struct ReadResult {
  size_t count = 0;    ///< bytes read; 0 with `retry` false: the end of input or an error
  bool retry = false;  ///< nothing there after all (a signal, a descriptor left non-blocking)
};

/// One read of what fd has, at most `size` bytes.
ReadResult readSome(int fd, char* bytes, size_t size);

// ---------------------------------------------------------------------------
// The terminal's device. What every terminal has in common (the screen
// model, the beep, the scroll bookkeeping, the keys decoded and queued, the
// order of a stop, a repaint and the restore) is the shared Terminal's
// (terminal.h); a platform gives the device alone: the modes, the window,
// the writes to the screen, the keyboard's reads and its wait.

/// Where the keyboard's reads go: a terminal's bytes to the decoder, a
/// console's key events to the queue. Held by the shared Terminal; the
/// device fills it, and its own answers (the cursor's shape) are taken out
/// of the decoder.
struct KeyInput {
  KeyDecoder decoder;
  ConsoleKeyQueue queue;
};

/// The platform's half of the screen and keyboard of one run. Whatever it
/// changes on the terminal it gives back in giveBack(), which every ending
/// reaches (and the Terminal's destructor too).
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;

  virtual bool hasScreen() const = 0;
  virtual bool hasKeyboard() const = 0;

  /// Brings the screen up to date with the model in one write, with a beep
  /// when asked.
  virtual void draw(const ScreenModel& model, bool bell) = 0;

  /// The system's error code of the first write to the screen that failed
  /// (a terminal hung up, or opened for reading only); 0 while none has.
  /// Nothing more is written to the screen after it.
  virtual int screenError() const = 0;

  /// Waits until the keyboard has input, a signal is recorded, or
  /// timeoutMs pass (-1: no limit).
  virtual Woken waitForKeys(int timeoutMs) = 0;

  /// Reads what the keyboard has sent into `input`; false at the end of
  /// input or on a read error. *resized is set when what was read says the
  /// window changed size (a console's size event): the terminal repaints.
  virtual bool readKeys(KeyInput& input, bool* resized) = 0;

  /// Discards the keys the system holds typed ahead (the decoder and the
  /// queue are the Terminal's to clear).
  virtual void discardKeys() = 0;

  /// Takes the terminal (again): the keyboard's modes, and the screen
  /// measured and set up to be drawn afresh, for a continue, a resize or
  /// after giveBack(). The Terminal draws after it.
  virtual void takeAgain() = 0;

  /// Gives the terminal back as it was found, the model's last screen left
  /// on it; safe to call more than once.
  virtual void giveBack(const ScreenModel& model, KeyInput& input) = 0;

  /// Stops the process once the terminal is given back (stopProcess); a
  /// console that has no stop returns at once.
  virtual void stop() = 0;
};

/// The terminal's device for this run, or none when there is neither a
/// screen nor a keyboard: the screen is standard output when that is a
/// terminal, else the controlling terminal when standard input is one; the
/// keyboard is standard input when it is a terminal. The device sets the
/// decoder up for its keyboard in `input` and may read keys typed before
/// the start into it.
std::unique_ptr<TerminalDevice> openTerminalDevice(bool inRedirected, bool outRedirected,
                                                   KeyInput& input);

// ---------------------------------------------------------------------------
// The output file's system operations. The name's checks, the order of the
// steps, the buffer and the reports are the same everywhere
// (output_file.cc); the platform gives each step that asks the system.

/// Which step of the open failed.
enum class OpenStep {
  kOpen,  ///< opening or creating the file
  kLock,  ///< keeping other writers out (the lock, or the share mode of the open)
};

/// How an open for writing ended: a descriptor, or the system's error code
/// and the step that failed.
struct OpenedFile {
  int fd = -1;           ///< -1 when the open failed
  bool regular = false;  ///< a regular file, which can be cut, moved in and locked
  int error = 0;         ///< the error code of the failed step
  OpenStep failed = OpenStep::kOpen;
};

/// What the output file asks of the system, one call for each step: the
/// platform's own (platformFileCalls) unless a test puts a fake in their
/// place. An error code is the platform's own (errno, or GetLastError).
struct FileCalls {
  /// The name as this file system takes it: trailing blanks removed, the
  /// refused names refused (file_name.h), the drive found or not, each part
  /// found among what exists where the file system is not blind to case
  /// itself. Returns 0 and sets *path, or the error number that refuses the
  /// name.
  int (*pathFor)(std::string_view name, std::string* path);
  /// What opening the path for writing would find, found without opening,
  /// creating or changing anything: the error code the open would fail with
  /// where the system shows it beforehand (a missing directory, a directory
  /// of that name, a name that ends in a separator, a link that leads into
  /// a missing directory, a file or a directory that cannot be written),
  /// else 0.
  int (*probeOpen)(const std::string& path);
  /// Opens the path for writing: an existing file as it is, not cut; a
  /// missing one created empty.
  OpenedFile (*open)(const std::string& path);
  /// Keeps other writers out of the opened regular file, whichever kind of
  /// lock they take.
  bool (*lock)(int fd, int* err);
  /// The message for an error code of the probe, the open or the lock.
  int (*openErrorNumber)(const std::string& path, int err);
  /// Cuts the file to length zero.
  bool (*cutToZero)(int fd, int* err);
  /// Writes the bytes: the one write loop, writeAll.
  WriteResult (*write)(int fd, std::string_view bytes, bool once);
  /// Moves to the end of the file.
  bool (*moveToEnd)(int fd, int* err);
  /// Closes the file's descriptor.
  bool (*closeDescriptor)(int fd, int* err);
  /// The message for an error code of a cut, a write, a move or a close.
  int (*errorNumber)(int err);
};

/// The platform's calls for the output file.
const FileCalls& platformFileCalls();

// ---------------------------------------------------------------------------
// The process. The console of the process is made from these in the shared
// code (processConsole, console.cc): the standard streams, then the
// handlers, then the command line.

/// The standard streams of the process, made sure of.
struct StandardStreams {
  int inFd = 0;                ///< standard input's descriptor
  int outFd = 1;               ///< standard output's descriptor
  bool inRedirected = false;   ///< standard input is not the keyboard
  bool outRedirected = false;  ///< standard output is not the screen
};

/// Gives each of standard input, output and error that the process was
/// started without the null device in its place, so that a missing
/// standard input ends at once like an empty one and a missing standard
/// output discards what it is sent, and no descriptor the program opens
/// later stands in for them; then finds which of standard input and output
/// is redirected. Called first, before anything else opens a descriptor.
StandardStreams openStandardStreams();

/// The command tail formed from the command line as the system keeps it
/// (Windows: GetCommandLineW), read afresh on each call; none where the
/// system keeps none but the arguments (POSIX).
std::optional<std::string> systemCommandTail();

/// The line end of the system's own text, which every command-line program
/// here ends its lines with: a line feed on POSIX, CR LF on Windows. What
/// --help and --version print ends its lines with it; the dialogue, the
/// usage banner, the reports and the file end theirs in CR LF everywhere.
std::string_view systemLineEnd();

/// Ends the process as `exit` says. Nothing is left to clean up by then, so
/// it ends at once; no stack is unwound.
[[noreturn]] void exitProcess(const ProgramExit& exit);

/// Sleeps, through signals.
void sleepMs(int ms);
