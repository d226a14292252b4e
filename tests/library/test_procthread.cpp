/*
 * Drives ProcThread directly: frames go to processFrame on the test's own thread, and a settable
 * clock stands in for time. This lets dispatch, replies, calibration recovery, levelling, time
 * stamps and the record queue be checked step by step. Detector frames become Stokes records only
 * once every frame of simpleCalibrationFrames has arrived. Level commands and calibration requests
 * the processor sends are read back from the USB device's queue of outgoing frames.
 */
#include "devicebytes.h"
#include "devicerecord.h"
#include "framecodec.h"
#include "procthread.h"
#include "usbdev.h"

#include <QElapsedTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace zv;
using namespace testbytes;

namespace {

class ProcThreadTest : public ::testing::Test
{
protected:
    // The clock returns nowMs, so a test moves time by assigning to it. record is already built
    // here because members are initialised before the constructor body runs.
    ProcThreadTest() { proc().setClock([this] { return nowMs; }); }

    ProcThread &proc() { return *record->proc; }
    void feed(const QByteArray &frame) { proc().processFrame(frame); }
    void makeReady()
    {
        for (const QByteArray &frame : simpleCalibrationFrames())
            feed(frame);
        ASSERT_TRUE(proc().calculator().isReady());
    }
    // A detector frame at level with the given largest sample, read at time ms.
    void detectorAt(int ms, int level, uint16_t peak)
    {
        nowMs = ms;
        // flatSamples gets half the peak and the peak itself, so the frame's largest sample is
        // exactly peak, the value levelling decides on.
        feed(detectorFrame(level, 500, flatSamples(uint16_t(peak / 2), peak)));
    }
    // Payloads of the level commands the processing thread has queued for sending.
    std::vector<int> sentLevels()
    {
        std::vector<int> levels;
        for (const QByteArray &frame : record->usb->queuedFrames()) {
            // Byte 2 is the command's low byte, which is enough to spot CmdSetLevel. Bytes 6 and 7
            // hold the level, low byte first.
            if (uint8_t(frame[2]) == CmdSetLevel)
                levels.push_back(uint8_t(frame[6]) | (uint8_t(frame[7]) << 8));
        }
        return levels;
    }
    std::vector<StokesRecord> takeAll()
    {
        // Room for 2000 is more than the 1000 records kept, so one call drains the queue; the
        // vector is then shrunk to the count taken.
        std::vector<StokesRecord> out(2000);
        out.resize(size_t(proc().takeStokesRecords(out.data(), int(out.size()))));
        return out;
    }

    // Id 77 appears as <77> in the log lines the tests look for.
    std::unique_ptr<DeviceRecord> record = DeviceRecord::create(77);
    // 36000000 ms lies inside the 86400000 ms day at which time stamps wrap, far from midnight.
    int nowMs = 36000000;
};

}  // namespace

TEST_F(ProcThreadTest, DispatchesByCommand)
{
    // Command 40 gives the speed in hundredths, so 4990 becomes 49.9. A payload other than 2 bytes
    // leaves the last speed in place, and for command 50 the last level.
    feed(deviceFrame(40, u16(4990)));
    EXPECT_FLOAT_EQ(proc().realSpeed(), 49.9f);
    feed(deviceFrame(40, u16(100) + u16(0)));
    EXPECT_FLOAT_EQ(proc().realSpeed(), 49.9f) << "a speed of another length is ignored";
    EXPECT_EQ(proc().level(), -1);
    feed(deviceFrame(50, u16(9)));
    EXPECT_EQ(proc().level(), 9);
    feed(deviceFrame(50, QByteArray(1, 3)));
    EXPECT_EQ(proc().level(), 9);

    // Level and speed reports are not replies; calibration parts neither, but the
    // version is both.
    EXPECT_EQ(proc().waitForReply(40, nullptr, 0, 1), -1);
    EXPECT_EQ(proc().waitForReply(50, nullptr, 0, 1), -1);
    feed(deviceFrame(52, QByteArray(32, 0)));
    EXPECT_EQ(proc().waitForReply(52, nullptr, 0, 1), -1);
    // Each calibration part sets one bit of partMask: 52 gives 2, and the version adds 1 to make
    // 3. waitForReply returns the payload length, 6 for the version text.
    EXPECT_EQ(proc().calculator().partMask(), 2);
    feed(deviceFrame(14, "V1.0.6"));
    char version[16] = {};
    EXPECT_EQ(proc().waitForReply(14, version, sizeof version, 1), 6);
    EXPECT_STREQ(version, "V1.0.6");
    EXPECT_EQ(proc().calculator().partMask(), 3);

    // Any other command is a reply; a later one replaces an earlier one.
    feed(deviceFrame(72, u16(16) + u16(3)));
    feed(deviceFrame(72, u16(3) + u16(15)));
    feed(deviceFrame(1234, QByteArray()));
    uint8_t range[4] = {};
    // Only the newer 72 reply is held. Its bytes are 3 0 15 0, so range[2] is 15. An empty payload
    // is a reply of length 0.
    EXPECT_EQ(proc().waitForReply(72, range, 4, 1), 4);
    EXPECT_EQ(range[2], 15);
    EXPECT_EQ(proc().waitForReply(1234, nullptr, 0, 1), 0);
}

