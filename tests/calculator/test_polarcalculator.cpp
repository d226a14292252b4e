/*
 * Tests PolarCalculator on three things: how it collects the instrument's calibration block part
 * by part and decides when it is ready, how it turns a wavelength into the retarder's delta and
 * refuses wavelengths it cannot use, and how it computes a Stokes record from one frame of
 * kFftSize samples. Block builds each part's bytes, and send and sendAll pass them to
 * storeCalibrationPart in kStartupOrder. frame synthesises one revolution with chosen harmonics,
 * so the expected vector can be written out by hand. The wavelength tests count refusals in the
 * library's log file, which is only complete once the log is closed.
 */
#include "librarylog.h"
#include "polarcalculator.h"
#include "realfft.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace zv;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The id appears in the log lines as <1234>, as in the refusal text that the Wavelength fixture
// counts.
constexpr int kDeviceId = 1234;
// Parts 3 and 6 are never sent, and the calculator treats them as unknown. partMask bits follow
// this order rather than the part numbers: bit i is the ith entry. For example, parts 2, 4, 5 and
// 7 give 2 + 4 + 8 + 16 = 30.
constexpr int kStartupOrder[] = {1, 2, 4, 5, 7, 8, 9, 10};

template <typename T>
void appendBytes(std::vector<uint8_t> &out, const T &value)
{
    // Copies the value's object representation, so every field comes out in the host's byte order.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// A calibration block written the way the instrument sends it (little-endian, like
// the machines these tests run on).
struct Block {
    // With V1.0.3 the block is complete at part 8. From V1.0.4 on it needs parts 9 and 10 as well.
    std::string version = "V1.0.3";
    // Each part has exactly one accepted length. Part 2 is 16 x 2 = 32 bytes, part 4 is 16 x (8 +
    // 8) = 256, part 5 is 16 x 24 = 384, part 7 is 32, part 8 is 8, part 9 is 15 x 4 = 60 and part
    // 10 is 4.
    uint16_t dark[16];
    double slope[16];
    double intercept[16];
    double a[16];
    double b[16];
    double c[16];
    double retardance[4] = {90, 0, 0, 0};  // a quarter-wave plate at every wavelength
    double deltaFactor = 1.0;
    // Fifteen ratios for the sixteen levels. levelGain chains them relative to level 10.
    float gainRatio[15];
    float powerFactor = 1.0f;

    // Different values on every level, so that a wrong row shows.
    Block()
    {
        // For example, level 1 gets dark 100, a 1e-4, b 1e-2 and c 1, while level 16 gets dark
        // 250, a 1.6e-3, b 0.16 and c 16.
        for (int r = 0; r < 16; ++r) {
            dark[r] = uint16_t(100 + 10 * r);
            slope[r] = 0.0;
            intercept[r] = 0.0;
            a[r] = 1e-4 * (r + 1);
            b[r] = 1e-2 * (r + 1);
            c[r] = 1.0 + r;
        }
        for (float &g : gainRatio)
            g = 1.0f;
    }

    std::vector<uint8_t> payload(int part) const
    {
        std::vector<uint8_t> out;
        switch (part) {
        // The version text is sent without a terminating zero.
        case 1: out.assign(version.begin(), version.end()); break;
        case 2: for (uint16_t d : dark) appendBytes(out, d); break;
        case 4:
            // Slope and intercept alternate row by row, as do a, b and c in part 5.
            for (int r = 0; r < 16; ++r) {
                appendBytes(out, slope[r]);
                appendBytes(out, intercept[r]);
            }
            break;
        case 5:
            for (int r = 0; r < 16; ++r) {
                appendBytes(out, a[r]);
                appendBytes(out, b[r]);
                appendBytes(out, c[r]);
            }
            break;
        case 7: for (double v : retardance) appendBytes(out, v); break;
        case 8: appendBytes(out, deltaFactor); break;
        case 9: for (float g : gainRatio) appendBytes(out, g); break;
        case 10: appendBytes(out, powerFactor); break;
        }
        return out;
    }
};

void send(PolarCalculator &calculator, const Block &block, int part)
{
    const std::vector<uint8_t> bytes = block.payload(part);
    calculator.storeCalibrationPart(part, bytes.data(), int(bytes.size()));
}

void sendAll(PolarCalculator &calculator, const Block &block)
{
    for (int part : kStartupOrder)
        send(calculator, block, part);
}

// One revolution: dark + dc + a2 cos 2θ + b2 sin 2θ + a4 cos 4θ + b4 sin 4θ, rounded.
struct Signal {
    double dc, a2, b2, a4, b4;
};

std::vector<uint16_t> frame(uint16_t dark, const Signal &s)
{
    std::vector<uint16_t> samples(kFftSize);
    for (int n = 0; n < kFftSize; ++n) {
        // t goes once round the circle over kFftSize samples, so 2t and 4t are the revolution's
        // second and fourth harmonics. The values chosen in these tests keep every rounded sample
        // within uint16_t.
        const double t = 2 * kPi * n / kFftSize;
        const double v = dark + s.dc + s.a2 * std::cos(2 * t) + s.b2 * std::sin(2 * t)
                         + s.a4 * std::cos(4 * t) + s.b4 * std::sin(4 * t);
        samples[n] = uint16_t(std::lround(v));
    }
    return samples;
}

StokesRecord compute(const PolarCalculator &calculator, float v, int level,
                     const std::vector<uint16_t> &samples, uint16_t *rawMax = nullptr)
{
    StokesRecord record{};
    // Preset to 77, which computeStokes must leave unchanged. Its return value, the frame's raw
    // maximum, is passed out only when rawMax is given.
    record.timeMs = 77;
    const uint16_t max = calculator.computeStokes(v, level, samples.data(), &record);
    if (rawMax)
        *rawMax = max;
    EXPECT_EQ(record.timeMs, 77) << "the time is the caller's";
    return record;
}

}  // namespace

