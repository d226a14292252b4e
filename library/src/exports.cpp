// The library's C interface: argument checks, the device table lock, dispatch.

#include "zentrovar.h"

#include "devicetable.h"
#include "framecodec.h"
#include "librarylog.h"
#include "polarconversion.h"
#include "procthread.h"
#include "threadsync.h"
#include "usbdev.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

using namespace zv;

namespace {

constexpr int kIdentityPolls = 30;
constexpr int kStopPolls = 100;

// Runs action on the open device under the read lock; fallback when the id is not open.
template <typename Result, typename Action>
Result withDevice(int id, Result fallback, Action action)
{
    ReadLocker lock(&tableLock());
    DeviceRecord *device = findDevice(id);
    return device ? action(*device) : fallback;
}

// Commands that wait for an acknowledgement wait longer while the plate turns.
int settingPolls(const DeviceRecord &device)
{
    return device.proc->isSpeedHigh() ? 50 : 20;
}

// Waits for the reply to a command just sent, as waitForReply does. A refused send
// (the device is disconnected) gives -1 at once: nothing can answer it, and no reply
// from before may pass for its answer.
int awaitReply(DeviceRecord &device, bool sent, uint16_t command, void *reply, int capacity, int polls)
{
    return sent ? device.proc->waitForReply(command, reply, capacity, polls) : -1;
}

// Sends command and copies its reply into buf: 0, or -2 when no reply came in time or
// it was longer than the buffer.
int queryText(int id, uint16_t command, char *buf, int bufLen)
{
    return withDevice(id, -1, [&](DeviceRecord &device) {
        if (!buf || bufLen <= 0)
            return -2;
        const bool sent = device.usb->sendCommand(command);
        return awaitReply(device, sent, command, buf, bufLen, kIdentityPolls) < 0 ? -2 : 0;
    });
}

// Sends command with a u16 argument and waits for its acknowledgement.
int sendSetting(DeviceRecord &device, uint16_t command, uint16_t value)
{
    const bool sent = device.usb->sendCommand(command, value);
    return awaitReply(device, sent, command, nullptr, 0, settingPolls(device)) < 0 ? -1 : 0;
}

// The target speed in hundredths, as the instrument takes it; nothing for a speed the
// u16 payload cannot carry (negative, not finite, above 655.35), which would wrap.
std::optional<uint16_t> speedPayload(float speed)
{
    if (!std::isfinite(speed) || speed < 0.0f)
        return std::nullopt;
    const double hundredths = std::trunc(static_cast<double>(speed * 100.0f) + 0.5);
    if (!(hundredths <= 65535.0))
        return std::nullopt;
    return static_cast<uint16_t>(hundredths);
}

}  // namespace

