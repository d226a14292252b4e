#pragma once
// Fixture for tests of the C interface against simulated instruments on an emulated USB
// bus (umockdev). The emulation lives for the whole process: libusb is initialised once
// by the library and never shut down.

#include "usbemulation.h"
#include "zentrovar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace capi {

// Polls pred every 5 ms until it holds or ms have passed.
inline bool eventually(const std::function<bool()> &pred, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// A call that expects a reply may miss it when the machine stalls; each try sends its
// command again.
inline bool retried(const std::function<bool()> &call, int tries = 5)
{
    for (int i = 0; i < tries; ++i) {
        if (call())
            return true;
    }
    return false;
}

// The payload of the last host frame of this command the instrument received.
inline std::vector<uint8_t> lastPayload(const sim::Instrument &instrument, uint16_t command)
{
    const auto frames = instrument.receivedFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->command == command)
            return it->payload;
    }
    return {};
}

inline double azimuthOf(const sim::LightState &light)
{
    return 0.5 * std::atan2(light.s2, light.s1) * 180.0 / M_PI;
}

inline double ellipticityOf(const sim::LightState &light)
{
    return 0.5 * std::asin(light.s3 / std::sqrt(light.s1 * light.s1 + light.s2 * light.s2 + light.s3 * light.s3))
           * 180.0 / M_PI;
}

class CapiTest : public ::testing::Test
{
protected:
    static sim::UsbEmulation &bus() { return sim::UsbEmulation::processWide(); }

    void SetUp() override
    {
        bus();
        ASSERT_EQ(openLog(logDir.path().toUtf8().constData()), 0);
    }

    void TearDown() override
    {
        releaseDev();
        bus().unplugAll();
    }

    std::shared_ptr<sim::Instrument> plug(const char *path, sim::InstrumentConfig config = {})
    {
        return bus().plug(sim::PortPath::parse(path), std::move(config));
    }

    // Scans until the bus shows count instruments (hot-plug news takes a moment), then
    // opens the first. Returns the opened id, -1 when none opened.
    static int scanAndOpen(int expectedOnBus = 1, std::vector<int> *ids = nullptr)
    {
        std::vector<int> found(6, -7);
        int opened = -1;
        eventually([&] {
            opened = -1;
            std::fill(found.begin(), found.end(), -7);
            scanAndOpenDev(found.data(), 6, &opened);
            return std::count_if(found.begin(), found.end(), [](int id) { return id != -7; }) >= expectedOnBus
                   && opened != -1;
        });
        if (ids)
            *ids = found;
        return opened;
    }

    // Waits until the calibration block is complete: the wavelength is then accepted.
    static bool calibrated(int id, float nm = 532.0f)
    {
        return eventually([&] { return setWaveLen(id, nm) == 0; });
    }

    // Opens the instrument plugged at 1-4 (id 4), waits for its calibration, starts
    // sampling and waits for the first records. False when a step fails.
    static bool openAndSample()
    {
        return scanAndOpen() == 4 && calibrated(4) && startSample(4) == 0 && collect(4, 3).size() >= 3;
    }

    // Collects at least count records, draining 30 at a time.
    static std::vector<StokesRecord> collect(int id, size_t count, int ms = 10000)
    {
        std::vector<StokesRecord> records;
        eventually(
            [&] {
                StokesRecord batch[30];
                const int n = getStkData(id, batch, 30);
                records.insert(records.end(), batch, batch + std::max(n, 0));
                return records.size() >= count;
            },
            ms);
        return records;
    }

    // The log as written so far; closes it (releaseDev does, too).
    QByteArray logText()
    {
        releaseDev();
        QFile file(logDir.path() + "/polarimeter.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir logDir;
};

}  // namespace capi
