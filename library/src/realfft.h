#pragma once
// Harmonic analysis of one revolution of 4096 detector samples.

#include <complex>
#include <cstdint>

namespace zv {

constexpr int kFftSize = 4096;
constexpr int kSpectrumSize = kFftSize / 2 + 1;  // bins 0..2048
constexpr int kHarmonicCount = 12;               // harmonics the alignment ratio looks at

// Unnormalised forward DFT of 4096 real samples, X_k = Σ x_n e^(-2πi·k·n/4096) for
// bins 0..2048, computed as a 2048-point complex FFT and the real-spectrum split.
// No allocation; the working arrays live on the stack.
void realFft4096(const double *x, std::complex<double> *spectrum);

// x_n ≈ dc + Σ_k a_k cos(2πkn/4096) + b_k sin(2πkn/4096), with dc = |X_0|/4096,
// a_k = 2 Re(X_k)/4096 and b_k = -2 Im(X_k)/4096.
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
