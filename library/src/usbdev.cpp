#include "usbdev.h"

#include "devicerecord.h"
#include "framecodec.h"
#include "librarylog.h"
#include "procthread.h"
#include "splitthread.h"
#include "threadsync.h"

#include <QDebug>
#include <QString>
#include <libusb.h>

namespace zv {

namespace {

QMutex g_initLock;
int g_initCount = 0;

constexpr unsigned kInTimeoutMs = 1;
constexpr int kMaxPortNumbers = 10;

// Walks the bus; calls visit(device, descriptor) for every device whose descriptor
// could be read until visit returns false. Returns false when the list failed.
template <typename Visit>
bool forEachDevice(const char *descriptorError, Visit visit)
{
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(nullptr, &list);
    if (count < 0) {
        qDebug() << "libusb_get_device_list 失败";
        return false;
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor{};
        const int rc = libusb_get_device_descriptor(list[i], &descriptor);
        if (rc < 0) {
            qDebug() << descriptorError << libusb_error_name(rc);
            continue;
        }
        if (!visit(list[i], descriptor))
            break;
    }
    libusb_free_device_list(list, 1);
    return true;
}

}  // namespace

bool initUsbOnce()
{
    MutexLocker lock(&g_initLock);
    if (g_initCount == 0) {
        const int rc = libusb_init(nullptr);
        if (rc < 0) {
            qDebug() << "libusb_init 失败: " << libusb_error_name(rc);
            return false;
        }
        ++g_initCount;
    }
    return true;
}

int portPathId(libusb_device *device)
{
    uint8_t ports[kMaxPortNumbers];
    const int count = libusb_get_port_numbers(device, ports, kMaxPortNumbers);
    QString digits;
    for (int i = 0; i < count; ++i)
        digits += QString::number(ports[i]);
    bool ok = false;
    const int id = digits.toInt(&ok, 10);
    return ok ? id : 0;
}

int scanDevices(int *ids, int capacity)
{
    initUsbOnce();
    int found = 0;
    forEachDevice("failed to get device descriptor",
                  [&](libusb_device *device, const libusb_device_descriptor &descriptor) {
                      if (descriptor.idVendor == kVendorId && descriptor.idProduct == kProductId) {
                          if (ids && found < capacity)
                              ids[found] = portPathId(device);
                          ++found;
                      }
                      return true;
                  });
    return found;
}

UsbDev::UsbDev(uint16_t vendorId, uint16_t productId, DeviceRecord *record)
    : vendorId_(vendorId), productId_(productId), record_(record)
{
    setObjectName(QStringLiteral("UsbDev"));
}

UsbDev::~UsbDev()
{
    stop();
    quit();
    joinThread(*this, 100);
    qDebug() << "usb thread quit";
    closeHandle();
}

void UsbDev::closeHandle()
{
    if (handle_) {
        libusb_close(handle_);
        handle_ = nullptr;
    }
}

bool UsbDev::openById(int id)
{
    initUsbOnce();
    closeHandle();
    bool matched = false;
    bool opened = false;
    const bool listed = forEachDevice(
        "get_device_descriptor 失败:", [&](libusb_device *device, const libusb_device_descriptor &descriptor) {
            if (descriptor.idVendor != vendorId_ || descriptor.idProduct != productId_
                || portPathId(device) != id)
                return true;
            matched = true;
            const int rc = libusb_open(device, &handle_);
            if (rc < 0) {
                qDebug() << "打开设备失败" << libusb_error_name(rc);
                handle_ = nullptr;
                return false;
            }
            qDebug() << "打开设备成功";
            qDebug() << "NumConfigurations:" << descriptor.bNumConfigurations;
            claimInterfaces(device);
            libusb_clear_halt(handle_, endpointIn_);
            opened = true;
            return false;
        });
    if (listed && !matched)
        qDebug() << QStringLiteral("设备列表中未找到设备 0x%1 - 0x%2")
                        .arg(vendorId_, 4, 16, QLatin1Char('0'))
                        .arg(productId_, 4, 16, QLatin1Char('0'));
    return opened;
}

void UsbDev::claimInterfaces(libusb_device *device)
{
    libusb_config_descriptor *config = nullptr;
    int rc = libusb_get_config_descriptor(device, 0, &config);
    if (rc < 0) {
        qDebug() << "获取config_descriptor失败," << libusb_error_name(rc);
        return;
    }
    const int interfaces = config->bNumInterfaces;
    qDebug() << "usb接口数量:" << interfaces;
    libusb_free_config_descriptor(config);
    if (interfaces == 0) {
        qDebug() << "error: usb接口数量 < 1";
        return;
    }
    for (int i = 0; i < interfaces; ++i) {
        if (libusb_kernel_driver_active(handle_, i) != 0)
            libusb_detach_kernel_driver(handle_, i);
        rc = libusb_claim_interface(handle_, i);
        if (rc < 0)
            qDebug() << "Error claiming interface:" << libusb_error_name(rc);
    }

    rc = libusb_get_config_descriptor(device, 0, &config);
    if (rc < 0) {
        qDebug() << "获取config_descriptor失败," << libusb_error_name(rc);
        return;
    }
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface &interface = config->interface[i];
        if (interface.num_altsetting < 1) {
            qDebug() << "error: usb接口配置数量 < 1";
            continue;
        }
        const libusb_interface_descriptor &setting = interface.altsetting[0];
        for (int e = 0; e < setting.bNumEndpoints; ++e) {
            const libusb_endpoint_descriptor &endpoint = setting.endpoint[e];
            if ((endpoint.bmAttributes & 3) != LIBUSB_TRANSFER_TYPE_BULK)
                continue;
            const QString address = QStringLiteral("0x%1").arg(endpoint.bEndpointAddress, 2, 16, QLatin1Char('0'));
            if (endpoint.bEndpointAddress & 0x80) {
                endpointIn_ = endpoint.bEndpointAddress;
                qDebug() << "初始化EndPointIn成功:" << address;
            } else {
                endpointOut_ = endpoint.bEndpointAddress;
                qDebug() << "初始化EndPointOut成功:" << address;
            }
        }
    }
    libusb_free_config_descriptor(config);
}