// ---------------------------------------------------------------- calibration block

TEST(CalibrationBlock, StartsWithItsInitialValues)
{
    PolarCalculator calculator(kDeviceId);
    EXPECT_FALSE(calculator.isReady());
    EXPECT_EQ(calculator.partMask(), 0);
    EXPECT_STREQ(calculator.version(), "");
    EXPECT_EQ(calculator.wavelength(), 532.0f);
    EXPECT_EQ(calculator.usedRetardance(), 0.0f);
    EXPECT_EQ(calculator.offsetDeg(), 0.0);
    // Before any calibration, delta is π/4. Quarter-wave coefficients later give π/2.
    EXPECT_DOUBLE_EQ(calculator.delta(), kPi / 4);
    EXPECT_DOUBLE_EQ(calculator.cosDelta(), std::cos(kPi / 4));
    EXPECT_DOUBLE_EQ(calculator.sinDelta(), std::sin(kPi / 4));
    for (int level = 1; level <= 16; ++level)
        EXPECT_EQ(calculator.levelGain(level), 1.0) << "level " << level;
}

TEST(CalibrationBlock, ReadyAfterTheLastPartTheFirmwareSends)
{
    struct Case {
        // The finishing part depends on the version text compared as a string. Texts below
        // "V1.0.4" finish at part 8; the others need part 10.
        std::string version;
        int readyWithPart;
    } cases[] = {
        {"V1.0.3", 8},
        {"V1.0.4", 10},
        {"V1.1", 10},
        {"V1.0.10", 8},  // sorts before "V1.0.4" character by character
        {"", 8},
        {std::string("V1.0.3\0V9", 9), 8},  // the text ends at its first zero byte
        {"V1.0.4a", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("version \"" + c.version + "\"");
        PolarCalculator calculator(kDeviceId);
        Block block;
        block.version = c.version;
        uint16_t expectedMask = 0;
        bool ready = false;
        // Bit i belongs to the ith part of kStartupOrder. After all eight parts the mask is 255.
        const uint16_t bits[] = {1, 2, 4, 8, 16, 32, 64, 128};
        for (int i = 0; i < 8; ++i) {
            const int part = kStartupOrder[i];
            send(calculator, block, part);
            if (!ready)
                expectedMask |= bits[i];  // frozen once ready
            ready = ready || part == c.readyWithPart;
            EXPECT_EQ(calculator.partMask(), expectedMask) << "after part " << part;
            EXPECT_EQ(calculator.isReady(), ready) << "after part " << part;
        }
    }
}

TEST(CalibrationBlock, RepeatedVersionReplyDoesNotCompleteTheBlock)
{
    PolarCalculator calculator(kDeviceId);
    Block block;
    block.version = "V1.0.4";
    for (int part : {1, 2, 4, 5, 7, 8, 1}) {
        send(calculator, block, part);
        EXPECT_FALSE(calculator.isReady()) << "after part " << part;
    }
    // Sending part 1 again sets no new bit: 63 covers the six distinct parts 1, 2, 4, 5, 7 and 8.
    // A V1.0.4 block still waits for parts 9 and 10.
    EXPECT_EQ(calculator.partMask(), 63);
    send(calculator, block, 9);
    EXPECT_FALSE(calculator.isReady());
    send(calculator, block, 10);
    EXPECT_TRUE(calculator.isReady());
    EXPECT_EQ(calculator.partMask(), 255);
}

TEST(CalibrationBlock, WrongSizesAndUnknownPartsAreIgnored)
{
    const std::vector<uint8_t> bytes(512, 0x11);
    struct Case {
        int part;
        int length;
    } cases[] = {
        {2, 30}, {2, 33}, {2, 0},  {4, 255}, {4, 264}, {5, 383}, {5, 256},
        {7, 31}, {7, 40}, {8, 4},  {8, 16},  {9, 56},  {9, 64},  {10, 8},
        {10, 2}, {0, 8},  {3, 32}, {6, 32},  {11, 4},  {14, 4},  {-1, 4},
    };
    for (const Case &c : cases) {
        PolarCalculator calculator(kDeviceId);
        calculator.storeCalibrationPart(c.part, bytes.data(), c.length);
        EXPECT_EQ(calculator.partMask(), 0) << "part " << c.part << ", " << c.length << " bytes";
    }
    PolarCalculator calculator(kDeviceId);
    // A null payload with a length, and a version with a negative length, must also leave the mask
    // at zero.
    calculator.storeCalibrationPart(2, nullptr, 32);
    calculator.storeCalibrationPart(1, bytes.data(), -1);
    EXPECT_EQ(calculator.partMask(), 0) << "no payload behind a length";
}

TEST(CalibrationBlock, ShortDarkPartLeavesTheOffsetsAlone)
{
    PolarCalculator calculator(kDeviceId);
    Block block;
    sendAll(calculator, block);
    ASSERT_TRUE(calculator.isReady());
    const std::vector<uint8_t> other(30, 0xC8);
    // The 30-byte part is rejected, so level 1 keeps its dark offset of 100, and a flat frame at
    // 100 still gives s0 = 0.
    calculator.storeCalibrationPart(2, other.data(), int(other.size()));

    const int level = 1;
    const StokesRecord record =
        compute(calculator, 50.0f, level, std::vector<uint16_t>(kFftSize, block.dark[level - 1]));
    EXPECT_EQ(record.s0, 0.0f) << "a frame at the old dark offset is still dark";
}

TEST(CalibrationBlock, VersionTextIsCutAndReplacedWhole)
{
    PolarCalculator calculator(kDeviceId);
    const std::string longText = "V1.0.3-build-0123456789abcdefghijklmnopqrstuvwxyz";  // 49 bytes
    calculator.storeCalibrationPart(1, longText.data(), int(longText.size()));
    // At most 31 characters are kept, which leaves room for the terminating zero.
    EXPECT_EQ(std::string(calculator.version()), longText.substr(0, 31));
    EXPECT_EQ(calculator.partMask(), 1);

    const std::string exact32(32, 'V');
    calculator.storeCalibrationPart(1, exact32.data(), 32);
    EXPECT_EQ(std::string(calculator.version()), exact32.substr(0, 31));

    calculator.storeCalibrationPart(1, "V1.0", 4);
    EXPECT_STREQ(calculator.version(), "V1.0") << "nothing of the longer text remains";
    // An empty part 1 still counts toward the mask and clears the text.
    calculator.storeCalibrationPart(1, nullptr, 0);
    EXPECT_STREQ(calculator.version(), "");
    EXPECT_EQ(calculator.partMask(), 1);
}

// ---------------------------------------------------------------- wavelength

namespace {

class Wavelength : public ::testing::Test
{
protected:
    // Each test logs into its own temporary directory. Closing the log in TearDown also covers a
    // refusalLines call that already closed it.
    void SetUp() override { ASSERT_TRUE(setupLog(temp.path().toUtf8().constData())); }
    void TearDown() override { closeLog(); }

    // The log never flushes: lines are on disk once it is closed.
    int refusalLines()
    {
        closeLog();
        QFile file(temp.path() + "/polarimeter.log");
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        // The expected text is matched at the end of each line because lines carry a prefix. The
        // trailing \r remains since the file is split on \n alone.
        const QByteArray expected =
            QStringLiteral("[warning] <WaveLen><1234>设置波长失败, 未完成初始化或长度为0\r").toUtf8();
        int count = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.endsWith(expected))
                ++count;
        }
        return count;
    }

    // Follows the calculator's formula c2·exp(c3·λ) + c0·exp(c1·λ) in degrees. Rounding through
    // float makes the EXPECT_EQ on usedRetardance exact.
    static double retardanceDegrees(const Block &block, float lambda)
    {
        const double *c = block.retardance;
        return double(float(c[2] * std::exp(c[3] * double(lambda)) + c[0] * std::exp(c[1] * double(lambda))));
    }

    QTemporaryDir temp;
    Block block;
};

}  // namespace