extern "C" {

int openLog(const char *dir)
{
    if (isLogOpen())
        return 0;
    if (!setupLog(dir))
        return -1;
    logInfo("start polarimeter log system");
    return 0;
}

int openDev(int id)
{
    WriteLocker lock(&tableLock());
    return createDevice(id);
}

int scanAndOpenDev(int *ids, int maxCount, int *openedId)
{
    WriteLocker lock(&tableLock());
    return rescanDevices(ids, maxCount, openedId);
}

int closeDev(int id)
{
    WriteLocker lock(&tableLock());
    return destroyDevice(id);
}

int releaseDev(void)
{
    {
        WriteLocker lock(&tableLock());
        destroyAllDevices();
    }
    logInfo("exit polarimeter dll");
    closeLog();
    return 0;
}

int getConnStatus(int id)
{
    return withDevice(id, -1, [](DeviceRecord &device) { return device.usb->isConnected() ? 1 : 0; });
}

int getDevVersion(int id, char *buf, int bufLen)
{
    return queryText(id, CmdGetVersion, buf, bufLen);
}

int getSerialNum(int id, char *buf, int bufLen)
{
    return queryText(id, CmdGetSerialNumber, buf, bufLen);
}

int getLevel(int id)
{
    return withDevice(id, -1, [](DeviceRecord &device) {
        device.usb->sendCommand(CmdGetLevel);
        return device.proc->level();
    });
}

bool getLevelRange(int id, int *min, int *max)
{
    return withDevice(id, false, [&](DeviceRecord &device) {
        const bool sent = device.usb->sendCommand(CmdGetLevelRange);
        uint8_t reply[4];
        if (awaitReply(device, sent, CmdGetLevelRange, reply, sizeof reply, kIdentityPolls) != 4)
            return false;
        const uint16_t first = static_cast<uint16_t>(reply[0] | (reply[1] << 8));
        const uint16_t second = static_cast<uint16_t>(reply[2] | (reply[3] << 8));
        const uint16_t low = std::min(first, second);
        const uint16_t high = std::max(first, second);
        device.proc->setLevelLimits(low, high);
        if (min)
            *min = low;
        if (max)
            *max = high;
        return true;
    });
}

int setLevel(int id, short level)
{
    return withDevice(id, -1, [&](DeviceRecord &device) {
        device.proc->setAutoLevel(level);
        return sendSetting(device, CmdSetLevel, static_cast<uint16_t>(level));
    });
}

float getRealSpeed(int id)
{
    return withDevice(id, -1.0f, [](DeviceRecord &device) {
        device.usb->sendCommand(CmdGetRealSpeed);
        return device.proc->realSpeed();
    });
}

float getTargetSpeed(int id)
{
    return withDevice(id, -1.0f, [](DeviceRecord &device) {
        const bool sent = device.usb->sendCommand(CmdGetTargetSpeed);
        uint8_t reply[2];
        if (awaitReply(device, sent, CmdGetTargetSpeed, reply, sizeof reply, settingPolls(device)) != 2)
            return -1.0f;
        return static_cast<uint16_t>(reply[0] | (reply[1] << 8)) * 0.01f;
    });
}

int setTargetSpeed(int id, float speed)
{
    const std::optional<uint16_t> payload = speedPayload(speed);
    if (!payload)
        return -1;
    return withDevice(id, -1, [&](DeviceRecord &device) { return sendSetting(device, CmdSetTargetSpeed, *payload); });
}

// The calculator refuses a wavelength or offset that would corrupt every later record
// (infinite, not a number, or s1..s3 silently zero) and keeps the old value.
int setWaveLen(int id, float nanometres)
{
    return withDevice(id, -1, [&](DeviceRecord &device) { return device.proc->setWaveLength(nanometres) ? 0 : -1; });
}

int setOffset(int id, double degrees)
{
    return withDevice(id, -1, [&](DeviceRecord &device) { return device.proc->setOffset(degrees) ? 0 : -1; });
}

int startSample(int id)
{
    return withDevice(id, -1, [](DeviceRecord &device) {
        device.usb->sendCommand(CmdStartSampling);
        return 0;
    });
}

int stopSample(int id)
{
    return withDevice(id, -1, [](DeviceRecord &device) {
        const bool sent = device.usb->sendCommand(CmdStopSampling);
        return awaitReply(device, sent, CmdStopSampling, nullptr, 0, kStopPolls) < 0 ? -2 : 0;
    });
}

int getStkData(int id, StokesRecord *out, int maxCount)
{
    return withDevice(id, -1, [&](DeviceRecord &device) { return device.proc->takeStokesRecords(out, maxCount); });
}

int getSingleData(int id, int *timeMs, float *s0, float *s1, float *s2, float *s3)
{
    StokesRecord record{};
    const int taken = withDevice(id, -1, [&](DeviceRecord &device) { return device.proc->takeStokesRecords(&record, 1); });
    if (taken != 1)
        return taken;
    if (timeMs)
        *timeMs = record.timeMs;
    if (s0)
        *s0 = record.s0;
    if (s1)
        *s1 = record.s1;
    if (s2)
        *s2 = record.s2;
    if (s3)
        *s3 = record.s3;
    return 1;
}

void caculatePolarData(const StokesRecord *in, PolarResult *out)
{
    if (!in || !out)
        return;
    convertStokesToPolar(*in, *out);
}

int alignControl(int id, int on)
{
    return withDevice(id, -1, [&](DeviceRecord &device) {
        device.proc->setAlignMode((on & 0xFF) != 0);
        return 0;
    });
}

float getAlignRet(int id)
{
    return withDevice(id, -1.0f, [](DeviceRecord &device) { return device.proc->alignRatio(); });
}

int getAlignAdcData(int id, unsigned short *buf, int count)
{
    if (!buf)
        return -2;
    return withDevice(id, -1, [&](DeviceRecord &device) {
        count = std::max(count, 0);
        std::fill_n(buf, count, static_cast<unsigned short>(0));
        const std::vector<uint16_t> samples = device.proc->takeAlignSamples();
        std::copy_n(samples.begin(), std::min(count, static_cast<int>(samples.size())), buf);
        return 0;
    });
}

}  // extern "C"
