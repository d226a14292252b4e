#pragma once
// A plain libusb client of the instrument, as the library would be but without it: finds
// instruments, opens and claims one, sends host frames, cuts the IN stream into frames.

#include "usbtopology.h"
#include "wireformat.h"

#include <libusb-1.0/libusb.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

struct FoundDevice {
    sim::PortPath path;
    int address = 0;
    bool hasParent = false;
};

// Instruments (0x4306:0x5743) libusb lists now, in its order.
std::vector<FoundDevice> listInstruments();
// Waits (re-listing) until the count matches; returns the last list.
std::vector<FoundDevice> waitForInstruments(size_t count, std::chrono::milliseconds limit);

class UsbClient {
public:
    UsbClient() = default;
    ~UsbClient();
    UsbClient(const UsbClient &) = delete;
    UsbClient &operator=(const UsbClient &) = delete;

    // Opens the instrument at this port path, claims interface 0, clears the IN halt.
    bool open(const sim::PortPath &path);
    void close();
    libusb_device_handle *handle() const { return handle_; }

    int send(uint16_t command, const std::vector<uint8_t> &payload = {}, unsigned timeoutMs = 1000);
    // One bulk IN transfer; the bytes go to the frame parser too.
    int readOnce(int length, unsigned timeoutMs, int *transferred);
    // Reads with 2048-byte, 1 ms transfers until a frame of the command arrives.
    std::optional<sim::wire::Frame> waitFor(uint16_t command, std::chrono::milliseconds limit);
    // Frames parsed so far and not yet taken by waitFor, oldest first.
    std::vector<sim::wire::Frame> &frames() { return frames_; }
    size_t bytesReceived() const { return bytes_; }
    int lastError() const { return lastError_; }

private:
    void collect();

    libusb_device_handle *handle_ = nullptr;
    sim::wire::FrameParser parser_{sim::wire::Direction::DeviceToHost, 65535};
    std::vector<sim::wire::Frame> frames_;
    size_t bytes_ = 0;
    int lastError_ = 0;
};

}  // namespace simtest