TEST_F(Wavelength, RefusedUntilTheRetardancePartsArrived)
{
    PolarCalculator calculator(kDeviceId);
    // Five refusals in all: one before any part, and one after each of parts 1, 2, 4 and 5.
    EXPECT_FALSE(calculator.setWavelength(1550.0f));
    for (int part : {1, 2, 4, 5}) {
        send(calculator, block, part);
        EXPECT_FALSE(calculator.setWavelength(1550.0f)) << "after part " << part;
    }
    EXPECT_EQ(calculator.wavelength(), 532.0f);
    EXPECT_DOUBLE_EQ(calculator.delta(), kPi / 4);
    EXPECT_EQ(refusalLines(), 5);
}

TEST_F(Wavelength, MaskOf30IsStillRefused)
{
    PolarCalculator calculator(kDeviceId);
    for (int part : {2, 4, 5, 7})  // no version: mask 30
        send(calculator, block, part);
    EXPECT_EQ(calculator.partMask(), 30);
    EXPECT_FALSE(calculator.setWavelength(800.0f));
    EXPECT_EQ(refusalLines(), 2) << "part 7 itself tried the stored wavelength";
}

TEST_F(Wavelength, RetardanceFollowsWavelengthAndCoefficients)
{
    block.retardance[0] = 30;
    block.retardance[1] = -1e-3;
    block.retardance[2] = 60;
    block.retardance[3] = -2e-3;
    block.deltaFactor = 1.25;
    PolarCalculator calculator(kDeviceId);
    for (int part : {1, 2, 4, 5})
        send(calculator, block, part);
    EXPECT_FALSE(calculator.setWavelength(1550.0f));

    // Part 8 comes after part 7, so the first retardance uses delta factor 1.
    send(calculator, block, 7);
    EXPECT_EQ(calculator.wavelength(), 532.0f) << "the refused wavelength was not kept";
    EXPECT_EQ(calculator.usedRetardance(), float(retardanceDegrees(block, 532.0f)));
    EXPECT_DOUBLE_EQ(calculator.delta(), retardanceDegrees(block, 532.0f) * 2 * kPi / 360);

    send(calculator, block, 8);
    // 0 nm is accepted here because the retardance there is 30 + 60 = 90 degrees, not zero.
    for (float lambda : {1550.0f, 400.0f, 2000.0f, 0.0f}) {
        ASSERT_TRUE(calculator.setWavelength(lambda));
        const double delta = retardanceDegrees(block, lambda) * 2 * kPi / 360 / 1.25;
        EXPECT_EQ(calculator.wavelength(), lambda);
        EXPECT_DOUBLE_EQ(calculator.delta(), delta) << lambda << " nm";
        EXPECT_DOUBLE_EQ(calculator.cosDelta(), std::cos(delta)) << lambda << " nm";
        EXPECT_DOUBLE_EQ(calculator.sinDelta(), std::sin(delta)) << lambda << " nm";
    }

    // New coefficients apply to the wavelength already chosen.
    ASSERT_TRUE(calculator.setWavelength(1310.0f));
    block.retardance[0] = 45;
    block.retardance[2] = 0;
    send(calculator, block, 7);
    EXPECT_EQ(calculator.wavelength(), 1310.0f);
    EXPECT_DOUBLE_EQ(calculator.delta(), retardanceDegrees(block, 1310.0f) * 2 * kPi / 360 / 1.25);
    // The only refusal is the 1550 nm request before part 7.
    EXPECT_EQ(refusalLines(), 1);
}

