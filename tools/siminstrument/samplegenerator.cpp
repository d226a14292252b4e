#include "samplegenerator.h"

#include <cmath>
#include <cstring>

namespace sim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// cos and sin of 2 pi k / 4096, so the harmonics of sample n are exact table look-ups.
struct UnitCircle {
    std::array<double, kSamplesPerRevolution> cosine{};
    std::array<double, kSamplesPerRevolution> sine{};
    UnitCircle() {
        for (int k = 0; k < kSamplesPerRevolution; ++k) {
            const double angle = 2.0 * kPi * k / kSamplesPerRevolution;
            cosine[k] = std::cos(angle);
            sine[k] = std::sin(angle);
        }
    }
};

const UnitCircle &unitCircle() {
    static const UnitCircle table;
    return table;
}

int row(int level) {
    return level < 1 ? 0 : (level > 16 ? 15 : level - 1);
}

void putU16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

template <typename T>
void putRaw(std::vector<uint8_t> &out, T v) {
    // The wire is little-endian, like the host this runs on.
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

uint16_t toCounts(double x) {
    if (!(x > 0.0)) return 0;  // also NaN
    if (x >= 65535.0) return 65535;
    return static_cast<uint16_t>(std::lround(x));
}

}  // namespace

Calibration Calibration::defaults() {
    Calibration cal;
    static const std::array<uint16_t, 16> dark = {182, 190, 203, 211, 226, 234, 247, 259,
                                                  268, 281, 293, 306, 318, 331, 345, 362};
    cal.dark = dark;
    for (int i = 0; i < 16; ++i) {
        // More gain means a slower amplifier: a larger phase lag and a steeper roll-off.
        cal.slope[i] = 0.0009 + 0.00004 * i;
        cal.intercept[i] = 0.12 + 0.003 * i;
        cal.a[i] = -2.0e-6 - 1.0e-7 * i;
        cal.b[i] = -1.5e-4;
        cal.c[i] = 0.985 - 0.002 * i;
    }
    // Retardance 125 deg at 400 nm falling to 47 deg at 2000 nm: cos(delta) in -0.58..0.68.
    cal.retardance = {55.0, -0.00012, 150.0, -0.0018};
    cal.deltaFactor = 1.0;
    cal.gainRatio = {2.00f, 1.97f, 2.03f, 1.99f, 2.02f, 1.98f, 2.01f, 2.04f,
                     1.96f, 2.00f, 2.02f, 1.99f, 1.98f, 2.03f, 2.01f};
    // nW per count at level 10: 1 uW gives about 20000 counts there.
    cal.powerFactor = 0.05f;
    return cal;
}

std::vector<uint8_t> Calibration::partPayload(int command) const {
    std::vector<uint8_t> out;
    switch (command) {
    case 52:
        for (uint16_t d : dark) putU16(out, d);
        break;
    case 54:
        for (int i = 0; i < 16; ++i) {
            putRaw(out, slope[i]);
            putRaw(out, intercept[i]);
        }
        break;
    case 56:
        for (int i = 0; i < 16; ++i) {
            putRaw(out, a[i]);
            putRaw(out, b[i]);
            putRaw(out, c[i]);
        }
        break;
    case 58:
        for (double r : retardance) putRaw(out, r);
        break;
    case 60:
        putRaw(out, deltaFactor);
        break;
    case 68:
        for (float g : gainRatio) putRaw(out, g);
        break;
    case 70:
        putRaw(out, powerFactor);
        break;
    default:
        break;
    }
    return out;
}

double Calibration::levelGain(int level) const {
    // Level 10 is the reference; levels 1 and 2 are not calibrated and count as 1.
    double gain = 1.0;
    if (level >= 3 && level <= 9) {
        for (int i = level - 1; i <= 8; ++i) gain *= gainRatio[i];
    } else if (level >= 11 && level <= 16) {
        for (int i = 9; i <= level - 2; ++i) gain /= gainRatio[i];
    }
    return gain;
}

double Calibration::delta(double wavelengthNm) const {
    const double degrees = retardance[2] * std::exp(retardance[3] * wavelengthNm) +
                           retardance[0] * std::exp(retardance[1] * wavelengthNm);
    return degrees * 2.0 * kPi / 360.0 / deltaFactor;
}

