#include "devicetable.h"

#include "procthread.h"
#include "usbdev.h"

#include <algorithm>
#include <map>

namespace zv {

namespace {

constexpr int kScanCapacity = 32;

std::map<int, std::unique_ptr<DeviceRecord>> &table()
{
    static std::map<int, std::unique_ptr<DeviceRecord>> devices;
    return devices;
}

// Opens the instrument with this id and brings its record up: threads started and the
// start-up sequence sent (about 200 ms), after which calibration parts that have not
// come are asked for again. Null when the instrument does not open.
std::unique_ptr<DeviceRecord> openRecord(int id)
{
    std::unique_ptr<DeviceRecord> record = DeviceRecord::create(id);
    if (!record->usb->openById(id))
        return nullptr;
    record->start();
    record->usb->runHandshake();
    record->proc->expectCalibration(monotonicMs());
    return record;
}

}  // namespace

QReadWriteLock &tableLock()
{
    static QReadWriteLock lock(QReadWriteLock::NonRecursive);
    return lock;
}

DeviceRecord *findDevice(int id)
{
    const auto found = table().find(id);
    return found == table().end() ? nullptr : found->second.get();
}

int createDevice(int id)
{
    // An id that is already open keeps its one record and handle, unless its device is
    // gone (unplugged, perhaps plugged in again): that record is dropped, as a scan
    // drops it, and the instrument opened afresh.
    if (const DeviceRecord *open = findDevice(id)) {
        if (open->usb->isConnected())
            return 0;
        destroyDevice(id);
    }
    std::unique_ptr<DeviceRecord> record = openRecord(id);
    if (!record)
        return -1;
    table()[id] = std::move(record);
    return 0;
}

int rescanDevices(int *ids, int maxCount, int *openedId)
{
    if (!ids || maxCount < 0)
        maxCount = 0;
    // Forget the instruments whose USB thread has ended on a transfer error.
    int written = 0;
    for (auto it = table().begin(); it != table().end();) {
        if (!it->second->usb->isConnected()) {
            it = table().erase(it);
            continue;
        }
        if (written < maxCount)
            ids[written++] = it->first;
        ++it;
    }

    int found[kScanCapacity];
    const int count = scanDevices(found, kScanCapacity);
    if (count == 0)
        return 0;
    const int tried = std::min({count, maxCount, kScanCapacity});
    std::copy_n(found, tried, ids);

    for (int i = 0; i < tried; ++i) {
        const int id = found[i];
        // The first instrument that opens may be open already: it keeps its record,
        // and counts as the one opened.
        if (!findDevice(id)) {
            std::unique_ptr<DeviceRecord> record = openRecord(id);
            if (!record)
                continue;
            table()[id] = std::move(record);
        }
        if (openedId)
            *openedId = id;
        break;
    }
    return static_cast<int>(table().size());
}

int destroyDevice(int id)
{
    const auto found = table().find(id);
    if (found == table().end())
        return -1;
    table().erase(found);  // the record stops and joins its threads as it goes
    return 0;
}

void destroyAllDevices()
{
    table().clear();
}

}  // namespace zv
