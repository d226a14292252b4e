// The sample generator checked from the outside: a direct DFT of its samples must show
// the harmonics of the equations, and the calculator's inverse must give the light back.
#include "samplegenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// A DFT bin index k counts cycles per revolution, because one frame is exactly kN samples.
constexpr int kN = sim::kSamplesPerRevolution;

// dc is the mean; a[k] and b[k] are the cosine and sine amplitudes of harmonic k. Index 0 is never
// filled.
struct Dft {
    double dc = 0.0;
    std::vector<double> a, b;  // a[k], b[k] for k = 0..12
};

// Direct transform, O(N K): slow but obviously right.
Dft directDft(const std::vector<double> &x) {
    Dft d;
    d.a.assign(13, 0.0);
    d.b.assign(13, 0.0);
    for (int n = 0; n < kN; ++n) d.dc += x[n];
    // dc is the plain mean, while a and b are doubled below, so a pure cosine of amplitude A gives
    // a[k] = A.
    d.dc /= kN;
    for (int k = 1; k <= 12; ++k) {
        // Sums over all kN samples are kept in long double.
        long double re = 0, im = 0;
        for (int n = 0; n < kN; ++n) {
            const long double angle = 2.0L * kPi * k * n / kN;
            re += x[n] * std::cos(angle);
            im += x[n] * std::sin(angle);
        }
        d.a[k] = static_cast<double>(2.0L * re / kN);
        d.b[k] = static_cast<double>(2.0L * im / kN);
    }
    return d;
}

std::vector<double> darkCorrected(const std::vector<uint16_t> &raw, int dark) {
    std::vector<double> x(raw.size());
    // The subtraction is done in int, so a sample below the dark offset gives a negative value
    // instead of wrapping as an unsigned value would.
    for (size_t i = 0; i < raw.size(); ++i) x[i] = static_cast<int>(raw[i]) - dark;
    return x;
}

// Runs the overload without imperfections and returns one revolution of raw counts.
std::vector<uint16_t> generate(const sim::Calibration &cal, double lambda, int level, double v,
                               const sim::LightState &light) {
    std::vector<uint16_t> samples(kN);
    sim::generateSamples(cal, lambda, level, v, light, samples.data());
    return samples;
}

struct Recovered {
    double s0, s1, s2, s3;
};

// The calculator's inverse, written here from the instrument's calibration.
Recovered invert(const sim::Calibration &cal, double lambda, int level, double v, const Dft &d) {
    // Levels run from 1 to 16 and map to calibration row r = level - 1.
    const int r = level - 1;
    const double delta = cal.delta(lambda);
    const double cd = std::cos(delta), sd = std::sin(delta);
    // n4 scales the fourth harmonic and is quadratic in speed v.
    const double n4 = cal.a[r] * v * v + cal.b[r] * v + cal.c[r];
    // n2 is the same quadratic taken at half speed: a (v/2)^2 + b (v/2) + c = 0.25 a v^2 + 0.5 b v
    // + c.
    const double n2 = 0.25 * cal.a[r] * v * v + 0.5 * cal.b[r] * v + cal.c[r];
    // The phase is linear in speed; the fourth harmonic turns by 4 phi and the second by 2 phi.
    const double phi = cal.slope[r] * v + cal.intercept[r];
    const double a4 = d.a[4] / n4, b4 = d.b[4] / n4;
    // Turning the fourth harmonic back by 4 phi leaves s1 s0raw (cd - 1)/4, and scaling that by 2
    // (cd + 1)/(cd - 1) gives s1 s0raw (cd + 1)/2. Adding 2 dc = s0raw - s1 s0raw (cd + 1)/2
    // cancels the s1 term and leaves s0raw.
    const double s0raw =
        (std::cos(4 * phi) * a4 - std::sin(4 * phi) * b4) * 2 * (cd + 1) / (cd - 1) + 2 * d.dc;
    const double psi = 4 * phi;
    Recovered out;
    // The turned-back fourth harmonic is s1 and s2 times s0raw (cd - 1)/4, so multiplying by 4/(cd
    // - 1) and dividing by s0raw leaves the normalised components; cd close to 1 would make this
    // division blow up.
    out.s1 = (std::cos(psi) * a4 - std::sin(psi) * b4) * 4 / (cd - 1) / s0raw;
    out.s2 = (std::sin(psi) * a4 + std::cos(psi) * b4) * 4 / (cd - 1) / s0raw;
    // Since b2 = s3 s0raw cos(2 phi) sd n2 / 2, dividing by the factors after 2 b2 recovers s3; a
    // small cos(2 phi) or sin(delta) would amplify errors.
    out.s3 = d.b[2] * 2 / (std::cos(2 * phi) * sd) / n2 / s0raw;
    // Undoes the generator's s0raw = power / (powerFactor * levelGain) to return nanowatts.
    out.s0 = cal.powerFactor * cal.levelGain(level) * s0raw;
    return out;
}

