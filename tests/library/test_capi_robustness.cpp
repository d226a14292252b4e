// The C interface when calibration replies are lost, after an unplug, and with
// arguments that would corrupt later records or commands or lie beyond their bounds.

#include "capifixture.h"

#include <algorithm>
#include <limits>

using namespace capi;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An elliptical state, so that a wrong retardance shows in every angle.
sim::LightState ellipticalLight()
{
    sim::LightState light;
    light.s1 = 0.3;
    light.s2 = -0.5;
    light.s3 = std::sqrt(1.0 - 0.34);
    light.dop = 0.9;
    return light;
}

// The azimuth in -90..90 degrees.
double wrappedAzimuth(double degrees)
{
    return degrees - 180.0 * std::round(degrees / 180.0);
}

// Every record is finite and shows the light, its azimuth turned back by the offset.
void expectRecordsShow(const std::vector<StokesRecord> &records, const sim::LightState &light,
                       double offsetDeg = 0.0)
{
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_TRUE(std::isfinite(records[i].s0) && std::isfinite(records[i].s1) && std::isfinite(records[i].s2)
                    && std::isfinite(records[i].s3))
            << i;
        PolarResult result{};
        caculatePolarData(&records[i], &result);
        EXPECT_NEAR(result.azimuth, wrappedAzimuth(azimuthOf(light) - offsetDeg), 0.01) << i;
        EXPECT_NEAR(result.ellipticity, ellipticityOf(light), 0.01) << i;
        EXPECT_NEAR(result.dop, 100.0 * light.dop, 0.01) << i;
    }
}

}  // namespace

TEST_F(CapiTest, LostCalibrationRepliesAreAskedForAgain)
{
    struct Case {
        const char *name;
        int command;  // the calibration request whose reply is spoilt; 0 none
        sim::FaultRule::Kind kind;
        int count;             // spoilt replies; -1 every one
        double deltaFactor;    // of the instrument's calibration
        size_t requests;       // of that part, in the end
        bool data;             // whether records come
    };
    const Case cases[] = {
        {"every reply arrives", 52, sim::FaultRule::BadChecksum, 0, 1.0, 1, true},
        {"dark offsets, bad checksum", 52, sim::FaultRule::BadChecksum, 1, 1.0, 2, true},
        {"power factor, bad status", 70, sim::FaultRule::BadStatus, 1, 1.0, 2, true},
        {"version, bad checksum", 14, sim::FaultRule::BadChecksum, 1, 1.0, 2, true},
        // The delta factor comes after the wavelength was accepted: it must still count.
        {"delta factor, twice lost", 60, sim::FaultRule::BadChecksum, 2, 1.25, 3, true},
        {"amplitude table, never", 56, sim::FaultRule::NoReply, -1, 1.0, 4, false},
    };
    const sim::LightState light = ellipticalLight();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(openLog(logDir.path().toUtf8().constData()), 0);
        sim::InstrumentConfig config;
        config.light = sim::fixedLight(light);
        config.calibration.deltaFactor = c.deltaFactor;
        auto instrument = plug("1-4", config);
        if (c.count != 0)
            instrument->addFault({c.kind, c.command, c.count, 0, std::chrono::milliseconds(0)});

        ASSERT_EQ(scanAndOpen(), 4);
        // As the application does: the wavelength as soon as it is accepted, then sampling.
        ASSERT_TRUE(calibrated(4));
        ASSERT_EQ(startSample(4), 0);
        if (c.data) {
            const auto records = collect(4, 10);
            ASSERT_GE(records.size(), 10u);
            expectRecordsShow(records, light);
        }
        // Long enough for every round there is.
        QThread::msleep(1500);
        StokesRecord batch[30];
        if (!c.data) {
            EXPECT_EQ(getStkData(4, batch, 30), 0) << "no data without the whole calibration";
        }
        char serial[32] = {};
        EXPECT_TRUE(retried([&] { return getSerialNum(4, serial, sizeof serial) == 0; })) << "the rest works";
        // A reply that a stalled machine delivers after the next round's deadline looks
        // lost too, and is rightly asked for once more: one request above the count is
        // accepted, never more than the three rounds.
        const size_t requests = instrument->countReceived(uint16_t(c.command));
        EXPECT_GE(requests, c.requests);
        EXPECT_LE(requests, std::min<size_t>(c.requests + 1, 4));
        EXPECT_EQ(instrument->countReceived(54), 1u) << "only missing parts are asked for";

        const QByteArray log = logText();
        const int rounds = int(requests) - 1;
        EXPECT_EQ(log.count("<Calibration><4>calibration incomplete, asking again for "), rounds);
        if (rounds > 0) {
            EXPECT_TRUE(log.contains(QStringLiteral("<Calibration><4>calibration incomplete, asking again for %1 "
                                                    "(round 1 of 3)\r\n")
                                         .arg(c.command)
                                         .toUtf8()));
        }
        EXPECT_EQ(log.contains("[warning] <Calibration><4>calibration still incomplete after 4 requests"), !c.data);
        bus().unplugAll();
    }
}

