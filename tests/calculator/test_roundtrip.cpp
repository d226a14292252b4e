// The simulated instrument's detector signal, analysed by the calculator and converted
// to the polarisation ellipse, gives back the light the instrument was shown.

#include "polarcalculator.h"
#include "samplegenerator.h"
#include "zentrovar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace zv;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMidScale = 32768.0;
constexpr double kNearFullScale = 64000.0;

// Reply command of each calibration part, in the order the library asks for them.
struct PartCommand {
    int part;
    int command;
};
constexpr PartCommand kPartCommands[] = {{1, 14}, {2, 52}, {4, 54},  {5, 56},
                                         {7, 58}, {8, 60}, {9, 68}, {10, 70}};

// A firmware that sends the whole block, so that every part's layout has to fit.
const std::string kVersion = "V1.1.2";

std::unique_ptr<PolarCalculator> calibrated(const sim::Calibration &calibration)
{
    auto calculator = std::make_unique<PolarCalculator>(7);
    for (const PartCommand &pc : kPartCommands) {
        std::vector<uint8_t> payload = calibration.partPayload(pc.command);
        if (pc.part == 1)
            payload.assign(kVersion.begin(), kVersion.end());
        calculator->storeCalibrationPart(pc.part, payload.data(), int(payload.size()));
    }
    return calculator;
}

struct Ellipse {
    double azimuthDeg;
    double ellipticityDeg;
    double dop;
};

sim::LightState lightOf(const Ellipse &e, double powerNw)
{
    const double a = e.azimuthDeg * kPi / 180;
    const double x = e.ellipticityDeg * kPi / 180;
    sim::LightState light;
    light.powerNw = powerNw;
    light.s1 = std::cos(2 * x) * std::cos(2 * a);
    light.s2 = std::cos(2 * x) * std::sin(2 * a);
    light.s3 = std::sin(2 * x);
    light.dop = e.dop;
    return light;
}

// The power whose detector signal averages to mid-scale at this level: the signal's
// mean is s0raw/2 · (1 - S1·(cos δ + 1)/2) counts above the dark offset. Some states
// peak at nearly three times their mean; those get the largest power that stays
// below full scale.
double midScalePower(const sim::Calibration &calibration, int level, float speed, float wavelength,
                     const sim::LightState &light)
{
    const double dark = calibration.dark[level - 1];
    const double cosDelta = std::cos(calibration.delta(wavelength));
    const double meanShare = 0.5 * (1 - light.dop * light.s1 * (cosDelta + 1) / 2);
    const double s0raw = (kMidScale - dark) / meanShare;
    const double power = s0raw * calibration.powerFactor * calibration.levelGain(level);

    sim::LightState probe = light;
    probe.powerNw = power;
    const sim::SignalHarmonics h = sim::signalHarmonics(calibration, wavelength, level, speed, probe);
    double peak = 0;
    for (int n = 0; n < sim::kSamplesPerRevolution; ++n) {
        const double t = 2 * kPi * n / sim::kSamplesPerRevolution;
        peak = std::max(peak, h.dc + h.a2 * std::cos(2 * t) + h.b2 * std::sin(2 * t)
                                  + h.a4 * std::cos(4 * t) + h.b4 * std::sin(4 * t));
    }
    const double limit = kNearFullScale - dark;
    return peak > limit ? power * limit / peak : power;
}

// Difference of two azimuths, which are the same modulo 180 degrees.
double azimuthError(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 180.0);
    return std::min(d, 180.0 - d);
}

// The largest errors over a sweep, and where they occurred.
struct Worst {
    double azimuthDeg = 0;
    double ellipticityDeg = 0;
    double dopPercent = 0;
    double powerRelative = 0;
    std::string where[4];

    void take(int slot, double error, const std::string &context)
    {
        double *values[4] = {&azimuthDeg, &ellipticityDeg, &dopPercent, &powerRelative};
        if (error > *values[slot] || std::isnan(error)) {
            *values[slot] = error;
            where[slot] = context;
        }
    }

    void print(const char *title, int frames) const
    {
        std::cout << title << ", " << frames << " frames, worst errors:\n"
                  << "  azimuth     " << azimuthDeg << " deg  (" << where[0] << ")\n"
                  << "  ellipticity " << ellipticityDeg << " deg  (" << where[1] << ")\n"
                  << "  DOP         " << dopPercent << " %  (" << where[2] << ")\n"
                  << "  s0          " << powerRelative * 100 << " % of the power  (" << where[3] << ")\n";
    }
};

// Light shown to the instrument: well and badly conditioned ellipses, full and partial
// polarisation. Near-circular or weakly polarised light has a small linear part, and its
// azimuth rests on that part alone.
const Ellipse kStates[] = {
    {0, 0, 1},     {90 - 1e-3, 0, 1}, {-45, 0, 1},   {30, 20, 1},     {-70, -35, 1},
    {12.5, 40, 1}, {-89, -10, 1},     {60, 5, 0.5},  {-20, -25, 0.8}, {75, 30, 0.2},
    {0, 44, 1},    {-5, -44, 0.9},
};
const float kSpeeds[] = {30.0f, 67.5f, 110.0f, 152.3f, 190.0f};
const float kWavelengths[] = {400.0f, 532.0f, 850.0f, 1310.0f, 1550.0f, 2000.0f};