TEST_F(ProcThreadTest, BadFramesAreLoggedAndDropped)
{
    LogCapture log;
    QByteArray badSum = deviceFrame(72, u16(3) + u16(16));
    badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 0x10);
    // A flipped checksum bit is logged as -3 and status 1 as -2. Neither frame is stored or
    // applied.
    feed(badSum);
    feed(deviceFrame(50, u16(4), 1));
    EXPECT_EQ(proc().waitForReply(72, nullptr, 0, 1), -1);
    EXPECT_EQ(proc().level(), -1);
    const QByteArray text = log.text();
    EXPECT_TRUE(text.contains("[warning] <Crc><77>analayzeError ... -3\r\n"));
    EXPECT_TRUE(text.contains("[warning] <Crc><77>analayzeError ... -2\r\n"));
}

TEST_F(ProcThreadTest, WaitForReplyConsumesWhatItReturns)
{
    feed(deviceFrame(11, "SN-0042"));
    char small[4] = {};
    // A reply too long for the buffer returns -1 yet is still taken, so the second wait finds
    // nothing.
    EXPECT_EQ(proc().waitForReply(11, small, 4, 5), -1) << "too long for the buffer";
    EXPECT_EQ(proc().waitForReply(11, nullptr, 0, 1), -1) << "consumed all the same";

    feed(deviceFrame(11, "SN-0042"));
    EXPECT_EQ(proc().waitForReply(11, small, 0, 1), 0) << "capacity 0 copies nothing";
    feed(deviceFrame(11, "SN-0042"));
    // With 0 as the last argument, the held reply is not returned. clearReply then drops it.
    EXPECT_EQ(proc().waitForReply(11, small, 4, 0), -1) << "no polls, no reply";
    proc().clearReply(11);
    EXPECT_EQ(proc().waitForReply(11, nullptr, 0, 1), -1);
}

TEST_F(ProcThreadTest, WaitForReplyPollsForItsTimeAndReturnsALateReply)
{
    QElapsedTimer timer;
    timer.start();
    // With no reply, the wait lasts its 30 ms before returning -1. The upper bound only catches a
    // wait that never ends.
    EXPECT_EQ(proc().waitForReply(39, nullptr, 0, 30), -1);
    EXPECT_GE(timer.elapsed(), 30);
    EXPECT_LT(timer.elapsed(), 2000);

    // The reply comes from another thread 10 ms into a 5000 ms wait and is still returned: 2 bytes
    // holding 5000, low byte first.
    std::thread late([this] {
        QThread::msleep(10);
        feed(deviceFrame(39, u16(5000)));
    });
    uint8_t reply[2] = {};
    EXPECT_EQ(proc().waitForReply(39, reply, 2, 5000), 2);
    late.join();
    EXPECT_EQ(reply[0] | (reply[1] << 8), 5000);
}

