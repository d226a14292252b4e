// The C interface against one simulated instrument: opening, queries, settings,
// sampling and alignment.

#include "capifixture.h"

#include <algorithm>

using namespace capi;

namespace {

// Keeps only the command word of each received frame, in the order the instrument got them, so a
// sequence of sends can be compared by position.
std::vector<uint16_t> commandsReceived(const sim::Instrument &instrument)
{
    std::vector<uint16_t> commands;
    for (const auto &frame : instrument.receivedFrames())
        commands.push_back(frame.command);
    return commands;
}

// Power that puts the DC of the signal at mid-scale at this level.
double midScalePower(const sim::Calibration &calibration, int level)
{
    // The result is used as LightState::powerNw, so it scales with both the power factor and the
    // gain of the chosen level.
    return 60000.0 * calibration.powerFactor * calibration.levelGain(level);
}

}  // namespace

// The id is formed from the port path, so "1-4" opens as 4. Unused slots keep the -7 that
// scanAndOpen fills in before each scan.
TEST_F(CapiTest, ScanOpensTheInstrumentAndRunsTheStartUpSequence)
{
    auto instrument = plug("1-4");
    std::vector<int> ids;
    const int id = scanAndOpen(1, &ids);
    ASSERT_EQ(id, 4);
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], -7) << "one instrument, one id";
    EXPECT_EQ(getConnStatus(id), 1);
    // Command 40 ends the expected start-up list, so waiting for it makes sure the whole sequence
    // has been sent before the prefix is compared.
    ASSERT_TRUE(calibrated(id));
    ASSERT_TRUE(eventually([&] { return instrument->countReceived(40) > 0; }));

    // Version (14), the calibration parts 52 to 70, the level range (72), then 50 and 40. Only a
    // prefix is checked, because later polls append more frames.
    const std::vector<uint16_t> startUp = {14, 52, 54, 56, 58, 60, 68, 70, 72, 50, 40};
    const auto received = commandsReceived(*instrument);
    ASSERT_GE(received.size(), startUp.size());
    EXPECT_TRUE(std::equal(startUp.begin(), startUp.end(), received.begin()));
    // Level and speed arrive asynchronously after opening, so they are polled rather than read
    // once.
    EXPECT_TRUE(eventually([&] { return getLevel(id) == 10; })) << "reported during start-up";
    EXPECT_TRUE(eventually([&] { return std::fabs(getRealSpeed(id) - 50.0f) < 0.01f; }));

    // Opening an id that is already open succeeds without making a second record.
    EXPECT_EQ(openDev(id), 0) << "an open id keeps its one record";
    int again = -1;
    int scanned[6] = {};
    // The return counts the attached instruments; the open instrument's id still comes back
    // through again.
    EXPECT_EQ(scanAndOpenDev(scanned, 6, &again), 1) << "no second record for an open instrument";
    EXPECT_EQ(again, 4);
    EXPECT_EQ(closeDev(id), 0);
    // After the first close the record is gone: a second close gives -1, and so does the status,
    // unlike the 0 of a known but disconnected instrument.
    EXPECT_EQ(closeDev(id), -1);
    EXPECT_EQ(getConnStatus(id), -1);
}

TEST_F(CapiTest, IdentityQueries)
{
    sim::InstrumentConfig config;
    config.serialNumber = "PX-2041-0097";
    config.version = "V1.0.6";
    // With this set the instrument sends the high bound first; the library must still give low 3
    // and high 16.
    config.levelRangeHighFirst = true;
    plug("1-4", config);
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);

    char serial[32] = {};
    ASSERT_TRUE(retried([&] { return getSerialNum(id, serial, sizeof serial) == 0; }));
    EXPECT_STREQ(serial, "PX-2041-0097");
    char version[32] = {};
    ASSERT_TRUE(retried([&] { return getDevVersion(id, version, sizeof version) == 0; }));
    EXPECT_STREQ(version, "V1.0.6");
    char small[3] = {};
    // "V1.0.6" needs seven bytes with its terminator, so a three-byte buffer gives -2 and its
    // first byte stays 0.
    EXPECT_EQ(getDevVersion(id, small, sizeof small), -2) << "longer than the buffer";
    EXPECT_EQ(small[0], 0);

    int low = 0, high = 0;
    ASSERT_TRUE(retried([&] { return getLevelRange(id, &low, &high); }));
    EXPECT_EQ(low, 3) << "the instrument sends 16, then 3";
    EXPECT_EQ(high, 16);

    // Id 99 was never plugged: the string query gives -1 and the range query false.
    EXPECT_EQ(getSerialNum(99, serial, sizeof serial), -1);
    EXPECT_FALSE(getLevelRange(99, &low, &high));
}