// Azimuth is half the longitude on the Poincare sphere and ellipticity half the latitude, both in
// degrees.
double azimuthDeg(double s1, double s2) { return 0.5 * std::atan2(s2, s1) * 180 / kPi; }
double ellipticityDeg(double s1, double s2, double s3) {
    return 0.5 * std::atan2(s3, std::hypot(s1, s2)) * 180 / kPi;
}

sim::LightState unitLight(double power, double azDeg, double ellDeg, double dop = 1.0) {
    // Angles on the sphere are twice the ellipse angles, so azimuth 45 deg lands on the S2 axis.
    const double az = 2 * azDeg * kPi / 180, el = 2 * ellDeg * kPi / 180;
    return {power, std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el), dop};
}

// Checks the divisors that invert relies on, at every wavelength, level and speed in the grids: cd
// - 1 and cd + 1 kept away from zero, cos(2 phi) above 0.5 and n4 above 0.5.
TEST(SampleGenerator, DefaultCalibrationKeepsTheCalculatorWellConditioned) {
    const auto cal = sim::Calibration::defaults();
    for (double lambda = 400; lambda <= 2000; lambda += 50) {
        EXPECT_LT(std::abs(std::cos(cal.delta(lambda))), 0.8) << lambda;
    }
    for (int level = 1; level <= 16; ++level) {
        for (double v = 30; v <= 190; v += 10) {
            const int r = level - 1;
            EXPECT_GT(std::cos(2 * (cal.slope[r] * v + cal.intercept[r])), 0.5) << level << " " << v;
            EXPECT_GT(cal.a[r] * v * v + cal.b[r] * v + cal.c[r], 0.5);
        }
        EXPECT_GE(cal.dark[level - 1], 100);
        EXPECT_LE(cal.dark[level - 1], 1000);
    }
    // Some power puts the signal at mid scale at every level.
    for (int level = 3; level <= 16; ++level) {
        // This power makes s0raw = 30000; with s1 = s2 = s3 = 0 every harmonic vanishes and dc =
        // s0raw / 2 = 15000, so each sample sits 15000 counts above dark.
        const double power = 30000.0 * cal.powerFactor * cal.levelGain(level);
        const auto s = generate(cal, 532, level, 50, {power, 0, 0, 0, 1});
        EXPECT_NEAR(s[0], 15000 + cal.dark[level - 1], 2) << level;
    }
}

TEST(SampleGenerator, LevelGainFollowsTheGainRatios) {
    sim::Calibration cal = sim::Calibration::defaults();
    // With every ratio set to 2, level 10 has gain 1 and each step down doubles it: level 3 is 2^7
    // = 128 and level 16 is 2^-6 = 1/64, while levels 1 and 2 give 1.
    cal.gainRatio.fill(2.0f);
    EXPECT_DOUBLE_EQ(cal.levelGain(3), 128.0);
    EXPECT_DOUBLE_EQ(cal.levelGain(9), 2.0);
    EXPECT_DOUBLE_EQ(cal.levelGain(10), 1.0);
    EXPECT_DOUBLE_EQ(cal.levelGain(11), 0.5);
    EXPECT_DOUBLE_EQ(cal.levelGain(16), 1.0 / 64);
    EXPECT_DOUBLE_EQ(cal.levelGain(1), 1.0);
    EXPECT_DOUBLE_EQ(cal.levelGain(2), 1.0);
    cal.gainRatio[0] = 5.0f;  // g0 and g1 take no part
    cal.gainRatio[1] = 5.0f;
    EXPECT_DOUBLE_EQ(cal.levelGain(3), 128.0);
}

