#include "polarcalculator.h"

#include "librarylog.h"
#include "realfft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLevels = 16;

// The payloads are little-endian and copied as they come.
#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "calibration payloads are little-endian");
#endif

struct PartLayout {
    int part;
    int size;  // payload bytes; 0: any size
    uint16_t maskBit;
};

constexpr PartLayout kPartLayouts[] = {
    {1, 0, 1},    {2, 32, 2},   {4, 256, 4},  {5, 384, 8},
    {7, 32, 16},  {8, 8, 32},   {9, 60, 64},  {10, 4, 128},
};

const PartLayout *layoutOf(int part)
{
    for (const PartLayout &layout : kPartLayouts) {
        if (layout.part == part)
            return &layout;
    }
    return nullptr;
}

// Calibration parts 1, 2, 4, 5 and 7 give the retardance; an older firmware's block
// ends with part 8, a newer one's with part 10.
constexpr uint16_t kWavelengthMaskLimit = 30;
constexpr uint16_t kOldFirmwareBlock = 63;
constexpr uint16_t kFullBlock = 255;
constexpr const char *kFirstFullBlockVersion = "V1.0.4";

// The largest raw sample, and the samples less the dark offset.
uint16_t darkCorrect(const uint16_t *samples, int dark, double *x)
{
    uint16_t rawMax = 0;
    for (int n = 0; n < kFftSize; ++n) {
        rawMax = std::max(rawMax, samples[n]);
        x[n] = int(samples[n]) - dark;
    }
    return rawMax;
}

bool levelInTables(int level) { return level >= 1 && level <= kLevels; }

}  // namespace

PolarCalculator::PolarCalculator(int deviceId)
    : deviceId_(deviceId), delta_(kPi / 4), cosDelta_(std::cos(kPi / 4)), sinDelta_(std::sin(kPi / 4))
{
    std::fill(std::begin(gainRatio_), std::end(gainRatio_), 1.0f);
    static_assert(sizeof(dark_) == 32 && sizeof(azimuthTable_) == 256 && sizeof(amplitudeTable_) == 384
                      && sizeof(retardanceCoefficients_) == 32 && sizeof(deltaFactor_) == 8
                      && sizeof(gainRatio_) == 60 && sizeof(powerFactor_) == 4,
                  "fields must match the calibration payloads");
}

void *PolarCalculator::fixedPartField(int part)
{
    switch (part) {
    case 2: return dark_;
    case 4: return azimuthTable_;
    case 5: return amplitudeTable_;
    case 7: return retardanceCoefficients_;
    case 8: return &deltaFactor_;
    case 9: return gainRatio_;
    case 10: return &powerFactor_;
    default: return nullptr;
    }
}

// The field keeps room for its terminating zero; a longer text is cut.
void PolarCalculator::storeVersion(const void *payload, int length)
{
    const size_t kept = std::min<size_t>(size_t(length), sizeof(version_) - 1);
    std::memset(version_, 0, sizeof(version_));
    if (kept > 0)
        std::memcpy(version_, payload, kept);
}

void PolarCalculator::storeCalibrationPart(int part, const void *payload, int length)
{
    const PartLayout *layout = layoutOf(part);
    if (!layout || length < 0 || (length > 0 && !payload))
        return;
    bool wavelengthRefused = false;
    {
        std::lock_guard<std::mutex> guard(calibrationLock_);
        bool stored = false;
        if (layout->size == 0) {
            storeVersion(payload, length);
            stored = true;
        } else if (length == layout->size) {
            std::memcpy(fixedPartField(part), payload, size_t(length));
            stored = true;
        }
        // Once the block is complete the mask stays as it was.
        if (stored && !isReady())
            partMask_ |= layout->maskBit;
        // New coefficients take effect for the wavelength already chosen; so does a
        // delta factor, which may come after a wavelength was accepted (when its first
        // reply was lost and it was asked for again).
        if (part == 7)
            wavelengthRefused = !setWavelengthLocked(wavelength_.load());
        else if (part == 8 && stored && partMask_ > kWavelengthMaskLimit)
            setWavelengthLocked(wavelength_.load());
        updateReadiness();
    }
    if (wavelengthRefused)
        warnWavelengthRefused();
}

uint16_t PolarCalculator::partMask() const
{
    std::lock_guard<std::mutex> guard(calibrationLock_);
    return partMask_;
}

bool PolarCalculator::hasPart(int part) const
{
    const PartLayout *layout = layoutOf(part);
    return layout && (partMask() & layout->maskBit) != 0;
}

void PolarCalculator::updateReadiness()
{
    if (isReady())
        return;
    const bool oldFirmwareComplete = partMask_ == kOldFirmwareBlock
                                     && std::strcmp(version_, kFirstFullBlockVersion) < 0;
    if (oldFirmwareComplete || partMask_ == kFullBlock)
        ready_.store(true, std::memory_order_release);
}