TEST_F(Wavelength, QuarterWaveCoefficientsGiveRightAngleEverywhere)
{
    PolarCalculator calculator(kDeviceId);
    sendAll(calculator, block);  // c0 = 90, c1 = c2 = c3 = 0, delta factor 1
    for (float lambda : {0.0f, 400.0f, 532.0f, 1550.0f, 2000.0f}) {
        ASSERT_TRUE(calculator.setWavelength(lambda));
        EXPECT_DOUBLE_EQ(calculator.delta(), kPi / 2) << lambda << " nm";
        // cos(π/2) in double is about 6e-17, not 0, hence the tolerance.
        EXPECT_NEAR(calculator.cosDelta(), 0.0, 1e-15) << lambda << " nm";
        EXPECT_DOUBLE_EQ(calculator.sinDelta(), 1.0) << lambda << " nm";
    }
    EXPECT_EQ(refusalLines(), 0);
}

// A plate that does not retard at a wavelength (cos delta = 1) would make every record
// infinite or not a number there; such a wavelength is refused like one outside the
// range, and the last good retardance stays.
TEST_F(Wavelength, NoRetardanceOrAWavelengthOutOfRangeIsRefused)
{
    block.retardance[0] = 90;
    block.retardance[2] = -90;
    block.retardance[3] = -1e-3;  // no retardance at 0 nm, a right angle far up
    PolarCalculator calculator(kDeviceId);
    sendAll(calculator, block);
    ASSERT_TRUE(calculator.setWavelength(1550.0f));
    const double delta = calculator.delta();
    // 0 nm gives no retardance. The value just above 20000, a negative wavelength and 1e30 are out
    // of range. 20000 itself is the top of the accepted range, so that makes four refusals.
    for (float lambda : {0.0f, std::nextafter(20000.0f, 1e9f), -1.0f, 1e30f}) {
        EXPECT_FALSE(calculator.setWavelength(lambda)) << lambda << " nm";
        EXPECT_EQ(calculator.wavelength(), 1550.0f);
        EXPECT_EQ(calculator.delta(), delta);
    }
    EXPECT_TRUE(calculator.setWavelength(20000.0f));
    EXPECT_EQ(refusalLines(), 4);

    block.retardance[0] = 360;  // a full wave: no retardance at any wavelength
    block.retardance[2] = 0;
    // The full wave arrives with 20000 nm already set. The previous delta stays, as the cosine
    // still below 1 shows.
    send(calculator, block, 7);
    EXPECT_EQ(calculator.wavelength(), 20000.0f);
    EXPECT_FALSE(calculator.setWavelength(1550.0f));
    EXPECT_LT(calculator.cosDelta(), 1.0);
}

