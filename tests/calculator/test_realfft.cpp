/*
 * Tests the real FFT and the harmonic readers built on it. realFft4096 is compared bin by bin with
 * a direct DFT summed in long double. stokesHarmonics must return each wanted cosine and sine
 * amplitude from a synthesised signal while ignoring the neighbouring harmonics.
 * harmonicMagnitudes and alignmentRatio get 16-bit frames made by synthesize plus a mid-scale
 * offset and rounded; halfPeriodFrame forces a frame to hold only odd or only even harmonics
 * exactly, so the ratio can be checked to a tight tolerance despite rounding.
 */
#include "polarcalculator.h"
#include "realfft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

using namespace zv;

namespace {

constexpr double kPi = 3.14159265358979323846;

double angleOf(int n) { return 2 * kPi * n / kFftSize; }

// Reference transform: the definition, summed in long double with exact twiddle indices.
std::vector<std::complex<long double>> directDft(const std::vector<double> &x)
{
    // Cosine and sine of every multiple of the base angle, computed once. Each bin then picks them
    // by index instead of evaluating k·n·angle, whose rounding would grow with k·n.
    std::vector<long double> c(kFftSize), s(kFftSize);
    for (int m = 0; m < kFftSize; ++m) {
        const long double angle = 2.0L * 3.141592653589793238462643383279502884L * m / kFftSize;
        c[m] = std::cos(angle);
        s[m] = std::sin(angle);
    }
    std::vector<std::complex<long double>> spectrum(kSpectrumSize);
    for (int k = 0; k < kSpectrumSize; ++k) {
        long double re = 0, im = 0;
        for (int n = 0; n < kFftSize; ++n) {
            // Reducing k·n modulo kFftSize keeps the table index exact, since the twiddle repeats
            // every kFftSize steps.
            const int m = int((long(k) * n) % kFftSize);
            re += x[n] * c[m];
            // Subtracting the sine term gives the e^(-i·angle) sign of the forward transform.
            im -= x[n] * s[m];
        }
        spectrum[k] = {re, im};
    }
    return spectrum;
}

struct Component {
    int harmonic;  // 0: constant
    // Amplitude of cos(2π·harmonic·n / kFftSize). For harmonic 0 this is the constant, and
    // sinAmplitude has no effect because sin 0 is 0.
    double cosAmplitude;
    double sinAmplitude;
};

std::vector<double> synthesize(const std::vector<Component> &components)
{
    std::vector<double> x(kFftSize, 0.0);
    for (int n = 0; n < kFftSize; ++n) {
        for (const Component &c : components) {
            const double a = angleOf(c.harmonic * n);
            x[n] += c.cosAmplitude * std::cos(a) + c.sinAmplitude * std::sin(a);
        }
    }
    return x;
}

}  // namespace

TEST(RealFft, MatchesDirectDftOnRandomInput)
{
    for (unsigned seed : {1u, 2024u}) {
        // Two fixed seeds keep the random input the same from run to run.
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> value(-32768.0, 32768.0);
        std::vector<double> x(kFftSize);
        for (double &v : x)
            v = value(random);

        std::vector<std::complex<double>> fft(kSpectrumSize);
        realFft4096(x.data(), fft.data());
        const auto reference = directDft(x);

        double worst = 0;
        for (int k = 0; k < kSpectrumSize; ++k) {
            const double dr = fft[k].real() - double(reference[k].real());
            const double di = fft[k].imag() - double(reference[k].imag());
            worst = std::max(worst, std::hypot(dr, di));
        }
        // Bins are of order 1e6 here: this is a relative error of about 1e-14.
        EXPECT_LT(worst, 1e-8) << "seed " << seed;
        // For a real input the DC bin must have an imaginary part of exactly zero, not merely a
        // small one.
        EXPECT_EQ(fft[0].imag(), 0.0);
    }
}

TEST(RealFft, StokesHarmonicsPickTheirOwnBins)
{
    struct Case {
        const char *name;
        std::vector<Component> signal;
        Harmonics expected;
    } cases[] = {
        {"pure fourth harmonic", {{4, 100, 0}}, {0, 0, 0, 100, 0}},
        {"fourth harmonic sine", {{4, 0, 100}}, {0, 0, 0, 0, 100}},
        {"all wanted parts among neighbours",
         {{0, 7, 0}, {1, 50, -20}, {2, 3, -5}, {3, 11, 13}, {4, 100, -40}, {5, -9, 4}, {8, 60, 60},
          {2047, 30, 0}},
         {7, 3, -5, 100, -40}},
        {"negative constant counts by magnitude", {{0, -7, 0}, {2, 1, 1}}, {7, 1, 1, 0, 0}},
    };
    // The expected values equal the synthesised amplitudes: cosine amplitude 100 at harmonic 4
    // reads as a4 = 100, and sine amplitude 100 reads as b4 = +100. In the third case harmonics 1,
    // 3, 5, 8 and 2047 must leave all five outputs untouched, and a constant of -7 reads as dc =
    // 7.
    for (const Case &c : cases) {
        const std::vector<double> x = synthesize(c.signal);
        const Harmonics h = stokesHarmonics(x.data());
        EXPECT_NEAR(h.dc, c.expected.dc, 1e-9) << c.name;
        EXPECT_NEAR(h.a2, c.expected.a2, 1e-9) << c.name;
        EXPECT_NEAR(h.b2, c.expected.b2, 1e-9) << c.name;
        EXPECT_NEAR(h.a4, c.expected.a4, 1e-9) << c.name;
        EXPECT_NEAR(h.b4, c.expected.b4, 1e-9) << c.name;
    }
}