TEST(SampleGenerator, RetardanceFollowsTheCoefficients) {
    sim::Calibration cal;
    // 90 degrees divided by deltaFactor 1 is pi/2 at any wavelength, since both exponents are
    // zero; with deltaFactor 2, 90 degrees gives pi/4.
    cal.retardance = {90, 0, 0, 0};
    cal.deltaFactor = 1.0;
    EXPECT_DOUBLE_EQ(cal.delta(1550), kPi / 2);
    cal.deltaFactor = 2.0;
    EXPECT_DOUBLE_EQ(cal.delta(400), kPi / 4);
    // At 1000 nm the expected value is 10 e^(0.001 x 1000) + 20 e^(-0.002 x 1000) degrees, halved
    // by deltaFactor 2.
    cal.retardance = {10, 0.001, 20, -0.002};
    EXPECT_NEAR(cal.delta(1000), (20 * std::exp(-2.0) + 10 * std::exp(1.0)) * kPi / 180 / 2, 1e-15);
}

TEST(SampleGenerator, HarmonicsOfAFrameMatchTheEquations) {
    const auto cal = sim::Calibration::defaults();
    struct Case {
        double lambda, v;
        int level;
        sim::LightState light;
    };
    // The cases cover short and long wavelengths, low and high speeds, levels from 5 to 16 and one
    // partly polarised light (dop 0.9).
    const Case cases[] = {
        {532, 50, 10, {1000, 1, 0, 0, 1}},
        {1550, 120.5, 12, {80, 0, 1, 0, 1}},
        {800, 33.3, 5, {20000, 0.48, -0.6, 0.64, 0.9}},
        {2000, 190, 16, {40, -0.6, 0.0, -0.8, 1}},
    };
    for (const Case &c : cases) {
        const int r = c.level - 1;
        const auto x = darkCorrected(generate(cal, c.lambda, c.level, c.v, c.light), cal.dark[r]);
        const Dft d = directDft(x);
        // The equations, term by term.
        const double cd = std::cos(cal.delta(c.lambda)), sd = std::sin(cal.delta(c.lambda));
        const double phi = cal.slope[r] * c.v + cal.intercept[r];
        const double n4 = cal.a[r] * c.v * c.v + cal.b[r] * c.v + cal.c[r];
        const double n2 = cal.a[r] * c.v * c.v / 4 + cal.b[r] * c.v / 2 + cal.c[r];
        // Raw counts before gain, the quantity that invert multiplies back by powerFactor and
        // levelGain.
        const double s0raw = c.light.powerNw / (cal.powerFactor * cal.levelGain(c.level));
        const double k = s0raw * (cd - 1) / 4, psi = 4 * phi;
        // Only the polarised fraction dop carries s1..s3 into the harmonics.
        const double s1 = c.light.dop * c.light.s1, s2 = c.light.dop * c.light.s2,
                     s3 = c.light.dop * c.light.s3;
        const double tol = 0.05;  // rounding to counts: about 0.006 counts per harmonic
        EXPECT_NEAR(d.dc, s0raw * (1 - s1 * (cd + 1) / 2) / 2, tol);
        // The second harmonic lags by 2 phi like the fourth by 4 phi; the calculator reads b2.
        EXPECT_NEAR(d.a[2], s3 * s0raw * std::sin(2 * phi) * sd * n2 / 2, tol);
        EXPECT_NEAR(d.b[2], s3 * s0raw * std::cos(2 * phi) * sd * n2 / 2, tol);
        EXPECT_NEAR(d.a[4], n4 * (std::cos(psi) * s1 * k + std::sin(psi) * s2 * k), tol);
        EXPECT_NEAR(d.b[4], n4 * (-std::sin(psi) * s1 * k + std::cos(psi) * s2 * k), tol);
        // Without imperfections no other harmonic may appear, including the odd ones that
        // misalignment adds in a later test.
        for (int h : {1, 3, 5, 6, 7, 8, 12}) {
            EXPECT_NEAR(d.a[h], 0.0, tol) << h;
            EXPECT_NEAR(d.b[h], 0.0, tol) << h;
        }
    }
}

