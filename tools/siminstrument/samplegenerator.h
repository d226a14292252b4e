#pragma once
// The simulated instrument's physics: its calibration block and the detector samples
// of one revolution for a given light state. Written from the instrument's side,
// independently of the library.

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace sim {

constexpr int kSamplesPerRevolution = 4096;

// The calibration block as the instrument's firmware holds it. Tables are indexed by
// gain level - 1.
struct Calibration {
    std::array<uint16_t, 16> dark{};      // dark offset in ADC counts
    std::array<double, 16> slope{};       // analyser angle phi = slope * v + intercept (rad)
    std::array<double, 16> intercept{};
    std::array<double, 16> a{};           // amplitude N4 = a v^2 + b v + c
    std::array<double, 16> b{};
    std::array<double, 16> c{};
    std::array<double, 4> retardance{};   // c0..c3: c2 e^(c3 lambda) + c0 e^(c1 lambda), degrees
    double deltaFactor = 1.0;
    std::array<float, 15> gainRatio{};    // gain between neighbouring levels
    float powerFactor = 1.0f;

    // Realistic values: cos(delta) stays away from +-1 for 400..2000 nm and
    // cos(2 phi) away from 0 for speeds 30..190.
    static Calibration defaults();

    // Payload of the reply to a calibration command (52, 54, 56, 58, 60, 68, 70),
    // little-endian; empty for any other command.
    std::vector<uint8_t> partPayload(int command) const;

    // Gain of level L relative to level 10.
    double levelGain(int level) const;
    // Retardance of the wave plate in radians (after the delta factor).
    double delta(double wavelengthNm) const;
};

// Light arriving at the instrument. s1, s2, s3 give the direction on the Poincare
// sphere (normalised); dop scales them.
struct LightState {
    double powerNw = 1000.0;
    double s1 = 1.0;
    double s2 = 0.0;
    double s3 = 0.0;
    double dop = 1.0;
};

// One revolution of detector samples, without noise, at gain level 1..16 and
// rotation speed v (revolutions per second, as the frame header reports it).
void generateSamples(const Calibration &calibration, double wavelengthNm, int level, double speed,
                     const LightState &light, uint16_t *out);

// The signal's parts in ADC counts above the dark offset: x_n = dark + dc + a2 cos(2 t)
// + b2 sin(2 t) + a4 cos(4 t) + b4 sin(4 t), t = 2 pi n / 4096.
struct SignalHarmonics {
    double s0raw = 0.0;  // power in counts at this level
    double dc = 0.0;
    double a2 = 0.0;
    double b2 = 0.0;
    double a4 = 0.0;
    double b4 = 0.0;
};
SignalHarmonics signalHarmonics(const Calibration &calibration, double wavelengthNm, int level,
                                double speed, const LightState &light);

// What a real detector adds to the ideal signal.
struct Imperfections {
    double noiseCounts = 0.0;             // standard deviation of Gaussian noise, ADC counts
    std::array<double, 3> oddHarmonics{}; // misaligned beam: depth of the modulation at
                                          // 1x, 3x, 5x the rotation (sum below 1)
};

// As above, plus noise and misalignment; rng is only drawn from when noiseCounts > 0.
void generateSamples(const Calibration &calibration, double wavelengthNm, int level, double speed,
                     const LightState &light, const Imperfections &imperfections,
                     std::mt19937_64 &rng, uint16_t *out);

}  // namespace sim