TEST(RealFft, HarmonicMagnitudesOfRawSamples)
{
    std::vector<uint16_t> samples(kFftSize);
    for (int n = 0; n < kFftSize; ++n) {
        // A 30000 offset plus harmonics 1, 3, 12 and 13, with harmonic 12 phase-shifted by 0.5
        // rad. A magnitude does not depend on phase, so harmonic 12 still reads 400.
        const double v = 30000 + 1000 * std::cos(angleOf(n)) + 300 * std::sin(angleOf(3 * n))
                         + 400 * std::cos(angleOf(12 * n) + 0.5) + 50 * std::cos(angleOf(13 * n));
        samples[n] = uint16_t(std::lround(v));
    }
    double magnitudes[kHarmonicCount];
    harmonicMagnitudes(samples.data(), magnitudes);
    // Index k - 1 holds harmonic k, so the constant 30000 is not among the reported values.
    for (int k = 1; k <= kHarmonicCount; ++k) {
        const double expected = k == 1 ? 1000 : k == 3 ? 300 : k == 12 ? 400 : 0;
        // Rounding to whole counts leaves about 0.01 in every bin.
        EXPECT_NEAR(magnitudes[k - 1], expected, 0.05) << "harmonic " << k;
    }
}

namespace {

// A frame of whole counts around mid-scale.
std::vector<uint16_t> roundedFrame(const std::vector<Component> &components)
{
    const std::vector<double> x = synthesize(components);
    std::vector<uint16_t> samples(kFftSize);
    // The 30000 offset keeps the rounded values inside the uint16_t range only while the summed
    // amplitudes stay below about 30000.
    for (int n = 0; n < kFftSize; ++n)
        samples[n] = uint16_t(30000 + std::lround(x[n]));
    return samples;
}

// The same, with its second half made exactly the first half mirrored in value (only
// odd harmonics) or repeated (only even harmonics), so rounding adds no other kind.
std::vector<uint16_t> halfPeriodFrame(const std::vector<Component> &components, bool oddOnly)
{
    std::vector<uint16_t> samples = roundedFrame(components);
    const int half = kFftSize / 2;
    for (int n = 0; n < half; ++n)
        samples[n + half] = uint16_t(oddOnly ? 60000 - samples[n] : samples[n]);
    return samples;
}

}  // namespace

TEST(AlignmentRatio, ShareOfOddHarmonics)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> samples;
        float expected;
        float tolerance;
    } cases[] = {
        {"only even harmonics", halfPeriodFrame({{2, 3000, 0}, {4, 0, 2000}, {6, 500, 500}}, false), 0.0f,
         1e-9f},
        {"pure first harmonic", halfPeriodFrame({{1, 20000, 0}}, true), 1.0f, 1e-9f},
        {"several odd harmonics", halfPeriodFrame({{1, 2000, 0}, {5, 0, 900}, {11, 300, 0}}, true), 1.0f,
         1e-9f},
        {"magnitudes 1 : 1 : 2 in harmonics 1, 2, 3",
         roundedFrame({{1, 8000, 0}, {2, 0, 8000}, {3, 16000, 0}}), 0.75f, 1e-5f},
        {"harmonics above 12 do not count", roundedFrame({{2, 5000, 0}, {13, 5000, 0}}), 0.0f, 1e-4f},
        {"flat frame has no harmonics", std::vector<uint16_t>(kFftSize, 12345), 0.0f, 0.0f},
    };
    // In the 1 : 1 : 2 case, 0.75 is the odd magnitudes 8000 + 16000 over all three, 32000. Frames
    // without the half-period symmetry keep rounding noise in every harmonic, hence 1e-5 and 1e-4
    // rather than 1e-9. The flat frame has no harmonic content and must give exactly 0.
    for (const Case &c : cases)
        EXPECT_NEAR(alignmentRatio(c.samples.data()), c.expected, c.tolerance) << c.name;
}