TEST(SampleGenerator, CalculatorRecoversTheLightToAThousandthOfADegree) {
    const auto cal = sim::Calibration::defaults();
    // Near the poles the azimuth itself is ill-defined, so ellipticities stop at 40 deg.
    for (double az : {-80.0, -30.0, 0.0, 22.5, 45.0, 89.0}) {
        for (double ell : {-40.0, -10.0, 0.0, 5.0, 40.0}) {
            for (double v : {30.0, 50.0, 190.0}) {
                const sim::LightState light = unitLight(1500, az, ell);
                const int level = 10;
                const auto x = darkCorrected(generate(cal, 1310, level, v, light), cal.dark[level - 1]);
                const Recovered got = invert(cal, 1310, level, v, directDft(x));
                EXPECT_NEAR(got.s0, 1500, 0.5);
                const double azGot = azimuthDeg(got.s1, got.s2);
                // Azimuth repeats every 180 degrees, so the error is folded into [-90, 90]; 89 and
                // -91 count as equal.
                double dAz = std::remainder(azGot - az, 180.0);
                EXPECT_NEAR(dAz, 0.0, 1e-3) << az << " " << ell << " " << v;
                EXPECT_NEAR(ellipticityDeg(got.s1, got.s2, got.s3), ell, 1e-3);
            }
        }
    }
}

// Fully polarised light at the highest gain and low power must keep every sample above the dark
// offset for each wavelength, speed and state in the grid.
TEST(SampleGenerator, PolarisedLightNeverDipsBelowTheDarkOffset) {
    sim::Calibration cal = sim::Calibration::defaults();
    for (double lambda : {400.0, 1000.0, 2000.0}) {
        for (double v : {30.0, 190.0}) {
            for (double az = -90; az < 90; az += 15) {
                for (double ell = -45; ell <= 45; ell += 15) {
                    const auto s = generate(cal, lambda, 16, v, unitLight(20, az, ell));
                    EXPECT_GT(*std::min_element(s.begin(), s.end()), cal.dark[15])
                        << lambda << " " << v << " " << az << " " << ell;
                }
            }
        }
    }
}

TEST(SampleGenerator, SamplesClipLikeAnAdc) {
    const auto cal = sim::Calibration::defaults();
    // Far too much light at the highest gain saturates; none reads the dark offset.
    const auto bright = generate(cal, 532, 16, 50, {1e6, 1, 0, 0, 1});
    // With zero power and no noise every sample must read exactly the dark offset of level 16.
    const auto dark = generate(cal, 532, 16, 50, {0, 1, 0, 0, 1});
    int saturated = 0;
    for (int n = 0; n < kN; ++n) {
        saturated += bright[n] == 65535;
        EXPECT_EQ(dark[n], cal.dark[15]);
    }
    EXPECT_GT(saturated, kN / 2);
    // Noise around a zero offset clips at 0 instead of wrapping round.
    sim::Calibration zeroDark = cal;
    zeroDark.dark.fill(0);
    // A fixed seed makes the noisy samples repeat on each run.
    std::mt19937_64 rng(1);
    sim::Imperfections imp;
    imp.noiseCounts = 50;
    std::vector<uint16_t> low(kN);
    sim::generateSamples(zeroDark, 532, 10, 50, {0, 1, 0, 0, 1}, imp, rng, low.data());
    // With a zero offset, noise draws below zero must clip to 0, so more than a third of samples
    // read 0, and a maximum under 400 shows that none wrapped round to values near 65535.
    const long zeros = std::count(low.begin(), low.end(), 0);
    EXPECT_GT(zeros, kN / 3);
    EXPECT_LT(*std::max_element(low.begin(), low.end()), 400);
}

