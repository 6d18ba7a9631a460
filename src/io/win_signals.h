#pragma once

#include "io/signals.h"

/// Windows only: waits until `handle` (a waitable handle such as the
/// console's input) is signalled, a break or an ending control event is
/// recorded (also one recorded before the call), or timeoutMs pass (-1: no
/// limit). The handle is a HANDLE, kept as void* so that this header needs
/// no system header.
Woken waitForHandle(void* handle, int timeoutMs);

/// Whether any control event is recorded and not yet taken.
bool signalRecorded();