TEST_F(CapiTest, LevelRangeOfTheWrongLengthIsRefusedAndConsumed)
{
    auto instrument = plug("1-4");
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);
    // The level-range reply (72) comes with a six-byte payload. After the refusal, low keeps -1,
    // and once faults are cleared a fresh query succeeds, so the bad reply did not stay behind to
    // answer it.
    sim::FaultRule sixBytes;
    sixBytes.kind = sim::FaultRule::WrongLength;
    sixBytes.command = 72;
    sixBytes.length = 6;
    instrument->addFault(sixBytes);
    int low = -1, high = -1;
    EXPECT_FALSE(getLevelRange(id, &low, &high));
    EXPECT_EQ(low, -1);
    instrument->clearFaults();
    EXPECT_TRUE(retried([&] { return getLevelRange(id, &low, &high); }));
    EXPECT_EQ(low, 3);
}

TEST_F(CapiTest, SettingsReachTheInstrument)
{
    auto instrument = plug("1-4");
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);

    // The speed travels in hundredths as a little-endian word: 50.0 gives 5000 = 0x1388, sent as
    // 88 13; 0.004 gives 0.4, which becomes 0.
    ASSERT_TRUE(retried([&] { return setTargetSpeed(id, 50.0f) == 0; }));
    EXPECT_EQ(lastPayload(*instrument, 38), std::vector<uint8_t>({0x88, 0x13}));
    ASSERT_TRUE(retried([&] { return setTargetSpeed(id, 0.004f) == 0; }));
    EXPECT_EQ(lastPayload(*instrument, 38), std::vector<uint8_t>({0x00, 0x00}));
    ASSERT_TRUE(retried([&] { return setTargetSpeed(id, 62.5f) == 0; }));
    float target = -1.0f;
    // The assignment inside the lambda keeps the last value read; 62.5 (6250 hundredths) comes
    // back exactly.
    ASSERT_TRUE(retried([&] { return (target = getTargetSpeed(id)) >= 0.0f; }));
    EXPECT_FLOAT_EQ(target, 62.5f);

    ASSERT_TRUE(retried([&] { return setLevel(id, 5) == 0; }));
    // Level 5 goes out as command 51 with payload 05 00; getLevel then follows what the instrument
    // reports.
    EXPECT_EQ(lastPayload(*instrument, 51), std::vector<uint8_t>({0x05, 0x00}));
    EXPECT_TRUE(eventually([&] { return getLevel(id) == 5; }));

    EXPECT_EQ(setOffset(id, 12.5), 0);
    // Every call on unknown id 99 fails: -1 from the setters, -1.0f from the float getters.
    EXPECT_EQ(setOffset(99, 12.5), -1);
    EXPECT_FLOAT_EQ(getTargetSpeed(99), -1.0f);
    EXPECT_FLOAT_EQ(getRealSpeed(99), -1.0f);
    EXPECT_EQ(setLevel(99, 5), -1);
}

