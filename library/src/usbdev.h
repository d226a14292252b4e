#pragma once
// The USB side of one instrument: finds and opens it through libusb, sends queued
// host frames on bulk OUT and reads bulk IN without pause, handing every received
// byte to the splitting thread.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <cstdint>

struct libusb_device;
struct libusb_device_handle;

namespace zv {

struct DeviceRecord;

// Initialises libusb's default context once per process; false when it failed (a
// later call tries again).
bool initUsbOnce();

// Lists the attached instruments: returns how many there are and writes the ids of
// the first capacity of them, in bus-list order.
int scanDevices(int *ids, int capacity);

// Device id of a USB device: its port numbers written one after another in decimal;
// 0 when that is not a valid int.
int portPathId(libusb_device *device);

class UsbDev : public QThread
{
public:
    // A queued frame that the OUT endpoint has not taken after this long is dropped, so
    // that an instrument that stops taking data can neither hang the USB thread nor keep
    // it from ending.
    static constexpr unsigned kSendTimeoutMs = 100;
    // That time is spent in tries this short, this far apart, with IN transfers between
    // them: one try of the whole time per pass left the IN endpoint all but unread while
    // commands kept coming, and the instrument's buffer overflowed.
    static constexpr unsigned kSendTryMs = 2;
    static constexpr unsigned kSendRetryMs = 10;
    // Room of one bulk IN transfer. A detector frame (8204 bytes = 16 full 512-byte
    // packets and a short one) then comes in one transfer, which its short packet ends.
    // With less room a frame takes several transfers, and at the top rate the read loop
    // falls behind the instrument, whose buffer overflows and drops whole revolutions.
    static constexpr int kInTransferBytes = 16384;

    UsbDev(uint16_t vendorId, uint16_t productId, DeviceRecord *record);
    ~UsbDev() override;

    bool openById(int id);
    // Queues one host frame (any thread) after discarding any stored reply to the
    // command; refused with a log line while not connected. True when queued.
    bool sendCommand(uint16_t command, const void *payload = nullptr, int length = 0);
    bool sendCommand(uint16_t command, uint16_t value);
    // The start-up command sequence that makes the instrument report its calibration
    // and state; about 200 ms on the calling thread.
    void runHandshake();

    bool isConnected() const { return connected_.load(); }
    void stop() { running_.store(false); }

    // Frames waiting to be sent, oldest first.
    QList<QByteArray> queuedFrames() const;

protected:
    void run() override;

private:
    void claimInterfaces(libusb_device *device);
    void sendQueued();
    bool trySend(QByteArray frame);
    void closeHandle();

    const uint16_t vendorId_;
    const uint16_t productId_;
    libusb_device_handle *handle_ = nullptr;
    uint8_t endpointIn_ = 0;
    uint8_t endpointOut_ = 0;
    std::atomic<bool> running_{true};
    DeviceRecord *const record_;
    std::atomic<bool> connected_{true};
    QList<QByteArray> sendQueue_;
    mutable QMutex sendLock_;
    // USB thread only: when the oldest queued frame was first tried (-1 not yet), and
    // when it may be tried again.
    int64_t sendSinceMs_ = -1;
    int64_t sendRetryAtMs_ = 0;
};

}  // namespace zv