// ---------------------------------------------------------------- Stokes vector

namespace {

class Stokes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // s0 is scaled by the power factor. The per-level intercept is the angle φ that enters the
        // formulas below, 0.05 times the row.
        block.powerFactor = 2.5f;
        for (int r = 0; r < 16; ++r)
            block.intercept[r] = 0.05 * r;  // analyser angle differs per level
    }

    void complete(PolarCalculator &calculator)
    {
        sendAll(calculator, block);
        ASSERT_TRUE(calculator.isReady());
    }

    Block block;
};

}  // namespace

// With delta = π/2 and the formulas written out for the planted harmonics.
TEST_F(Stokes, KnownHarmonicsGiveKnownVector)
{
    const Signal signal{20000, 500, 3000, 2000, -1500};
    struct Case {
        int level;
        float speed;
        double offsetDeg;
    } cases[] = {{1, 50.0f, 0.0}, {10, 30.5f, 12.5}, {16, 190.0f, -33.0}, {7, 120.0f, 90.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + ", speed " + std::to_string(c.speed));
        PolarCalculator calculator(kDeviceId);
        complete(calculator);
        calculator.setOffset(c.offsetDeg);
        const int r = c.level - 1;
        const double v = c.speed;
        // n2 is the same quadratic evaluated at half the speed. At level 1 and 50 that gives n4 =
        // 0.25 + 0.5 + 1 = 1.75 and n2 = 0.0625 + 0.25 + 1 = 1.3125.
        const double n4 = block.a[r] * v * v + block.b[r] * v + block.c[r];
        const double n2 = block.a[r] * v * v / 4 + block.b[r] * v / 2 + block.c[r];
        const double phi = block.intercept[r];
        const double a4 = signal.a4 / n4, b4 = signal.b4 / n4;
        // cos δ = 0: the retardance terms reduce to -2 and -4.
        const double s0raw = -2 * (std::cos(4 * phi) * a4 - std::sin(4 * phi) * b4) + 2 * signal.dc;
        // The offset is given in degrees; twice it, in radians, is taken from 4φ.
        const double psi = 4 * phi - 2 * c.offsetDeg * kPi / 180;
        const double s1 = -4 * (std::cos(psi) * a4 - std::sin(psi) * b4) / s0raw;
        const double s2 = -4 * (std::sin(psi) * a4 + std::cos(psi) * b4) / s0raw;
        // s3 comes from the sine term of the second harmonic alone, divided by cos 2φ and n2.
        const double s3 = 2 * signal.b2 / std::cos(2 * phi) / n2 / s0raw;

        uint16_t rawMax = 0;
        const std::vector<uint16_t> samples = frame(block.dark[r], signal);
        const StokesRecord record = compute(calculator, c.speed, c.level, samples, &rawMax);
        // The tolerance on s0 is relative, one part in a million of the expected power.
        EXPECT_NEAR(record.s0, 2.5 * s0raw, 2.5 * s0raw * 1e-6);
        EXPECT_NEAR(record.s1, s1, 1e-6);
        EXPECT_NEAR(record.s2, s2, 1e-6);
        EXPECT_NEAR(record.s3, s3, 1e-6);
        // The raw maximum includes the dark offset.
        EXPECT_EQ(rawMax, *std::max_element(samples.begin(), samples.end()));
    }
}

