#pragma once
// The process-wide table of open instruments and its lock. The table is only
// touched under the lock: written by open, scan, close and release, read by every
// other export.

#include "devicerecord.h"

#include <QReadWriteLock>

namespace zv {

QReadWriteLock &tableLock();

// All below: the caller holds tableLock() (write lock for all but findDevice).
DeviceRecord *findDevice(int id);
int createDevice(int id);
int rescanDevices(int *ids, int maxCount, int *openedId);
int destroyDevice(int id);
void destroyAllDevices();

}  // namespace zv
