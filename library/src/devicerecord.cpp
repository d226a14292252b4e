#include "devicerecord.h"

#include "procthread.h"
#include "splitthread.h"
#include "threadsync.h"
#include "usbdev.h"

#include <climits>

namespace zv {

namespace {

// Gives a thread its usual time to end, then keeps waiting: no thread object is
// released while it still runs, since each uses its siblings through the record.
void joinPatiently(QThread &thread, unsigned long usualMs)
{
    if (!joinThread(thread, usualMs))
        joinThread(thread, ULONG_MAX);
}

}  // namespace

DeviceRecord::DeviceRecord() = default;

DeviceRecord::~DeviceRecord()
{
    stopThreads();
    split.reset();
    usb.reset();
    proc.reset();
}

std::unique_ptr<DeviceRecord> DeviceRecord::create(int id)
{
    auto record = std::make_unique<DeviceRecord>();
    record->id = id;
    record->split = std::make_unique<SplitThread>(record.get());
    record->proc = std::make_unique<ProcThread>(record.get());
    record->usb = std::make_unique<UsbDev>(kVendorId, kProductId, record.get());
    return record;
}

void DeviceRecord::start()
{
    usb->start(QThread::TimeCriticalPriority);
    split->start(QThread::TimeCriticalPriority);
    proc->start(QThread::TimeCriticalPriority);
}

void DeviceRecord::stopThreads()
{
    if (split)
        split->stop();
    if (usb)
        usb->stop();
    if (proc)
        proc->stop();
    if (split)
        joinPatiently(*split, 300);
    if (usb)
        joinPatiently(*usb, 100);
    if (proc)
        joinPatiently(*proc, 300);
}

}  // namespace zv
