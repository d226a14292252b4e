#pragma once
// One open instrument: its id and its three threads. The threads reach one another
// only through this record.

#include <cstdint>
#include <memory>

namespace zv {

class SplitThread;
class ProcThread;
class UsbDev;

constexpr uint16_t kVendorId = 0x4306;
constexpr uint16_t kProductId = 0x5743;

struct DeviceRecord {
    DeviceRecord();
    ~DeviceRecord();  // stops and joins the threads before releasing them

    int id = 0;
    std::unique_ptr<SplitThread> split;
    std::unique_ptr<ProcThread> proc;
    std::unique_ptr<UsbDev> usb;

    // Builds the splitting, processing and USB threads, in this order, for device id.
    static std::unique_ptr<DeviceRecord> create(int id);
    // Starts the USB, splitting and processing threads, in this order.
    void start();
    // Clears the run flags and waits until all three threads have ended.
    void stopThreads();
};

}  // namespace zv