double linearPart(const Ellipse &e) { return e.dop * std::cos(2 * e.ellipticityDeg * kPi / 180); }

// One frame's Stokes record for this light, by whichever path the test takes.
using Measure = std::function<StokesRecord(const PolarCalculator &, float lambda, int level, float v,
                                           const sim::LightState &)>;
// Limits for one state: azimuth, ellipticity, DOP (percent), relative power.
using Limits = std::array<double, 4>;

// Every state on every level, speed and wavelength, at mid-scale power.
void sweep(const Measure &measure, const std::function<Limits(const Ellipse &)> &limitsFor,
           const char *title)
{
    const sim::Calibration calibration = sim::Calibration::defaults();
    const auto calculator = calibrated(calibration);
    ASSERT_TRUE(calculator->isReady());

    Worst worst;
    int frames = 0;
    for (float lambda : kWavelengths) {
        ASSERT_TRUE(calculator->setWavelength(lambda));
        for (int level = 1; level <= 16; ++level) {
            for (float v : kSpeeds) {
                for (const Ellipse &state : kStates) {
                    sim::LightState light = lightOf(state, 0);
                    light.powerNw = midScalePower(calibration, level, v, lambda, light);
                    const StokesRecord record = measure(*calculator, lambda, level, v, light);
                    PolarResult result;
                    caculatePolarData(&record, &result);
                    ++frames;

                    const double errors[4] = {azimuthError(result.azimuth, state.azimuthDeg),
                                              std::fabs(result.ellipticity - state.ellipticityDeg),
                                              std::fabs(result.dop - 100 * state.dop),
                                              std::fabs(record.s0 - light.powerNw) / light.powerNw};
                    const Limits limits = limitsFor(state);
                    std::ostringstream context;
                    context << lambda << " nm, level " << level << ", " << v << "/s, azimuth "
                            << state.azimuthDeg << ", ellipticity " << state.ellipticityDeg << ", DOP "
                            << state.dop;
                    for (int i = 0; i < 4; ++i) {
                        worst.take(i, errors[i], context.str());
                        EXPECT_LE(errors[i], limits[i]) << "quantity " << i << " at " << context.str();
                    }
                    if (::testing::Test::HasFailure())
                        return;
                }
            }
        }
    }
    worst.print(title, frames);
}

}  // namespace

TEST(RoundTrip, CalibrationPayloadsFitTheCalculator)
{
    const sim::Calibration calibration = sim::Calibration::defaults();
    const auto calculator = calibrated(calibration);
    EXPECT_TRUE(calculator->isReady());
    EXPECT_EQ(calculator->partMask(), 255);
    EXPECT_STREQ(calculator->version(), kVersion.c_str());
    for (int level = 1; level <= 16; ++level)
        EXPECT_NEAR(calculator->levelGain(level) / calibration.levelGain(level), 1.0, 1e-6) << "level " << level;
    for (float lambda : {400.0f, 1550.0f, 2000.0f}) {
        ASSERT_TRUE(calculator->setWavelength(lambda));
        EXPECT_NEAR(calculator->delta(), calibration.delta(lambda), 1e-6) << lambda << " nm";
    }
}

// The generator's exact harmonics, without rounding to counts: the calculator must
// undo the instrument model to float precision.
TEST(RoundTrip, ExactHarmonicsGiveTheLightBack)
{
    const Measure exact = [](const PolarCalculator &calculator, float lambda, int level, float v,
                             const sim::LightState &light) {
        const sim::Calibration calibration = sim::Calibration::defaults();
        const sim::SignalHarmonics s = sim::signalHarmonics(calibration, lambda, level, v, light);
        StokesRecord record{};
        calculator.stokesFromHarmonics({s.dc, s.a2, s.b2, s.a4, s.b4}, v, level, &record);
        return record;
    };
    sweep(exact, [](const Ellipse &) { return Limits{1e-3, 1e-3, 1e-3, 1e-4}; }, "exact harmonics");
}

// Whole frames of 16-bit samples. Rounding to counts disturbs each harmonic by up to
// about 0.02 counts; that is all the error there is, and it grows where the signal
// carries little of the state: the azimuth of nearly circular or weakly polarised light,
// and S1..S3 at long wavelengths, where the retardance is small and the fourth harmonic
// weak.
TEST(RoundTrip, DetectorFramesGiveTheLightBack)
{
    const Measure frames = [](const PolarCalculator &calculator, float lambda, int level, float v,
                              const sim::LightState &light) {
        std::vector<uint16_t> samples(sim::kSamplesPerRevolution);
        sim::generateSamples(sim::Calibration::defaults(), lambda, level, v, light, samples.data());
        StokesRecord record{};
        const uint16_t rawMax = calculator.computeStokes(v, level, samples.data(), &record);
        EXPECT_LT(rawMax, 65535) << "clipped";
        return record;
    };
    const auto limits = [](const Ellipse &state) {
        const double azimuth = linearPart(state) >= 0.5 ? 1e-3 : 5e-3;
        return Limits{azimuth, 1e-3, 5e-3, 1e-4};
    };
    sweep(frames, limits, "16-bit frames");
}