bool UsbDev::sendCommand(uint16_t command, const void *payload, int length)
{
    // A later wait must see only the answer to this send; and when nothing is sent, no
    // earlier answer (say, from before an unplug) may pass for one.
    record_->proc->clearReply(command);
    if (!connected_.load()) {
        logWarn("ConnStatus is false, can not send data.", record_->id, "RecvData");
        return false;
    }
    if (length < 0 || length > kHostFrameBufferSize - 8)
        return false;
    uint8_t buffer[kHostFrameBufferSize];
    const int size = buildFrame(buffer, command, payload, length);
    if (size <= 0)
        return false;
    MutexLocker lock(&sendLock_);
    sendQueue_.append(QByteArray(reinterpret_cast<const char *>(buffer), size));
    return true;
}

bool UsbDev::sendCommand(uint16_t command, uint16_t value)
{
    const uint8_t payload[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return sendCommand(command, payload, 2);
}

QList<QByteArray> UsbDev::queuedFrames() const
{
    MutexLocker lock(&sendLock_);
    return sendQueue_;
}

// Tries to send the oldest queued frame. The transfer runs outside the lock, so senders
// never wait for the bus. The frame leaves the queue once sent, failed, or not taken
// within kSendTimeoutMs; until then it is tried again every kSendRetryMs, and frames
// queued behind it wait, so that commands keep their order.
void UsbDev::sendQueued()
{
    QByteArray frame;
    {
        MutexLocker lock(&sendLock_);
        if (sendQueue_.isEmpty())
            return;
        frame = sendQueue_.first();
    }
    const int64_t now = monotonicMs();
    if (sendSinceMs_ < 0)
        sendSinceMs_ = now;
    else if (now < sendRetryAtMs_)
        return;
    if (!trySend(frame))
        return;
    MutexLocker lock(&sendLock_);
    sendQueue_.removeFirst();
    sendSinceMs_ = -1;
}

// One short bulk OUT transfer of the frame. True when the frame is done with: sent, or
// given up with a debug message; false when it is to be tried again.
bool UsbDev::trySend(QByteArray frame)
{
    int transferred = 0;
    const int rc = libusb_bulk_transfer(handle_, endpointOut_, reinterpret_cast<unsigned char *>(frame.data()),
                                        frame.size(), &transferred, kSendTryMs);
    // A frame that went out as the try ran out is sent: sending it again would repeat
    // the command.
    if (rc == 0 || transferred == frame.size())
        return true;
    const int64_t now = monotonicMs();
    if (rc == LIBUSB_ERROR_TIMEOUT && transferred == 0 && now - sendSinceMs_ < kSendTimeoutMs) {
        sendRetryAtMs_ = now + kSendRetryMs;
        return false;
    }
    qDebug() << "Error while sending data";
    return true;
}

void UsbDev::run()
{
    // The run flag was set at construction and is never set here: a stop that comes
    // before the thread is really under way must win, or the join would never end.
    qDebug() << "UsbDev thread start .";
    unsigned char buffer[kInTransferBytes];
    while (running_.load()) {
        sendQueued();
        int transferred = 0;
        const int rc = libusb_bulk_transfer(handle_, endpointIn_, buffer, kInTransferBytes, &transferred, kInTimeoutMs);
        if (rc == 0 || rc == LIBUSB_ERROR_TIMEOUT) {
            if (transferred >= 1)
                record_->split->appendReceived(reinterpret_cast<const char *>(buffer), transferred);
            else
                QThread::msleep(2);
            continue;
        }
        qDebug() << "Error while waiting for data," << rc << libusb_error_name(rc);
        if (rc == LIBUSB_ERROR_PIPE) {
            libusb_clear_halt(handle_, endpointIn_);
            qDebug() << "libusb error state : error pipe" << rc;
            continue;
        }
        qDebug() << "libusb error state : " << rc;
        running_.store(false);
        connected_.store(false);
        break;
    }
    qDebug() << "UsbDev thread stop .";
    markRunEnded(this);
}

void UsbDev::runHandshake()
{
    static const uint16_t kSequence[] = {CmdGetDarkOffsets, CmdGetAzimuthTable, CmdGetAmplitudeTable,
                                         CmdGetRetardanceCoefficients, CmdGetDeltaFactor, CmdGetGainRatios,
                                         CmdGetPowerFactor, CmdGetLevelRange, CmdGetLevel, CmdGetRealSpeed};
    sendCommand(CmdGetVersion);
    for (const uint16_t command : kSequence) {
        QThread::msleep(20);
        sendCommand(command);
    }
}

}  // namespace zv