TEST_F(Stokes, DarkFrameGivesZeroVector)
{
    PolarCalculator calculator(kDeviceId);
    complete(calculator);
    const int level = 5;
    uint16_t rawMax = 0;
    const StokesRecord record = compute(calculator, 50.0f, level,
                                        std::vector<uint16_t>(kFftSize, block.dark[level - 1]), &rawMax);
    EXPECT_EQ(record.s0, 0.0f);
    EXPECT_EQ(record.s1, 0.0f);
    EXPECT_EQ(record.s2, 0.0f);
    EXPECT_EQ(record.s3, 0.0f);
    // A flat dark frame's maximum is the dark value itself.
    EXPECT_EQ(rawMax, block.dark[level - 1]);
}

TEST_F(Stokes, RawMaximumIsTakenBeforeDarkCorrection)
{
    block.dark[0] = 1000;
    PolarCalculator calculator(kDeviceId);
    complete(calculator);
    std::vector<uint16_t> atEnd(kFftSize, 0);
    atEnd[kFftSize - 1] = 65535;
    std::vector<uint16_t> atStart(kFftSize, 500);
    atStart[0] = 65535;
    struct Case {
        const char *name;
        std::vector<uint16_t> samples;
        uint16_t rawMax;
    } cases[] = {
        {"all zero", std::vector<uint16_t>(kFftSize, 0), 0},
        {"full scale last", atEnd, 65535},
        {"full scale first", atStart, 65535},
        {"below the dark offset", std::vector<uint16_t>(kFftSize, 999), 999},
    };
    for (const Case &c : cases) {
        // Starts at 1 so that a reported maximum of 0 is told apart from an untouched value.
        uint16_t rawMax = 1;
        compute(calculator, 50.0f, 1, c.samples, &rawMax);
        EXPECT_EQ(rawMax, c.rawMax) << c.name;
    }
}

TEST_F(Stokes, OffsetOf90FlipsLinearComponents)
{
    PolarCalculator calculator(kDeviceId);
    complete(calculator);
    const std::vector<uint16_t> samples = frame(block.dark[1], {25000, 700, -2500, 6000, 3000});
    const StokesRecord plain = compute(calculator, 75.0f, 2, samples);
    calculator.setOffset(90.0);
    // An offset of 90 degrees moves ψ by π, which flips the signs of both s1 and s2 and leaves s0
    // and s3 alone.
    const StokesRecord turned = compute(calculator, 75.0f, 2, samples);
    ASSERT_GT(std::fabs(plain.s1), 0.05f);
    ASSERT_GT(std::fabs(plain.s2), 0.05f);
    EXPECT_NEAR(turned.s1, -plain.s1, 1e-6);
    EXPECT_NEAR(turned.s2, -plain.s2, 1e-6);
    EXPECT_EQ(turned.s0, plain.s0);
    EXPECT_EQ(turned.s3, plain.s3);
}