bool PolarCalculator::setWavelength(float nanometres)
{
    bool accepted;
    {
        std::lock_guard<std::mutex> guard(calibrationLock_);
        accepted = setWavelengthLocked(nanometres);
    }
    if (!accepted)
        warnWavelengthRefused();
    return accepted;
}

bool PolarCalculator::setWavelengthLocked(float nanometres)
{
    if (partMask_ <= kWavelengthMaskLimit)
        return false;
    if (!(nanometres >= kMinWavelengthNm && nanometres <= kMaxWavelengthNm))
        return false;
    const double *c = retardanceCoefficients_;
    const double lambda = nanometres;
    const float retardance = float(c[2] * std::exp(c[3] * lambda) + c[0] * std::exp(c[1] * lambda));
    const double d = double(retardance) * 2.0 * kPi / 360.0 / deltaFactor_;
    // A retardance that is not a finite number, or none (cos delta = 1), would make
    // every later record infinite or not a number: refused, the old one kept.
    if (!std::isfinite(d) || std::cos(d) == 1.0)
        return false;
    usedRetardance_.store(retardance);
    wavelength_.store(nanometres);
    delta_.store(d);
    cosDelta_.store(std::cos(d));
    sinDelta_.store(std::sin(d));
    return true;
}

bool PolarCalculator::setOffset(double degrees)
{
    if (!(std::fabs(degrees) <= kMaxOffsetDeg))
        return false;
    offsetDeg_.store(degrees);
    return true;
}

void PolarCalculator::warnWavelengthRefused() const
{
    logWarn("设置波长失败, 未完成初始化或长度为0", deviceId_, "WaveLen");
}

// Level 10 is the reference; g0 and g1 are sent by the instrument but not used.
float PolarCalculator::gainOfLevel(int level) const
{
    float gain = 1.0f;
    if (level >= 3 && level <= 9) {
        for (int i = level - 1; i <= 8; ++i)
            gain *= gainRatio_[i];
    } else if (level >= 11 && level <= kLevels) {
        float below = 1.0f;
        for (int i = 9; i <= level - 2; ++i)
            below *= gainRatio_[i];
        gain = 1.0f / below;
    }
    return gain;
}

uint16_t PolarCalculator::computeStokes(float v, int level, const uint16_t *samples,
                                        StokesRecord *out) const
{
    double x[kFftSize];
    const uint16_t rawMax = darkCorrect(samples, dark_[levelInTables(level) ? level - 1 : 0], x);
    stokesFromHarmonics(stokesHarmonics(x), v, level, out);
    return rawMax;
}

void PolarCalculator::stokesFromHarmonics(const Harmonics &h, float v, int level, StokesRecord *out) const
{
    out->s0 = out->s1 = out->s2 = out->s3 = 0.0f;
    if (!levelInTables(level))
        return;
    const int r = level - 1;
    const double speed = v;
    const AmplitudeRow &amp = amplitudeTable_[r];
    const AzimuthRow &az = azimuthTable_[r];
    const double n4 = amp.a * speed * speed + amp.b * speed + amp.c;
    const double a4 = h.a4 / n4;
    const double b4 = h.b4 / n4;
    const double phi = az.slope * speed + az.intercept;
    const double cosDelta = cosDelta_.load(std::memory_order_relaxed);
    const double sinDelta = sinDelta_.load(std::memory_order_relaxed);
    const double offset = offsetDeg_.load(std::memory_order_relaxed);

    const double s0raw = (std::cos(4 * phi) * a4 - std::sin(4 * phi) * b4) * 2 * (cosDelta + 1)
                             / (cosDelta - 1)
                         + 2 * h.dc;
    const double psi = 4 * (phi - offset * kPi / 180 * 0.5);
    const double s1 = (std::cos(psi) * a4 - std::sin(psi) * b4) * 4 / (cosDelta - 1) / s0raw;
    const double s2 = (std::sin(psi) * a4 + std::cos(psi) * b4) * 4 / (cosDelta - 1) / s0raw;
    // The second harmonic turns at half the speed of the fourth.
    const double n2 = 0.25 * amp.a * speed * speed + 0.5 * amp.b * speed + amp.c;
    const double s3 = h.b2 * 2 / (std::cos(2 * phi) * sinDelta) / n2 / s0raw;

    if (!std::isnan(s1) && !std::isnan(s2) && !std::isnan(s3)) {
        out->s1 = float(s1);
        out->s2 = float(s2);
        out->s3 = float(s3);
    }
    out->s0 = powerFactor_ * gainOfLevel(level) * float(s0raw);
}

float alignmentRatio(const uint16_t *samples)
{
    double magnitudes[kHarmonicCount];
    harmonicMagnitudes(samples, magnitudes);
    double odd = 0;
    double all = 0;
    for (int k = 1; k <= kHarmonicCount; ++k) {
        all += magnitudes[k - 1];
        if (k % 2 == 1)
            odd += magnitudes[k - 1];
    }
    // A frame without any of these harmonics has no ratio; NaN would reach the caller.
    if (!(all > 0))
        return 0.0f;
    return float(odd / all);
}

}  // namespace zv