TEST_F(ProcThreadTest, DetectorFramesWaitForACompleteCalibration)
{
    const auto frames = simpleCalibrationFrames();
    // All calibration frames but the last arrive; the detector frame that follows changes neither
    // the level nor the record queue.
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        feed(frames[i]);
    detectorAt(1000, 5, 30000);
    EXPECT_EQ(proc().level(), -1) << "dropped before the header is read";
    EXPECT_TRUE(takeAll().empty());
    feed(frames.back());
    detectorAt(1000, 5, 30000);
    // Once calibration is complete, the detector header sets level 5 and speed 50.0, and the frame
    // yields one record.
    EXPECT_EQ(proc().level(), 5);
    EXPECT_FLOAT_EQ(proc().realSpeed(), 50.0f);
    EXPECT_EQ(takeAll().size(), 1u);

    feed(deviceFrame(46, u16(0x1F4) + QByteArray(100, 0)));
    EXPECT_TRUE(takeAll().empty()) << "a detector frame of the wrong size is dropped";
}

TEST_F(ProcThreadTest, AutomaticLevellingThresholds)
{
    makeReady();
    proc().setLevelLimits(3, 16);
    // With limits 3 to 16, a peak above 53000 lowers the level by one and a peak below 13000
    // raises it by one, except at the lowest or highest level. So 65535 at level 4 goes to 3, and
    // 0 at level 15 goes to 16.
    const struct {
        int level;
        uint16_t peak;
        std::vector<int> sent;
    } cases[] = {
        {8, 53000, {}},  {8, 53001, {7}}, {3, 53001, {}},  {8, 13000, {}},
        {8, 12999, {9}}, {16, 12999, {}}, {4, 65535, {3}}, {15, 0, {16}},
    };
    int ms = 1000000;
    for (const auto &c : cases) {
        LogCapture log;
        // Each case gets a fresh record, so queued level commands and the spacing time of one case
        // do not carry into the next.
        record = DeviceRecord::create(77);
        proc().setClock([this] { return nowMs; });
        makeReady();
        detectorAt(ms += 100, c.level, c.peak);
        EXPECT_EQ(sentLevels(), c.sent) << "level " << c.level << " peak " << c.peak;
        if (!c.sent.empty()) {
            // The log line gives the peak, the current level and the target level, in that order.
            EXPECT_TRUE(log.text().contains(QStringLiteral("[info] <AdjLevel><77>adcMaxVal: %1, 当前档位: %2, 目标档位: %3\r\n")
                                                .arg(c.peak)
                                                .arg(c.level)
                                                .arg(c.sent[0])
                                                .toUtf8()));
        }
    }
}

TEST_F(ProcThreadTest, LevelChangesAreSpacedAndFollowTheLimitsAndSwitch)
{
    makeReady();
    // The frames at 15 and 20 ms after the first sent command are held back. At 21 ms a second 7
    // goes out, so more than 20 ms must pass between commands.
    detectorAt(5000000, 8, 60000);
    detectorAt(5000015, 8, 60000);
    detectorAt(5000020, 8, 60000);
    EXPECT_EQ(sentLevels(), std::vector<int>({7})) << "within 20 ms only the first is sent";
    detectorAt(5000021, 8, 60000);
    EXPECT_EQ(sentLevels(), std::vector<int>({7, 7}));

    // Limits of 8 to 8 leave no level to move to, whether the peak is too high or too low.
    proc().setLevelLimits(8, 8);
    detectorAt(5001000, 8, 60000);
    detectorAt(5002000, 8, 100);
    EXPECT_EQ(sentLevels().size(), 2u);

    proc().setLevelLimits(3, 16);
    // setAutoLevel with a level fixes it and stops automatic changes. setAutoLevel(0) turns
    // levelling back on, so the next high peak sends a third command.
    proc().setAutoLevel(5);
    detectorAt(5003000, 8, 60000);
    EXPECT_EQ(sentLevels().size(), 2u) << "a fixed level turns levelling off";
    proc().setAutoLevel(0);
    detectorAt(5004000, 8, 60000);
    EXPECT_EQ(sentLevels().size(), 3u);
}

TEST_F(ProcThreadTest, TimeStampsAcrossMidnightAndSmallStepsBack)
{
    makeReady();
    // Stamps follow the clock up to just before midnight and after the wrap to 1. A step back from
    // 1003 to 1000 is stamped 1008, still after the stamp before it, and 1009 follows the clock
    // again.
    const struct {
        int clock;
        int stamp;
    } steps[] = {
        {86399000, 86399000}, {86399998, 86399998}, {1, 1}, {1003, 1003}, {1000, 1008}, {1009, 1009}, {50000, 50000},
    };
    for (const auto &step : steps) {
        detectorAt(step.clock, 8, 30000);
        const auto records = takeAll();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].timeMs, step.stamp) << "clock " << step.clock;
    }
}

