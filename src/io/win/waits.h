#pragma once

// The Windows platform's own wait, beside the waits every platform gives
// (platform.h): the console's input and the pipe readers are waitable
// handles rather than descriptors.

#include "io/platform.h"

/// Waits until `handle` (a waitable HANDLE such as the console's input) is
/// signalled, a signal is recorded (also one recorded before the call), or
/// timeoutMs pass (-1: no limit).
Woken waitForHandle(void* handle, int timeoutMs);

/// Waits (a little, at most) for the thread of a break's control handler to
/// end: called before the process is ended.
void awaitBreakHandler();
