#pragma once
// Device-side bytes for the library's byte-level tests, written here independently of
// the library's codec, and a capture of the library log.

#include "librarylog.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

namespace testbytes {

inline QByteArray u16(uint16_t value)
{
    QByteArray bytes(2, 0);
    bytes[0] = char(value & 0xFF);
    bytes[1] = char(value >> 8);
    return bytes;
}

template <typename T>
QByteArray raw(const T *values, int count)
{
    return QByteArray(reinterpret_cast<const char *>(values), int(sizeof(T)) * count);
}

// AA 55, command, status, length, payload, XOR checksum of the words before it.
inline QByteArray deviceFrame(uint16_t command, const QByteArray &payload, uint16_t status = 0)
{
    QByteArray frame = u16(0x55AA) + u16(command) + u16(status) + u16(uint16_t(payload.size())) + payload;
    frame.truncate(8 + 2 * (payload.size() / 2));
    uint16_t sum = 0;
    for (int i = 0; i < frame.size(); i += 2)
        sum ^= uint16_t(uint8_t(frame[i]) | (uint8_t(frame[i + 1]) << 8));
    return frame + u16(sum);
}

// A detector frame (command 46): header word with level - 1 and the speed in tenths,
// then the samples.
inline QByteArray detectorFrame(int level, int speedTenths, const std::vector<uint16_t> &samples)
{
    const uint16_t header = uint16_t(((speedTenths & 0xFFF) << 4) | ((level - 1) & 0xF));
    return deviceFrame(46, u16(header) + raw(samples.data(), int(samples.size())));
}

inline std::vector<uint16_t> flatSamples(uint16_t value, uint16_t peak)
{
    std::vector<uint16_t> samples(4096, value);
    samples[1234] = peak;
    return samples;
}

// Calibration replies that make a calculator ready: dark 0, phi 0, N4 = 1, a quarter-
// wave retardance for every wavelength, gain ratios 2, power factor 1.
inline std::vector<QByteArray> simpleCalibrationFrames(const char *version = "V1.0.6")
{
    const std::vector<uint16_t> dark(16, 0);
    const std::vector<double> azimuth(32, 0.0);
    std::vector<double> amplitude(48, 0.0);
    for (int row = 0; row < 16; ++row)
        amplitude[size_t(row * 3 + 2)] = 1.0;
    const double retardance[4] = {90.0, 0.0, 0.0, 0.0};
    const double deltaFactor = 1.0;
    const std::vector<float> gains(15, 2.0f);
    const float powerFactor = 1.0f;
    return {
        deviceFrame(14, QByteArray(version)),
        deviceFrame(52, raw(dark.data(), 16)),
        deviceFrame(54, raw(azimuth.data(), 32)),
        deviceFrame(56, raw(amplitude.data(), 48)),
        deviceFrame(58, raw(retardance, 4)),
        deviceFrame(60, raw(&deltaFactor, 1)),
        deviceFrame(68, raw(gains.data(), 15)),
        deviceFrame(70, raw(&powerFactor, 1)),
    };
}

// Opens the library log in a temporary directory; lines() closes it and reads it back.
class LogCapture
{
public:
    LogCapture() { zv::setupLog(dir_.path().toUtf8().constData()); }
    ~LogCapture() { zv::closeLog(); }

    QByteArray text()
    {
        zv::closeLog();
        QFile file(dir_.path() + "/polarimeter.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir dir_;
};

}  // namespace testbytes