TEST_F(ProcThreadTest, KeepsTheNewestThousandRecords)
{
    makeReady();
    // 1005 frames arrive at 1000 to 2004 ms. The queue keeps 1000, so the first five, 1000 to
    // 1004, are gone.
    for (int i = 0; i < 1005; ++i)
        detectorAt(1000 + i, 8, 30000);
    std::vector<StokesRecord> out(1100);
    // A capacity of 0 takes nothing. Later calls take from the oldest record: first 30, then the
    // remaining 970. An empty queue gives 0.
    EXPECT_EQ(proc().takeStokesRecords(out.data(), 0), 0);
    EXPECT_EQ(proc().takeStokesRecords(out.data(), 30), 30);
    EXPECT_EQ(out[0].timeMs, 1005) << "the five oldest were dropped";
    EXPECT_EQ(out[29].timeMs, 1034);
    EXPECT_EQ(proc().takeStokesRecords(out.data(), 1100), 970);
    EXPECT_EQ(out[969].timeMs, 2004);
    EXPECT_EQ(proc().takeStokesRecords(out.data(), 10), 0);
}

TEST_F(ProcThreadTest, AlignmentModeHoldsTheLatestFrameInsteadOfRecords)
{
    makeReady();
    EXPECT_FLOAT_EQ(proc().alignRatio(), 0.0f);
    proc().setAlignMode(true);
    std::vector<uint16_t> samples(4096);
    for (int n = 0; n < 4096; ++n)
        samples[size_t(n)] = uint16_t(30000 + 1000 * std::cos(2 * 3.14159265358979 * n / 4096));  // first harmonic only
    feed(detectorFrame(8, 500, samples));
    EXPECT_TRUE(takeAll().empty());
    EXPECT_NEAR(proc().alignRatio(), 1.0f, 1e-3);
    // The held frame is handed out once; a second call finds it empty.
    EXPECT_EQ(proc().takeAlignSamples(), samples);
    EXPECT_TRUE(proc().takeAlignSamples().empty());

    // Leaving alignment mode turns detector frames back into records, and no samples are held.
    proc().setAlignMode(false);
    feed(detectorFrame(8, 500, samples));
    EXPECT_EQ(takeAll().size(), 1u);
    EXPECT_TRUE(proc().takeAlignSamples().empty());
}

namespace {

// Commands of the host frames queued since the last call.
class SentCommands
{
public:
    explicit SentCommands(UsbDev &usb) : usb_(usb) {}
    // Returns the little-endian commands at bytes 2 and 3 of each queued frame from seen_ onward,
    // so frames returned by an earlier call are skipped.
    std::vector<int> next()
    {
        const QList<QByteArray> frames = usb_.queuedFrames();
        std::vector<int> commands;
        for (int i = seen_; i < frames.size(); ++i)
            commands.push_back(uint8_t(frames[i][2]) | (uint8_t(frames[i][3]) << 8));
        seen_ = frames.size();
        return commands;
    }

private:
    UsbDev &usb_;
    int seen_ = 0;
};

}  // namespace

