#pragma once
// One instrument's calibration block and the Stokes calculation of a detector frame.
// Calibration parts arrive on the processing thread; wavelength and offset are set
// from export threads while frames are being computed.

#include "realfft.h"
#include "zentrovar.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zv {

// Wavelengths taken, in nm: from 0 up to far beyond the optics of any polarimeter. Far
// outside, the retardance formula gives none at all, or none that is a number.
constexpr float kMinWavelengthNm = 0.0f;
constexpr float kMaxWavelengthNm = 20000.0f;
// Azimuth offsets taken, in degrees: a turn either way (the azimuth repeats every half
// turn). Within this the rotation by the offset stays exact in double, far below a
// float's resolution; a far larger offset makes it meaningless or not a number.
constexpr double kMaxOffsetDeg = 360.0;

class PolarCalculator
{
public:
    explicit PolarCalculator(int deviceId);

    // Stores calibration part 1, 2, 4, 5, 7, 8, 9 or 10 (a payload of the wrong
    // size is ignored) and declares the calculator ready once the block is complete.
    // A version text of 32 bytes or more is cut to its first 31.
    void storeCalibrationPart(int part, const void *payload, int length);
    bool isReady() const { return ready_.load(std::memory_order_acquire); }
    uint16_t partMask() const;
    // Whether calibration part 1, 2, 4, 5, 7, 8, 9 or 10 has arrived.
    bool hasPart(int part) const;

    // Derives the retardance for this wavelength; false (and a "WaveLen" warning)
    // while the parts it needs have not all arrived, for a wavelength outside the
    // bounds above, and when the retardance for it is not a finite number or none at
    // all (a record would divide by zero). A refused wavelength changes nothing.
    bool setWavelength(float nanometres);
    // False, and nothing stored, for an offset outside the bounds above.
    bool setOffset(double degrees);

    // One detector frame at real speed v and gain level 1..16: fills s0..s3 of out
    // (not its time) and returns the largest raw sample. Needs a ready calculator.
    // A level outside 1..16 gives a zero record.
    uint16_t computeStokes(float v, int level, const uint16_t *samples, StokesRecord *out) const;
    // The calibrated Stokes vector from the harmonics of a dark-corrected frame.
    void stokesFromHarmonics(const Harmonics &h, float v, int level, StokesRecord *out) const;

    // Gain of level L relative to level 10, from the gain ratios (formed in float).
    double levelGain(int level) const { return gainOfLevel(level); }

    float wavelength() const { return wavelength_.load(); }
    float usedRetardance() const { return usedRetardance_.load(); }
    double delta() const { return delta_.load(); }
    double cosDelta() const { return cosDelta_.load(); }
    double sinDelta() const { return sinDelta_.load(); }
    double offsetDeg() const { return offsetDeg_.load(); }
    // Processing thread only: part 1 rewrites it.
    const char *version() const { return version_; }

private:
    struct AzimuthRow {
        double slope;
        double intercept;
    };
    struct AmplitudeRow {
        double a;
        double b;
        double c;
    };

    void *fixedPartField(int part);
    void storeVersion(const void *payload, int length);
    bool setWavelengthLocked(float nanometres);
    void warnWavelengthRefused() const;
    void updateReadiness();
    float gainOfLevel(int level) const;

    const int deviceId_;
    // Guards the calibration fields against setWavelength on an export thread.
    mutable std::mutex calibrationLock_;
    char version_[32] = {};
    uint16_t dark_[16] = {};
    AzimuthRow azimuthTable_[16] = {};
    AmplitudeRow amplitudeTable_[16] = {};
    double deltaFactor_ = 1.0;
    double retardanceCoefficients_[4] = {};
    float gainRatio_[15];
    float powerFactor_ = 1.0f;
    uint16_t partMask_ = 0;
    std::atomic<bool> ready_{false};
    std::atomic<float> wavelength_{532.0f};
    std::atomic<double> offsetDeg_{0.0};
    std::atomic<float> usedRetardance_{0.0f};
    std::atomic<double> delta_;
    std::atomic<double> cosDelta_;
    std::atomic<double> sinDelta_;
};

// Share of the odd harmonics 1..11 in the first twelve harmonics of a raw frame;
// 0 for a frame without any of them.
float alignmentRatio(const uint16_t *samples);

}  // namespace zv
