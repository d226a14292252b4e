#pragma once
// Harmonic analysis of one revolution of 4096 detector samples.

#include <complex>
#include <cstdint>

namespace zv {

constexpr int kFftSize = 4096;
constexpr int kSpectrumSize = kFftSize / 2 + 1;  // bins 0..2048

// Unnormalised forward DFT of 4096 real samples, bins 0..2048, computed as a
// 2048-point complex FFT and the real-spectrum split. No allocation.
void realFft4096(const double *x, std::complex<double> *spectrum);

struct Harmonics {
    double dc;
    double a2;
    double b2;
    double a4;
    double b4;
};

// DC and the cosine/sine amplitudes of harmonics 2 and 4 of dark-corrected samples.
Harmonics stokesHarmonics(const double *x);

// magnitudes[k-1] = 2 |X_k| / 4096 for k = 1..12 of raw samples.
void harmonicMagnitudes(const uint16_t *samples, double *magnitudes);

}  // namespace zv