TEST_F(ProcThreadTest, MissingCalibrationPartsAreAskedForAgainAFewTimes)
{
    const auto frames = simpleCalibrationFrames();  // 14, 52, 54, 56, 58, 60, 68, 70
    // First case: parts 52 and 70 never arrive. Requests go out 300 ms after expectCalibration, at
    // 1300, and again at 1600 and 1900, for three rounds; at 2200 it gives up and asks no more. In
    // the second case 52 arrives before 1600, so only 70 is asked for, and 70 arrives before 1900,
    // ending it after two rounds. An empty fed list selects the older firmware's frames.
    const struct {
        const char *name;
        std::vector<size_t> fed;  // calibration frames that arrived at first
        // Per step: the time, a calibration frame arriving just before it (-1 none),
        // and the requests sent then.
        std::vector<std::tuple<int64_t, int, std::vector<int>>> steps;
        int rounds;
        bool givenUp;
    } cases[] = {
        {"two parts never come",
         {0, 2, 3, 4, 5, 6},
         {{1299, -1, {}},
          {1300, -1, {52, 70}},
          {1599, -1, {}},
          {1600, -1, {52, 70}},
          {1900, -1, {52, 70}},
          {2199, -1, {}},
          {2200, -1, {}},
          {9000, -1, {}}},
         3,
         true},
        {"they come after asking",
         {0, 2, 3, 4, 5, 6},
         {{1300, -1, {52, 70}}, {1600, 1, {70}}, {1900, 7, {}}, {9000, -1, {}}},
         2,
         false},
        {"an older firmware's block is complete without 68 and 70", {}, {{1300, -1, {}}, {9000, -1, {}}}, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        record = DeviceRecord::create(77);
        SentCommands sent(*record->usb);
        if (c.fed.empty()) {
            const auto older = simpleCalibrationFrames("V1.0.3");
            // The first six frames, 14 to 60, tagged with version V1.0.3, make a complete block
            // for that firmware.
            for (size_t i = 0; i < 6; ++i)
                feed(older[i]);
        }
        for (const size_t i : c.fed)
            feed(frames[i]);
        // Before expectCalibration, a recovery call sends nothing, even at 5000 ms.
        proc().recoverCalibration(5000);
        EXPECT_TRUE(sent.next().empty()) << "nothing before the start-up sequence has run";

        // The start-up sequence counts as run at 1000 ms, so the first round falls due at 1300.
        proc().expectCalibration(1000);
        for (const auto &[now, arriving, requests] : c.steps) {
            if (arriving >= 0)
                feed(frames[size_t(arriving)]);
            proc().recoverCalibration(now);
            EXPECT_EQ(sent.next(), requests) << "at " << now;
        }
        const QByteArray text = log.text();
        EXPECT_EQ(text.count("[info] <Calibration><77>calibration incomplete, asking again for "), c.rounds);
        if (c.rounds > 0) {
            EXPECT_TRUE(text.contains("[info] <Calibration><77>calibration incomplete, asking again for 52 70 "
                                      "(round 1 of 3)\r\n"));
        }
        // The give-up warning counts the first request plus three rounds, four in all.
        EXPECT_EQ(text.contains("[warning] <Calibration><77>calibration still incomplete after 4 requests, no data "
                                "until it arrives\r\n"),
                  c.givenUp);
    }
}

TEST_F(ProcThreadTest, RetardanceFollowsALateDeltaFactorAndStaysFinite)
{
    const auto frames = simpleCalibrationFrames();  // retardance 90 degrees at every wavelength
    for (size_t i = 0; i < 5; ++i)                   // up to part 7: the wavelength is accepted
        feed(frames[i]);
    PolarCalculator &calculator = proc().calculator();
    ASSERT_TRUE(proc().setWaveLength(1550.0f));
    EXPECT_DOUBLE_EQ(calculator.delta(), M_PI / 2);
    const double factor = 2.0;
    // The factor 2.0 halves the retardance from π/2 to π/4 at the wavelength set before it
    // arrived, and the wavelength stays 1550.
    feed(deviceFrame(60, raw(&factor, 1)));
    EXPECT_DOUBLE_EQ(calculator.delta(), M_PI / 4) << "the delta factor applies to the wavelength already set";
    EXPECT_EQ(calculator.wavelength(), 1550.0f);

    // Coefficients that grow without bound below zero: far enough down, no finite
    // retardance; such a wavelength is refused and changes nothing.
    const double growing[4] = {30.0, -1e-3, 0.0, 0.0};
    feed(deviceFrame(58, raw(growing, 4)));
    const double delta = calculator.delta();
    EXPECT_TRUE(proc().setWaveLength(0.0f));
    // Setting 1550 again after 0 restores the delta read earlier, so the refusal below can be
    // checked against it.
    ASSERT_TRUE(proc().setWaveLength(1550.0f));
    // -1e6 nm is refused, and the wavelength, delta and cosine keep their values from 1550 nm.
    EXPECT_FALSE(proc().setWaveLength(-1e6f));
    EXPECT_EQ(calculator.wavelength(), 1550.0f);
    EXPECT_DOUBLE_EQ(calculator.delta(), delta);
    EXPECT_TRUE(std::isfinite(calculator.cosDelta()));
}