TEST_F(CapiTest, OpenAfterUnplugAndPlugOpensAfresh)
{
    const auto path = sim::PortPath::parse("1-4");
    plug("1-4");
    ASSERT_TRUE(eventually([] { return openDev(4) == 0; }));
    ASSERT_TRUE(calibrated(4));

    ASSERT_TRUE(bus().unplug(path));
    ASSERT_TRUE(eventually([] { return getConnStatus(4) == 0; }));
    EXPECT_EQ(openDev(4), -1) << "gone: the dead record is dropped and nothing opens";
    EXPECT_EQ(getConnStatus(4), -1);

    plug("1-4");
    ASSERT_TRUE(eventually([] { return openDev(4) == 0; }));
    EXPECT_EQ(getConnStatus(4), 1);

    // Unplugged and plugged in again before anyone noticed: the record is renewed.
    ASSERT_TRUE(bus().unplug(path));
    ASSERT_TRUE(eventually([] { return getConnStatus(4) == 0; }));
    plug("1-4");
    ASSERT_TRUE(eventually([] { return openDev(4) == 0 && getConnStatus(4) == 1; }));
    ASSERT_TRUE(calibrated(4));
    ASSERT_EQ(startSample(4), 0);
    EXPECT_GE(collect(4, 5).size(), 5u);
}

TEST_F(CapiTest, QueriesOnAnUnpluggedInstrumentHandBackNoEarlierReply)
{
    auto instrument = plug("1-4");
    const int id = scanAndOpen();
    ASSERT_EQ(id, 4);
    ASSERT_TRUE(calibrated(id));
    // Replies that came too late for their query stay stored until the next send; the
    // start-up sequence's replies to 14 and 72 are stored and never taken.
    // The queries poll 20 to 50 times with a 1 ms sleep, which a loaded machine can
    // stretch well past 150 ms: the replies come late enough that no stall catches them.
    for (const int command : {11, 39})
        instrument->addFault({sim::FaultRule::LateReply, command, 1, 0, std::chrono::milliseconds(1500)});
    char text[32] = {};
    EXPECT_EQ(getSerialNum(id, text, sizeof text), -2);
    EXPECT_FLOAT_EQ(getTargetSpeed(id), -1.0f);
    QThread::msleep(2000);

    ASSERT_TRUE(bus().unplug(sim::PortPath::parse("1-4")));
    ASSERT_TRUE(eventually([&] { return getConnStatus(id) == 0; }));
    std::fill(std::begin(text), std::end(text), 'x');
    EXPECT_EQ(getSerialNum(id, text, sizeof text), -2);
    EXPECT_EQ(getDevVersion(id, text, sizeof text), -2);
    EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, 'x')) << "nothing copied";
    int low = -1, high = -1;
    EXPECT_FALSE(getLevelRange(id, &low, &high));
    EXPECT_EQ(low, -1);
    EXPECT_FLOAT_EQ(getTargetSpeed(id), -1.0f);
    EXPECT_EQ(setLevel(id, 5), -1);
    EXPECT_EQ(stopSample(id), -2);
}

// An instrument that shows the elliptical light, open and calibrated at 532 nm.
class ArgumentChecks : public CapiTest
{
protected:
    void SetUp() override
    {
        CapiTest::SetUp();
        sim::InstrumentConfig config;
        config.light = sim::fixedLight(light);
        instrument = plug("1-4", config);
        id = scanAndOpen();
        ASSERT_EQ(id, 4);
        ASSERT_TRUE(calibrated(id, 532.0f));
    }

    const sim::LightState light = ellipticalLight();
    std::shared_ptr<sim::Instrument> instrument;
    int id = -1;
};

