#include <io.h>
#include <windows.h>

#include <algorithm>

#include "io/platform.h"
#include "io/win/waits.h"

// The console's control events take the place of the signals: Ctrl+C and
// Ctrl+Break are the break, the closing of the console window ends the run
// (so do the logoff and the shutdown events, which the system sends only to
// services: an interactive program is ended at logoff without them). The control handler runs on a
// thread of its own; it records the event and sets an event that wakes the waits, and the program
// acts on it at its checks.

namespace {

HANDLE gWake = nullptr;  // a manual-reset event, set by the control handler
HANDLE gMainThread = nullptr;
// The thread of the last break's handler, which ends once the handler has
// returned; the process is ended only after it (awaitBreakHandler).
HANDLE gBreakThread = nullptr;

/// How long the ending of the process waits for a break's handler thread.
constexpr DWORD kBreakThreadWaitMs = 2000;

/// How long the handler of a closed window waits for the run's ending,
/// within the system's limit of 5 seconds.
constexpr DWORD kEndingWaitMs = 4000;

BOOL WINAPI onControl(DWORD event) {
  bool ends = false;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
      // Kept before the break is recorded, so that the main thread, woken
      // by it, finds the thread to wait for.
      HANDLE self = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                          SYNCHRONIZE, FALSE, 0)) {
        if (HANDLE old = InterlockedExchangePointer(&gBreakThread, self)) CloseHandle(old);
      }
      recordSignal(SignalKind::kInterrupt);
      break;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The event's own number (never 0 for these three) stands for it.
      recordSignal(SignalKind::kTerminate, static_cast<int>(event));
      ends = true;
      break;
    default:
      return FALSE;
  }
  if (gWake) SetEvent(gWake);
  // A write that blocks on a full pipe would keep the run from its checks:
  // it fails now, and the write loop sees that an ending is recorded.
  if (gMainThread) CancelSynchronousIo(gMainThread);
  if (ends) {
    // The system ends the process once this handler returns, and at the
    // latest after its limit (5 seconds for a closed window). The main thread
    // ends it first, with the console given back and the file closed: the
    // handler waits for that, never beyond the limit, and then lets the
    // system end a run whose ending is stuck.
    if (gMainThread) WaitForSingleObject(gMainThread, kEndingWaitMs);
  }
  return TRUE;
}

}  // namespace

void installSignalHandlers() {
  if (!gWake) gWake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!gMainThread) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &gMainThread,
                    THREAD_TERMINATE | SYNCHRONIZE, FALSE, 0);
  }
  // A process started with Ctrl+C ignored (a new process group) keeps it
  // ignored: the handler is added beside that setting, which stays.
  SetConsoleCtrlHandler(onControl, TRUE);
}

Woken waitForHandle(void* handle, int timeoutMs) {
  for (;;) {
    if (signalRecorded()) return Woken::kSignal;
    HANDLE handles[2] = {handle, gWake};
    const DWORD n = WaitForMultipleObjects(
        gWake ? 2 : 1, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (n == WAIT_OBJECT_0) return Woken::kReady;
    if (n == WAIT_OBJECT_0 + 1) {
      ResetEvent(gWake);  // the check above tells what it was
      continue;
    }
    if (n == WAIT_TIMEOUT) return Woken::kTimeout;
    return Woken::kReady;  // let the call on the handle report the fault
  }
}

Woken waitForRoom(int) {
  // Writes on Windows block until done; one that blocks on a full pipe is
  // cancelled by the control handler. With an ending recorded, no wait.
  return endingSignalRecorded() ? Woken::kSignal : Woken::kReady;
}

void stopProcess() {
  // Windows has no stop and continue of a process: nothing records one.
}

void awaitBreakHandler() {
  // A break's handler returns at once, and its thread then ends; ending the
  // process while that thread ends is allowed, but wine then ends the thread
  // at whatever point it is: at the first thread's end of a process, inside
  // the C library's loading of its unwinder, whose lock the thread keeps,
  // and the process's own ending waits on that lock until the wineserver
  // kills it (status -9). The ending waits for the thread first.
  if (HANDLE thread = InterlockedExchangePointer(&gBreakThread, nullptr)) {
    WaitForSingleObject(thread, kBreakThreadWaitMs);
    CloseHandle(thread);
  }
}

void dieBySignal(int) {
  awaitBreakHandler();
  // The exit status Windows gives a process that a console control event ends.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}
