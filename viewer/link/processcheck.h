#pragma once
// Whether a process still runs, for the watchdog on the application (Linux).

#include <QtGlobal>

// True while a process with this id exists and is not a zombie. Ids outside
// 1 … INT_MAX name no process and are never passed to the system.
bool processExists(qint64 pid);