SignalHarmonics signalHarmonics(const Calibration &cal, double wavelengthNm, int level,
                                double speed, const LightState &light) {
    const int r = row(level);
    const double delta = cal.delta(wavelengthNm);
    const double cosDelta = std::cos(delta);
    const double sinDelta = std::sin(delta);
    const double v = speed;
    const double phi = cal.slope[r] * v + cal.intercept[r];
    const double n4 = cal.a[r] * v * v + cal.b[r] * v + cal.c[r];
    const double n2 = 0.25 * cal.a[r] * v * v + 0.5 * cal.b[r] * v + cal.c[r];
    const double psi = 4.0 * phi;
    const double s1 = light.dop * light.s1;
    const double s2 = light.dop * light.s2;
    const double s3 = light.dop * light.s3;

    SignalHarmonics h;
    h.s0raw = light.powerNw / (static_cast<double>(cal.powerFactor) * cal.levelGain(level));
    const double k = h.s0raw * (cosDelta - 1.0) / 4.0;
    h.a4 = n4 * (std::cos(psi) * s1 * k + std::sin(psi) * s2 * k);
    h.b4 = n4 * (-std::sin(psi) * s1 * k + std::cos(psi) * s2 * k);
    h.b2 = s3 * h.s0raw * std::cos(2.0 * phi) * sinDelta * n2 / 2.0;
    h.dc = h.s0raw * (1.0 - s1 * (cosDelta + 1.0) / 2.0) / 2.0;
    // The second harmonic lags by the same angle phi as the fourth. The calculator reads
    // only b2 (and divides by cos 2 phi), but without this cosine part the signal of an
    // elliptical state dips below zero and clips, which corrupts the whole revolution.
    h.a2 = s3 * h.s0raw * std::sin(2.0 * phi) * sinDelta * n2 / 2.0;
    return h;
}

namespace {

double idealSample(const SignalHarmonics &h, double dark, int n) {
    const UnitCircle &t = unitCircle();
    const int i2 = (2 * n) % kSamplesPerRevolution;
    const int i4 = (4 * n) % kSamplesPerRevolution;
    return dark + h.dc + h.a2 * t.cosine[i2] + h.b2 * t.sine[i2] + h.a4 * t.cosine[i4] +
           h.b4 * t.sine[i4];
}

// A beam off the rotation axis walks over the detector once per revolution; its response
// varies across the surface, so the light is modulated at 1x, 3x and 5x the rotation. The
// modulation multiplies the signal: even harmonics stay as they are, the signal stays
// positive. Phases are fixed so the signal is reproducible.
double oddModulation(const std::array<double, 3> &depth, int n) {
    static const int orders[3] = {1, 3, 5};
    static const double phases[3] = {0.4, 1.3, 2.2};
    double m = 1.0;
    for (int j = 0; j < 3; ++j) {
        if (depth[j] == 0.0) continue;
        m += depth[j] * std::sin(2.0 * kPi * orders[j] * n / kSamplesPerRevolution + phases[j]);
    }
    return m;
}

}  // namespace

void generateSamples(const Calibration &cal, double wavelengthNm, int level, double speed,
                     const LightState &light, uint16_t *out) {
    const SignalHarmonics h = signalHarmonics(cal, wavelengthNm, level, speed, light);
    const double dark = cal.dark[row(level)];
    for (int n = 0; n < kSamplesPerRevolution; ++n) out[n] = toCounts(idealSample(h, dark, n));
}

void generateSamples(const Calibration &cal, double wavelengthNm, int level, double speed,
                     const LightState &light, const Imperfections &imp, std::mt19937_64 &rng,
                     uint16_t *out) {
    const SignalHarmonics h = signalHarmonics(cal, wavelengthNm, level, speed, light);
    const double dark = cal.dark[row(level)];
    const bool misaligned = imp.oddHarmonics != std::array<double, 3>{};
    std::normal_distribution<double> noise(0.0, imp.noiseCounts > 0.0 ? imp.noiseCounts : 1.0);
    for (int n = 0; n < kSamplesPerRevolution; ++n) {
        double x = idealSample(h, dark, n);
        if (misaligned) x = dark + (x - dark) * oddModulation(imp.oddHarmonics, n);
        if (imp.noiseCounts > 0.0) x += noise(rng);
        out[n] = toCounts(x);
    }
}

}  // namespace sim