TEST(SampleGenerator, MisalignmentAddsOnlyOddHarmonicsAndNoiseAveragesOut) {
    const auto cal = sim::Calibration::defaults();
    std::mt19937_64 rng(7);
    sim::Imperfections imp;
    // Modulation depths for the first, third and fifth harmonics, relative to the mean signal.
    imp.oddHarmonics = {0.05, 0.02, 0.01};
    std::vector<uint16_t> raw(kN);
    // Unpolarised light: the modulation shows alone, at its depth times the mean signal.
    const sim::LightState unpolarised{1000, 1, 0, 0, 0};
    sim::generateSamples(cal, 532, 10, 50, unpolarised, imp, rng, raw.data());
    const Dft flat = directDft(darkCorrected(raw, cal.dark[9]));
    // Indexed by harmonic: 0.05 at k = 1, 0.02 at k = 3, 0.01 at k = 5 and zero at the even
    // harmonics.
    const double expected[] = {0, 0.05, 0, 0.02, 0, 0.01};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(std::hypot(flat.a[k], flat.b[k]), expected[k] * flat.dc, 0.05) << k;
    }
    // Polarised light: the even harmonics that carry the state do not change.
    const sim::LightState light{1000, 0.3, 0.5, -0.8124, 1};
    sim::generateSamples(cal, 532, 10, 50, light, imp, rng, raw.data());
    const Dft bent = directDft(darkCorrected(raw, cal.dark[9]));
    const Dft clean = directDft(darkCorrected(generate(cal, 532, 10, 50, light), cal.dark[9]));
    EXPECT_NEAR(bent.dc, clean.dc, 0.05);
    for (int k : {2, 4}) {
        EXPECT_NEAR(bent.a[k], clean.a[k], 0.05);
        EXPECT_NEAR(bent.b[k], clean.b[k], 0.05);
    }
    // With polarised light the first harmonic must be plainly present, more than 100 counts.
    EXPECT_GT(std::hypot(bent.a[1], bent.b[1]), 100);
    EXPECT_GT(*std::min_element(raw.begin(), raw.end()), cal.dark[9]);

    // Clears the odd harmonics so that only noise is tested below.
    imp = {};
    imp.noiseCounts = 20;
    sim::generateSamples(cal, 532, 10, 50, light, imp, rng, raw.data());
    const auto ideal = generate(cal, 532, 10, 50, light);
    double sum = 0, sumSq = 0;
    for (int n = 0; n < kN; ++n) {
        const double e = static_cast<double>(raw[n]) - ideal[n];
        sum += e;
        sumSq += e * e;
    }
    // The noise must average to zero and have an rms near noiseCounts, 20.
    EXPECT_NEAR(sum / kN, 0.0, 1.5);
    EXPECT_NEAR(std::sqrt(sumSq / kN), 20.0, 1.5);
}

TEST(SampleGenerator, CalibrationPartsHaveTheirSizesAndLayout) {
    const auto cal = sim::Calibration::defaults();
    // Payload size expected for each calibration command; commands 14 and 72 are not calibration
    // parts and give empty payloads.
    const std::pair<int, size_t> sizes[] = {{52, 32}, {54, 256}, {56, 384}, {58, 32},
                                            {60, 8},  {68, 60},  {70, 4},   {14, 0}, {72, 0}};
    for (auto [command, size] : sizes) EXPECT_EQ(cal.partPayload(command).size(), size) << command;

    const auto dark = cal.partPayload(52);
    // Dark offsets are little-endian 16-bit values, so entry 1 occupies bytes 2 and 3.
    EXPECT_EQ(dark[2] | dark[3] << 8, cal.dark[1]);
    auto f64At = [](const std::vector<uint8_t> &p, size_t offset) {
        double v;
        std::memcpy(&v, p.data() + offset, 8);
        return v;
    };
    // Slope and intercept are stored as a pair of doubles per level, 16 bytes each; level row 3
    // starts at byte 48.
    const auto az = cal.partPayload(54);
    EXPECT_EQ(f64At(az, 16 * 3), cal.slope[3]);
    EXPECT_EQ(f64At(az, 16 * 3 + 8), cal.intercept[3]);
    const auto amp = cal.partPayload(56);
    // a, b and c are stored as three doubles per row, 24 bytes each, with c at offset 16 in its
    // row.
    EXPECT_EQ(f64At(amp, 24 * 15 + 16), cal.c[15]);
    EXPECT_EQ(f64At(cal.partPayload(58), 24), cal.retardance[3]);
    EXPECT_EQ(f64At(cal.partPayload(60), 0), cal.deltaFactor);
    float g;
    // Gain ratios are 4-byte floats, 15 of them in 60 bytes; entry 14 starts at byte 56.
    std::memcpy(&g, cal.partPayload(68).data() + 4 * 14, 4);
    EXPECT_EQ(g, cal.gainRatio[14]);
    std::memcpy(&g, cal.partPayload(70).data(), 4);
    EXPECT_EQ(g, cal.powerFactor);
}

}  // namespace
