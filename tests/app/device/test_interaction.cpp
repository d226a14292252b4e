// The device controller on its worker thread and the sampling thread, against simulated
// instruments through the library: start-up commands, level mapping, status poll and
// disconnection, the wavelength retry, and shutting down in the middle of a scan.

#include "capifixture.h"
#include "device/controllerharness.h"
#include "stkthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const char *const kPort = "1-4";
constexpr int kPortId = 4;

std::vector<uint16_t> commandsAmong(const sim::Instrument &instrument, const std::vector<uint16_t> &wanted)
{
    std::vector<uint16_t> commands;
    for (const auto &frame : instrument.receivedFrames()) {
        if (std::find(wanted.begin(), wanted.end(), frame.command) != wanted.end())
            commands.push_back(frame.command);
    }
    return commands;
}

// The word of the last level or speed command the instrument received, -1 without one.
int lastWord(const sim::Instrument &instrument, uint16_t command)
{
    const std::vector<uint8_t> payload = capi::lastPayload(instrument, command);
    return payload.size() == 2 ? sim::wire::readU16(payload.data()) : -1;
}

// The library's log as the last controller left it (its release closes the log).
QByteArray libraryLog()
{
    QFile file(QDir::currentPath() + "/log/polarimeter.log");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An elliptical state whose S1..S3 come out right only for the right wavelength.
const sim::LightState kElliptical{2000, 0.48, 0.6, 0.64, 1};

class DevicePath : public ::testing::Test
{
protected:
    static sim::UsbEmulation &bus() { return sim::UsbEmulation::processWide(); }
    void TearDown() override { bus().unplugAll(); }

    std::shared_ptr<sim::Instrument> plug(sim::InstrumentConfig config = {})
    {
        return bus().plug(sim::PortPath::parse(kPort), std::move(config));
    }

    // Samples until the thread's current record is one of the instrument's.
    static bool sampled(const StkThread &thread)
    {
        return eventually([&] { return thread.currentRecord().time > 0; });
    }

    // Starts sampling and checks what the sampling thread makes of the records.
    static void expectSampled(Interaction *ctl, int id, const sim::LightState &light)
    {
        StkThread thread;
        thread.setDevice(id);
        thread.start();
        Q_EMIT ctl->SigStartAdc();
        ASSERT_TRUE(sampled(thread));
        settle(300);
        const PolarResult rec = thread.currentRecord();
        EXPECT_NEAR(rec.s1, light.s1, 0.02);
        EXPECT_NEAR(rec.s2, light.s2, 0.02);
        EXPECT_NEAR(rec.s3, light.s3, 0.02);
        EXPECT_NEAR(rec.s0, light.powerNw, light.powerNw * 0.03);
    }
};

TEST_F(DevicePath, ScanAndResetSendTheStartUpCommandsInOrder)
{
    sim::InstrumentConfig config;
    config.serialNumber = "SN-7";
    config.wavelengthNm = 1550;
    config.light = sim::fixedLight(kElliptical);
    auto instrument = plug(config);
    Controller controller;
    const int id = controller.scan();
    ASSERT_EQ(id, kPortId);
    EXPECT_FALSE(controller.results.lastContainsCurrent);

    Interaction *ctl = controller.interaction;
    ASSERT_TRUE(controller.reset(
        id,
        [&] {
            Q_EMIT ctl->SigSetLevel(2);
            Q_EMIT ctl->SigSetWaveLen(1550.0f);
            Q_EMIT ctl->SigSetTarSpeed(60);
        },
        [&] { return instrument->countReceived(38) > 0; }, *instrument));
    EXPECT_EQ(controller.results.serials, QStringList{"SN-7"});
    EXPECT_EQ(controller.results.versions, QStringList{"V1.0.6"});
    EXPECT_EQ(commandsAmong(*instrument, {11, 14, 72, 51, 38}), (std::vector<uint16_t>{11, 14, 72, 51, 38}))
        << "serial number, version, level range, then level and target speed";
    EXPECT_EQ(lastWord(*instrument, 51), 4) << "application level 2 is the instrument's 4";
    EXPECT_EQ(lastWord(*instrument, 38), 6000) << "60 in hundredths";

    // The wavelength shows in the records: S1..S3 of 1550 nm light come out right.
    expectSampled(ctl, id, kElliptical);
}

struct LevelCase {
    uint16_t minLevel;
    uint16_t maxLevel;
    bool highFirst;
    int instrumentLevel;
    int displayLevel;
    std::vector<std::pair<int, int>> applicationToInstrument;
};

class LevelMapping : public DevicePath, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(LevelMapping, MapsLevelsWithTheInstrumentsRange)
{
    const LevelCase &c = GetParam();
    sim::InstrumentConfig config;
    config.minLevel = c.minLevel;
    config.maxLevel = c.maxLevel;
    config.levelRangeHighFirst = c.highFirst;
    config.initialLevel = c.instrumentLevel;
    auto instrument = plug(config);
    Controller controller;
    const int id = controller.scan();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(controller.reset(id, [] {}, [] { return true; }, *instrument));
    EXPECT_EQ(controller.results.levelRanges, (QVector<QPair<int, int>>{{c.minLevel, c.maxLevel}}))
        << "one range signal per reset, smaller first";
    EXPECT_TRUE(eventually([&] { return controller.interaction->displayLevel() == c.displayLevel; }))
        << "reported " << c.instrumentLevel << ", shown " << controller.interaction->displayLevel();

    for (const auto &[application, expected] : c.applicationToInstrument) {
        const size_t before = instrument->countReceived(51);
        Q_EMIT controller.interaction->SigSetLevel(application);
        ASSERT_TRUE(eventually([&] { return instrument->countReceived(51) > before; }));
        EXPECT_EQ(lastWord(*instrument, 51), expected) << "application level " << application;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, LevelMapping,
                         ::testing::Values(LevelCase{3, 16, false, 10, 8, {{1, 3}, {14, 16}, {0, 0}}},
                                           LevelCase{5, 12, true, 12, 8, {{1, 5}, {8, 12}, {0, 0}}}));

TEST_F(DevicePath, PollsTheStatusAndReportsAnUnplugOnce)
{
    auto instrument = plug();
    Controller controller;
    const int id = controller.scan();
    ASSERT_GT(id, 0);
    ASSERT_TRUE(controller.reset(id, [] {}, [] { return true; }, *instrument));
    Interaction *ctl = controller.interaction;
    EXPECT_TRUE(eventually([&] { return std::fabs(ctl->realSpeed() - 50.0f) < 0.5f; })) << ctl->realSpeed();
    EXPECT_TRUE(eventually([&] { return ctl->displayLevel() == 8; })) << "level 10 of 3..16";

    bus().unplug(sim::PortPath::parse(kPort));
    EXPECT_TRUE(eventually([&] { return controller.results.disconnections > 0; }));
    settle(600);
    EXPECT_EQ(controller.results.disconnections, 1);
    EXPECT_NEAR(ctl->realSpeed(), 50.0f, 0.5f) << "the last speed stays";
}

// The calibration's last four parts come a second late: the wavelength set right after
// the reset is refused at first and must be set again once they have arrived.
TEST_F(DevicePath, RetriesARefusedWavelengthUntilTheCalibrationHasArrived)
{
    sim::InstrumentConfig config;
    config.wavelengthNm = 1550;
    config.light = sim::fixedLight(kElliptical);
    auto instrument = plug(config);
    for (int part : {58, 60, 68, 70})
        instrument->addFault({sim::FaultRule::LateReply, part, 1, 0, std::chrono::milliseconds(1000)});

    Controller controller;
    const int id = controller.scan();
    ASSERT_GT(id, 0);
    Interaction *ctl = controller.interaction;
    Q_EMIT ctl->SigReset(id);
    Q_EMIT ctl->SigSetWaveLen(1550.0f);
    expectSampled(ctl, id, kElliptical);
    EXPECT_TRUE(controller.results.messages.isEmpty());
    controller.shutDown();
    EXPECT_TRUE(libraryLog().contains("WaveLen")) << "the first attempt was refused";
}

TEST_F(DevicePath, ReportsOnceWhenTheWavelengthIsStillRefusedAfterThreeSeconds)
{
    auto instrument = plug();
    for (int part : {58, 60, 68, 70})
        instrument->addFault({sim::FaultRule::NoReply, part, -1});
    Controller controller;
    const int id = controller.scan();
    ASSERT_GT(id, 0);
    Q_EMIT controller.interaction->SigReset(id);
    QElapsedTimer sinceSet;
    sinceSet.start();
    Q_EMIT controller.interaction->SigSetWaveLen(1310.0f);
    ASSERT_TRUE(eventually([&] { return !controller.results.messages.isEmpty(); }));
    EXPECT_GE(sinceSet.elapsed(), Interaction::kWaveRetryLimitMs - 100) << "not before the retries ran out";
    settle(500);
    EXPECT_EQ(controller.results.messages, QStringList{"波长设置失败：校准数据未就绪"});
}

// Closing the window right after a scan click while sampling: the sampling thread, held
// up by the scan's lock on the library, and the worker, with the stop queued behind the
// scan, are each waited for until they have ended; nothing is destroyed while it runs.
TEST_F(DevicePath, ShutsDownCleanlyRightAfterAScanClickWhileSampling)
{
    auto instrument = plug();
    auto controller = std::make_unique<Controller>();
    const int id = controller->scan();
    ASSERT_GT(id, 0);
    Interaction *ctl = controller->interaction;
    Q_EMIT ctl->SigReset(id);
    Q_EMIT ctl->SigSetWaveLen(532.0f);
    auto thread = std::make_unique<StkThread>();
    thread->setDevice(id);
    thread->start();
    Q_EMIT ctl->SigStartAdc();
    ASSERT_TRUE(sampled(*thread));

    const size_t stopsBefore = instrument->countReceived(47);
    Q_EMIT ctl->SigScanDev();
    Q_EMIT ctl->SigStopAdc();
    // The scan has begun (its first step stops sampling) and holds the library's table
    // while it closes and reopens the instrument: the sampling thread waits for it.
    ASSERT_TRUE(eventually([&] { return instrument->countReceived(47) > stopsBefore; }));
    thread.reset();
    controller.reset();

    const auto frames = instrument->receivedFrames();
    auto lastStart = std::find_if(frames.rbegin(), frames.rend(), [](const auto &f) { return f.command == 46; });
    ASSERT_NE(lastStart, frames.rend());
    EXPECT_TRUE(std::any_of(frames.rbegin(), lastStart, [](const auto &f) { return f.command == 47; }))
        << "the instrument saw the stop";
    EXPECT_TRUE(eventually([&] { return !instrument->sampling(); }, 3000));
}

}  // namespace

int main(int argc, char **argv)
{
    sim::UsbEmulation::processWide();  // before anything initialises libusb
    QCoreApplication app(argc, argv);
    QTemporaryDir workDir;  // the library's log goes below the current directory
    QDir::setCurrent(workDir.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