TEST_F(Stokes, LevelGainAgainstLevelTen)
{
    // Ratio i is 2^(i+1): the exponent of G(L) names the ratios it uses.
    for (int i = 0; i < 15; ++i)
        block.gainRatio[i] = std::ldexp(1.0f, i + 1);
    PolarCalculator calculator(kDeviceId);
    complete(calculator);
    // Levels below 10 multiply ratios L-1 through 8, and levels above 10 divide by ratios 9
    // through L-2. Level 3 gets 2^(3+…+9) = 2^42, level 11 gets 2^-10, and levels 1 and 2 stay at
    // 1. With every ratio 2, level 3 gets 2^7 = 128 and level 16 gets 2^-6 = 1/64.
    const int exponent[17] = {0,   0,   0,   42,  39,  35,  30,  24,  17,
                              9,   0,   -10, -21, -33, -46, -60, -75};
    for (int level = 1; level <= 16; ++level)
        EXPECT_EQ(calculator.levelGain(level), std::ldexp(1.0, exponent[level])) << "level " << level;

    for (float &g : block.gainRatio)
        g = 2.0f;
    PolarCalculator doubling(kDeviceId);
    sendAll(doubling, block);
    EXPECT_EQ(doubling.levelGain(3), 128.0);
    EXPECT_EQ(doubling.levelGain(16), 1.0 / 64);
}

TEST_F(Stokes, PowerScalesWithLevelGain)
{
    for (int r = 0; r < 16; ++r) {  // the same optics on every level
        block.dark[r] = 100;
        block.intercept[r] = 0.1;
        block.a[r] = block.b[r] = 0;
        block.c[r] = 1;
    }
    for (float &g : block.gainRatio)
        g = 2.0f;
    PolarCalculator calculator(kDeviceId);
    complete(calculator);
    const std::vector<uint16_t> samples = frame(100, {20000, 0, 1000, 1500, -700});
    // With identical optics on every level, only the gain differs. s0 scales by levelGain, and the
    // normalised s1 comes out bit for bit the same.
    const StokesRecord reference = compute(calculator, 50.0f, 10, samples);
    for (int level : {1, 3, 9, 11, 16}) {
        const StokesRecord record = compute(calculator, 50.0f, level, samples);
        EXPECT_FLOAT_EQ(record.s0, reference.s0 * float(calculator.levelGain(level))) << "level " << level;
        EXPECT_EQ(record.s1, reference.s1) << "level " << level;
    }
}

TEST_F(Stokes, LevelOutsideTheTablesGivesZeroRecord)
{
    PolarCalculator calculator(kDeviceId);
    complete(calculator);
    const std::vector<uint16_t> samples = frame(100, {20000, 0, 1000, 1500, -700});
    // A level outside 1 to 16 gives a zero record, but the raw maximum is still reported.
    for (int level : {0, 17, -3}) {
        uint16_t rawMax = 0;
        const StokesRecord record = compute(calculator, 50.0f, level, samples, &rawMax);
        EXPECT_EQ(record.s0, 0.0f) << "level " << level;
        EXPECT_EQ(record.s1, 0.0f) << "level " << level;
        EXPECT_EQ(rawMax, *std::max_element(samples.begin(), samples.end()));
    }
}

// Settings change on other threads while frames are computed.
TEST_F(Stokes, SettingsChangeDuringComputation)
{
    PolarCalculator calculator(kDeviceId);
    complete(calculator);
    const std::vector<uint16_t> samples = frame(block.dark[0], {20000, 0, 1000, 1500, -700});
    std::atomic<bool> done{false};
    // The setter cycles wavelengths 400 to 1999 and offsets 0 to 179 until the 200 frames are
    // done. With quarter-wave coefficients every wavelength is accepted.
    std::thread setter([&] {
        for (int i = 0; !done.load(); ++i) {
            calculator.setWavelength(400.0f + float(i % 1600));
            calculator.setOffset(double(i % 180));
        }
    });
    int finite = 0;
    for (int i = 0; i < 200; ++i) {
        const StokesRecord record = compute(calculator, 50.0f, 1, samples);
        finite += std::isfinite(record.s0) && std::isfinite(record.s1) && std::isfinite(record.s2)
                  && std::isfinite(record.s3);
    }
    done.store(true);
    setter.join();
    // All 200 records must have four finite components.
    EXPECT_EQ(finite, 200);
}