TEST_F(CapiTest, WavelengthIsRefusedUntilTheCalibrationArrives)
{
    // The calibration parts from the retardance coefficients on come late.
    auto instrument = plug("1-4");
    // Each of the last four calibration replies is delayed by 1.5 s, so right after opening the
    // calibration is incomplete.
    for (const int command : {58, 60, 68, 70}) {
        sim::FaultRule late;
        late.kind = sim::FaultRule::LateReply;
        late.command = command;
        late.delay = std::chrono::milliseconds(1500);
        instrument->addFault(late);
    }
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);
    EXPECT_EQ(setWaveLen(id, 1550.0f), -1);
    EXPECT_TRUE(calibrated(id, 1550.0f)) << "accepted once the parts are there";
    EXPECT_EQ(setWaveLen(99, 1550.0f), -1);

    // logText closes the log, so it is read only after the last call under test. The expected line
    // carries the id in angle brackets and ends in CRLF.
    const QByteArray log = logText();
    EXPECT_TRUE(log.contains("[warning] <WaveLen><4>设置波长失败, 未完成初始化或长度为0\r\n"));
}

TEST_F(CapiTest, RecordsFollowTheLight)
{
    const sim::Calibration calibration = sim::Calibration::defaults();
    const int level = 7;
    sim::LightState light;
    light.powerNw = midScalePower(calibration, level);
    light.s1 = 0.3;
    light.s2 = -0.5;
    // s1² + s2² + s3² = 0.09 + 0.25 + 0.66 = 1. The expected azimuth is 0.5·atan2(-0.5, 0.3) ≈
    // -29.5°, and the ellipticity is 0.5·asin(0.812) ≈ 27.2°.
    light.s3 = std::sqrt(1.0 - 0.34);
    light.dop = 0.9;
    sim::InstrumentConfig config;
    config.light = sim::fixedLight(light);
    config.wavelengthNm = 1550.0;
    plug("1-4", config);
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);
    ASSERT_TRUE(calibrated(id, 1550.0f));
    ASSERT_TRUE(retried([&] { return setLevel(id, short(level)) == 0; }));
    ASSERT_EQ(startSample(id), 0);

    // The first revolutions may still be at the earlier level.
    EXPECT_TRUE(eventually([&] { return getLevel(id) == level; }));
    // After 100 ms, up to 1000 queued records are discarded, so records taken before the level
    // changed stay out of the check.
    StokesRecord flush[1000];
    QThread::msleep(100);
    getStkData(id, flush, 1000);

    const auto records = collect(id, 40);
    ASSERT_GE(records.size(), 40u);
    for (size_t i = 0; i < records.size(); ++i) {
        PolarResult result{};
        caculatePolarData(&records[i], &result);
        EXPECT_NEAR(result.azimuth, azimuthOf(light), 1e-3) << i;
        EXPECT_NEAR(result.ellipticity, ellipticityOf(light), 1e-3) << i;
        // A dop of 0.9 is reported as 90, and s0 must match powerNw to within one part in 10⁴.
        EXPECT_NEAR(result.dop, 90.0, 1e-3) << i;
        EXPECT_NEAR(result.s0, light.powerNw, light.powerNw * 1e-4) << i;
        if (i > 0) {
            EXPECT_GE(records[i].timeMs, records[i - 1].timeMs);
        }
    }
    EXPECT_GT(records.back().timeMs, records.front().timeMs);
    EXPECT_TRUE(retried([&] { return stopSample(id) == 0; }));
}

TEST_F(CapiTest, RecordsAreTakenOldestFirst)
{
    plug("1-4");
    ASSERT_TRUE(openAndSample());
    const int id = 4;
    StokesRecord records[1000];
    // Asking for zero records takes nothing and returns 0.
    EXPECT_EQ(getStkData(id, records, 0), 0);
    QThread::msleep(1200);  // about 60 revolutions
    ASSERT_TRUE(retried([&] { return stopSample(id) == 0; }));
    QThread::msleep(100);

    StokesRecord single{};
    int timeMs = 0;
    float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    // getSingleData returns 1 when it takes a record. Its time is not later than the next batch's
    // first, so it took the oldest record and the batch goes on from there.
    ASSERT_EQ(getSingleData(id, &timeMs, &s0, &s1, &s2, &s3), 1);
    const int first = getStkData(id, records, 30);
    ASSERT_EQ(first, 30) << "at least 31 revolutions were recorded";
    EXPECT_LE(timeMs, records[0].timeMs);
    EXPECT_GT(s0, 0.0f);
    const int rest = getStkData(id, records + 30, 1000 - 30);
    // Frames that arrive together are stamped in the same millisecond.
    for (int i = 1; i < 30 + rest; ++i)
        EXPECT_GE(records[i].timeMs, records[i - 1].timeMs);
    EXPECT_GT(records[30 + rest - 1].timeMs, records[0].timeMs);
    // Once everything is drained, both calls return 0. For an unknown id they return -1.
    EXPECT_EQ(getStkData(id, records, 30), 0);
    EXPECT_EQ(getSingleData(id, &timeMs, &s0, &s1, &s2, &s3), 0);
    EXPECT_EQ(getStkData(99, records, 30), -1);
    EXPECT_EQ(getSingleData(99, &timeMs, &s0, &s1, &s2, &s3), -1);
    (void)single;
}