TEST_F(ArgumentChecks, ArgumentsThatWouldCorruptLaterRecordsAreRefused)
{
    // Not finite, or so far off that the retardance is not a finite number.
    for (const float nm : {kNaN, kInf, -kInf, -1e6f})
        EXPECT_EQ(setWaveLen(id, nm), -1) << nm;
    for (const double degrees : {double(kNaN), double(kInf), -double(kInf)})
        EXPECT_EQ(setOffset(id, degrees), -1) << degrees;
    ASSERT_EQ(startSample(id), 0);
    const auto records = collect(id, 10);
    ASSERT_GE(records.size(), 10u);
    expectRecordsShow(records, light);
    ASSERT_TRUE(retried([&] { return stopSample(id) == 0; }));
    EXPECT_EQ(setWaveLen(id, 0.0f), 0) << "a wavelength of 0 is accepted";

    // Speeds the u16 payload in hundredths cannot carry would wrap.
    const size_t sent = instrument->countReceived(38);
    for (const float speed : {-1.0f, -0.01f, kNaN, kInf, -kInf, 655.36f, 700.0f})
        EXPECT_EQ(setTargetSpeed(id, speed), -1) << speed;
    EXPECT_EQ(instrument->countReceived(38), sent) << "nothing sent";
    const struct {
        float speed;
        std::vector<uint8_t> payload;
    } accepted[] = {{655.35f, {0xFF, 0xFF}}, {0.0f, {0x00, 0x00}}, {0.004f, {0x00, 0x00}}, {50.0f, {0x88, 0x13}}};
    for (const auto &a : accepted) {
        EXPECT_TRUE(retried([&] { return setTargetSpeed(id, a.speed) == 0; })) << a.speed;
        EXPECT_EQ(lastPayload(*instrument, 38), a.payload) << a.speed;
    }
}

// Finite values far beyond anything an instrument can mean are refused as well: a
// wavelength of 1e30 nm leaves no retardance (every s0 infinite), an offset of 1e308
// degrees no rotation that is a number (s1..s3 all 0). Values at the bounds work.
TEST_F(ArgumentChecks, WavelengthAndOffsetBeyondTheirBoundsAreRefused)
{
    ASSERT_TRUE(retried([&] { return setLevel(id, 10) == 0; })) << "no level commands of the library's own";
    ASSERT_EQ(startSample(id), 0);
    ASSERT_TRUE(eventually([&] { return instrument->countReceived(46) == 1; }));
    // Records computed from now on: the queue is emptied first, and the first record
    // after that, which may have been under way, is left out.
    const auto freshRecords = [this](size_t count) {
        StokesRecord batch[30];
        while (getStkData(id, batch, 30) > 0) {
        }
        std::vector<StokesRecord> records = collect(id, count + 1);
        if (!records.empty())
            records.erase(records.begin());
        return records;
    };

    const float maxFloat = std::numeric_limits<float>::max();
    const double maxDouble = std::numeric_limits<double>::max();
    const float refusedWavelengths[] = {1e30f,   -1e30f, maxFloat, -maxFloat, std::nextafter(20000.0f, kInf),
                                        -1e-45f, -1.0f,  kNaN,     kInf,      -kInf};
    const double refusedOffsets[] = {1e308, -1e308, maxDouble, -maxDouble, std::nextafter(360.0, 1e9),
                                     std::nextafter(-360.0, -1e9), 1e6, double(kNaN), double(kInf), -double(kInf)};
    const size_t framesBefore = instrument->receivedFrames().size();
    for (const float nm : refusedWavelengths)
        EXPECT_EQ(setWaveLen(id, nm), -1) << nm;
    for (const double degrees : refusedOffsets)
        EXPECT_EQ(setOffset(id, degrees), -1) << degrees;
    EXPECT_EQ(instrument->receivedFrames().size(), framesBefore) << "nothing sent";
    expectRecordsShow(freshRecords(5), light);

    // Each end of the wavelength range, and the application's own range, still gives
    // records; the light's own wavelength shows it again.
    for (const float nm : {0.0f, 1.0f, 10000.0f, 20000.0f}) {
        SCOPED_TRACE(nm);
        ASSERT_EQ(setWaveLen(id, nm), 0);
        const auto records = freshRecords(5);
        ASSERT_GE(records.size(), 5u);
        for (const StokesRecord &r : records)
            EXPECT_TRUE(std::isfinite(r.s0) && std::isfinite(r.s1) && std::isfinite(r.s2) && std::isfinite(r.s3));
    }
    ASSERT_EQ(setWaveLen(id, 532.0f), 0);

    // An offset turns the azimuth back by as much, a full turn either way not at all.
    for (const double degrees : {360.0, -360.0, 90.0, -90.0, 12.5, 0.0}) {
        SCOPED_TRACE(degrees);
        ASSERT_EQ(setOffset(id, degrees), 0);
        const auto records = freshRecords(5);
        ASSERT_GE(records.size(), 5u);
        expectRecordsShow(records, light, degrees);
    }
    EXPECT_EQ(instrument->receivedFrames().size(), framesBefore) << "nothing sent";
}