TEST_F(CapiTest, EachDetectorFrameComesInOneUsbTransfer)
{
    // A frame's last packet is short and ends the transfer: with room for a whole frame
    // the USB thread needs one transfer per revolution, with 2048 bytes it needed five,
    // and at the top rate it fell behind the instrument.
    auto instrument = plug("1-4");
    ASSERT_TRUE(openAndSample());
    const sim::PortPath path = sim::PortPath::parse("1-4");
    // The counters are read after sampling has started, so the start-up replies are excluded from
    // the differences.
    const uint64_t framesBefore = instrument->counters().detectorFrames;
    const uint64_t transfersBefore = bus().stats(path).inTransfers;
    ASSERT_GE(collect(4, 50).size(), 50u);
    const uint64_t frames = instrument->counters().detectorFrames - framesBefore;
    const uint64_t transfers = bus().stats(path).inTransfers - transfersBefore;
    ASSERT_GE(frames, 50u);
    // Slack of one half above one transfer per frame: 50 frames allow 75 transfers, where five
    // transfers per frame would take 250.
    EXPECT_LE(transfers, frames + frames / 2) << frames << " frames";
    EXPECT_TRUE(retried([&] { return stopSample(4) == 0; }));
}

TEST_F(CapiTest, AlignmentModeHandsOverTheRawSamples)
{
    sim::InstrumentConfig config;
    config.imperfections.oddHarmonics = {0.05, 0.02, 0.01};
    plug("1-4", config);
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);
    ASSERT_TRUE(calibrated(id));
    // Before alignment is switched on, the result reads 0.
    EXPECT_FLOAT_EQ(getAlignRet(id), 0.0f);
    ASSERT_EQ(alignControl(id, 0x100), 0) << "only the low byte counts: still off";
    ASSERT_EQ(alignControl(id, 1), 0);
    ASSERT_EQ(startSample(id), 0);
    ASSERT_TRUE(eventually([&] { return getAlignRet(id) > 0.0f; }));
    EXPECT_LT(getAlignRet(id), 1.0f);
    ASSERT_TRUE(retried([&] { return stopSample(id) == 0; }));
    QThread::msleep(100);

    StokesRecord records[10];
    EXPECT_EQ(getStkData(id, records, 10), 0) << "no records while aligning";
    std::vector<unsigned short> samples(5000, 0xEEEE);
    ASSERT_EQ(getAlignAdcData(id, samples.data(), 5000), 0);
    // The vector is prefilled with 0xEEEE, so zeros past 4096 show that the library wrote the
    // whole 5000-sample buffer: one revolution of samples, then zeros.
    EXPECT_GT(*std::max_element(samples.begin(), samples.begin() + 4096), 0);
    EXPECT_TRUE(std::all_of(samples.begin() + 4096, samples.end(), [](unsigned short s) { return s == 0; }));
    ASSERT_EQ(getAlignAdcData(id, samples.data(), 5000), 0);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](unsigned short s) { return s == 0; }))
        << "taken by the first call";
    // A null buffer gives -2 and an unknown id -1, the same codes the other calls use.
    EXPECT_EQ(getAlignAdcData(id, nullptr, 10), -2);
    EXPECT_EQ(getAlignAdcData(99, samples.data(), 10), -1);
    EXPECT_FLOAT_EQ(getAlignRet(99), -1.0f);
}
