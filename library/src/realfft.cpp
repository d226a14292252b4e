#include "realfft.h"

#include <cmath>
#include <cstring>

namespace zv {

namespace {

constexpr int kHalf = kFftSize / 2;  // complex points of the packed transform
constexpr int kLog2Half = 11;
static_assert(1 << kLog2Half == kHalf, "the packed transform must be a power of two");

constexpr double kPi = 3.14159265358979323846;

// Butterflies are done this many side by side: one SSE2 register of doubles, which every
// x86-64 target has. Wider groups measured slower where the compiler has to split them.
constexpr int kLanes = 2;

// Constant tables, built once on first use.
struct FftTables {
    // Bin k of the packed transform ends up at position bitReverse[k].
    uint16_t bitReverse[kHalf];
    // The stage whose butterflies span h points uses entries h..2h-1: e^(-i·pi·j/h).
    alignas(64) double stageCos[kHalf];
    alignas(64) double stageSin[kHalf];
    // Split step: cos and sin of 2·pi·k/4096 for k = 0..2048.
    double splitCos[kSpectrumSize];
    double splitSin[kSpectrumSize];
};

// cos and sin of 2·pi·m/n, exact at the multiples of a quarter turn.
void unitRoot(long m, long n, double &c, double &s)
{
    const long q = 4 * m;
    if (q % n == 0) {
        static const double quarterCos[4] = {1, 0, -1, 0};
        static const double quarterSin[4] = {0, 1, 0, -1};
        const long k = (q / n) % 4;
        c = quarterCos[k];
        s = quarterSin[k];
        return;
    }
    const double angle = 2.0 * kPi * double(m) / double(n);
    c = std::cos(angle);
    s = std::sin(angle);
}

FftTables makeTables()
{
    FftTables t{};
    for (int j = 0; j < kHalf; ++j) {
        int r = 0;
        for (int b = 0; b < kLog2Half; ++b)
            r |= ((j >> b) & 1) << (kLog2Half - 1 - b);
        t.bitReverse[j] = static_cast<uint16_t>(r);
    }
    t.stageCos[0] = 1.0;  // unused
    for (int h = 1; h < kHalf; h *= 2) {
        for (int j = 0; j < h; ++j) {
            double c, s;
            unitRoot(j, 2 * h, c, s);
            t.stageCos[h + j] = c;
            t.stageSin[h + j] = -s;
        }
    }
    for (int k = 0; k < kSpectrumSize; ++k)
        unitRoot(k, kFftSize, t.splitCos[k], t.splitSin[k]);
    return t;
}

const FftTables &tables()
{
    static const FftTables t = makeTables();
    return t;
}

// The packed sequence z_j = x_2j + i·x_2j+1, real and imaginary parts apart. After
// the transform it holds Z_k at position bitReverse[k].
struct Packed {
    alignas(64) double re[kHalf];
    alignas(64) double im[kHalf];
};

// GCC and Clang map these onto whatever vector unit the target has, or onto scalar code
// where there is none. Vectors are passed by reference only, so that no function's
// calling convention depends on the target's vector unit.
#if defined(__GNUC__)
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
#else
struct Lanes {
    double v[kLanes];
    friend Lanes operator+(Lanes a, const Lanes &b) { for (int u = 0; u < kLanes; ++u) a.v[u] += b.v[u]; return a; }
    friend Lanes operator-(Lanes a, const Lanes &b) { for (int u = 0; u < kLanes; ++u) a.v[u] -= b.v[u]; return a; }
    friend Lanes operator*(Lanes a, const Lanes &b) { for (int u = 0; u < kLanes; ++u) a.v[u] *= b.v[u]; return a; }
};
#endif

struct ComplexLanes {
    Lanes re;
    Lanes im;
};

inline void load(const double *re, const double *im, ComplexLanes &v)
{
    std::memcpy(&v.re, re, sizeof v.re);
    std::memcpy(&v.im, im, sizeof v.im);
}

inline void store(double *re, double *im, const ComplexLanes &v)
{
    std::memcpy(re, &v.re, sizeof v.re);
    std::memcpy(im, &v.im, sizeof v.im);
}

// Decimation-in-frequency butterfly: p := p + q, q := (p - q)·w.
inline void butterfly(ComplexLanes &p, ComplexLanes &q, const Lanes &wr, const Lanes &wi)
{
    const Lanes dr = p.re - q.re;
    const Lanes di = p.im - q.im;
    p.re = p.re + q.re;
    p.im = p.im + q.im;
    q.re = dr * wr - di * wi;
    q.im = dr * wi + di * wr;
}

// Splits 2·kLanes interleaved values into their even and odd members.
inline void deinterleave(const double *x, Lanes &even, Lanes &odd)
{
    double e[kLanes], o[kLanes];
    for (int u = 0; u < kLanes; ++u) {
        e[u] = x[2 * u];
        o[u] = x[2 * u + 1];
    }
    std::memcpy(&even, e, sizeof even);
    std::memcpy(&odd, o, sizeof odd);
}

// The first stage (span 1024) straight from the interleaved samples, which it packs.
void packAndFirstStage(const double *x, Packed &z, const FftTables &t)
{
    constexpr int h = kHalf / 2;
    for (int j = 0; j < h; j += kLanes) {
        ComplexLanes p{}, q{};
        deinterleave(x + 2 * j, p.re, p.im);
        deinterleave(x + 2 * (j + h), q.re, q.im);
        Lanes wr, wi;
        std::memcpy(&wr, t.stageCos + h + j, sizeof wr);
        std::memcpy(&wi, t.stageSin + h + j, sizeof wi);
        butterfly(p, q, wr, wi);
        store(z.re + j, z.im + j, p);
        store(z.re + j + h, z.im + j + h, q);
    }
}

// The stages spanning h and h/2 points in one pass, so that each point goes through
// the cache once for both. The twiddle of the second quarter is -i times that of the
// first.
void stagePair(Packed &z, int h, const FftTables &t)
{
    const int q = h / 2;
    for (int b = 0; b < kHalf; b += 2 * h) {
        for (int j = 0; j < q; j += kLanes) {
            double *re = z.re + b + j;
            double *im = z.im + b + j;
            ComplexLanes p0, p1, p2, p3;
            load(re, im, p0);
            load(re + q, im + q, p1);
            load(re + h, im + h, p2);
            load(re + h + q, im + h + q, p3);
            Lanes wr, wi;
            std::memcpy(&wr, t.stageCos + h + j, sizeof wr);
            std::memcpy(&wi, t.stageSin + h + j, sizeof wi);
            butterfly(p0, p2, wr, wi);
            const Lanes minusWr = Lanes{} - wr;
            butterfly(p1, p3, wi, minusWr);
            std::memcpy(&wr, t.stageCos + q + j, sizeof wr);
            std::memcpy(&wi, t.stageSin + q + j, sizeof wi);
            butterfly(p0, p1, wr, wi);
            butterfly(p2, p3, wr, wi);
            store(re, im, p0);
            store(re + q, im + q, p1);
            store(re + h, im + h, p2);
            store(re + h + q, im + h + q, p3);
        }
    }
}

// The last two stages (spans 2 and 1), whose twiddles are 1 and -i.
void lastStages(Packed &z)
{
    double *re = z.re;
    double *im = z.im;
    for (int b = 0; b < kHalf; b += 4) {
        const double r0 = re[b] + re[b + 2], i0 = im[b] + im[b + 2];
        const double r2 = re[b] - re[b + 2], i2 = im[b] - im[b + 2];
        const double r1 = re[b + 1] + re[b + 3], i1 = im[b + 1] + im[b + 3];
        const double r3 = im[b + 1] - im[b + 3], i3 = re[b + 3] - re[b + 1];  // times -i
        re[b] = r0 + r1;
        im[b] = i0 + i1;
        re[b + 1] = r0 - r1;
        im[b + 1] = i0 - i1;
        re[b + 2] = r2 + r3;
        im[b + 2] = i2 + i3;
        re[b + 3] = r2 - r3;
        im[b + 3] = i2 - i3;
    }
}

// Radix-2 decimation in frequency of 4096 real samples packed into 2048 complex points.
void packedTransform(const double *x, Packed &z, const FftTables &t)
{
    static_assert(kLog2Half % 2 == 1, "stages: the first alone, then pairs, then the last two");
    packAndFirstStage(x, z, t);
    for (int h = kHalf / 4; h >= 8; h /= 4)
        stagePair(z, h, t);
    lastStages(z);
}

// Bin k (0..2048) of the real transform from the packed one:
// X_k = E_k + e^(-2·pi·i·k/4096)·O_k, E and O the spectra of the even and odd samples.
std::complex<double> splitBin(const Packed &z, int k, const FftTables &t)
{
    const int a = t.bitReverse[k % kHalf];
    const int b = t.bitReverse[(kHalf - k) % kHalf];
    const double er = 0.5 * (z.re[a] + z.re[b]);
    const double ei = 0.5 * (z.im[a] - z.im[b]);
    const double orr = 0.5 * (z.im[a] + z.im[b]);
    const double oi = -0.5 * (z.re[a] - z.re[b]);
    const double c = t.splitCos[k];
    const double s = t.splitSin[k];
    return {er + c * orr + s * oi, ei + c * oi - s * orr};
}

// A_k and B_k of x_n ≈ DC + Σ A_k cos(2πkn/4096) + B_k sin(2πkn/4096).
void harmonic(const Packed &z, int k, const FftTables &t, double &a, double &b)
{
    const std::complex<double> bin = splitBin(z, k, t);
    a = 2.0 * bin.real() / kFftSize;
    b = -2.0 * bin.imag() / kFftSize;
}

}  // namespace

void realFft4096(const double *x, std::complex<double> *spectrum)
{
    const FftTables &t = tables();
    Packed z;
    packedTransform(x, z, t);
    for (int k = 0; k < kSpectrumSize; ++k)
        spectrum[k] = splitBin(z, k, t);
}

// Only the bins the Stokes vector needs are split off the packed transform.
Harmonics stokesHarmonics(const double *x)
{
    const FftTables &t = tables();
    Packed z;
    packedTransform(x, z, t);
    Harmonics h;
    h.dc = std::abs(splitBin(z, 0, t)) / kFftSize;
    harmonic(z, 2, t, h.a2, h.b2);
    harmonic(z, 4, t, h.a4, h.b4);
    return h;
}

void harmonicMagnitudes(const uint16_t *samples, double *magnitudes)
{
    const FftTables &t = tables();
    double x[kFftSize];
    for (int n = 0; n < kFftSize; ++n)
        x[n] = samples[n];
    Packed z;
    packedTransform(x, z, t);
    for (int k = 1; k <= kHarmonicCount; ++k) {
        const std::complex<double> bin = splitBin(z, k, t);
        magnitudes[k - 1] = 2.0 * std::hypot(bin.real(), bin.imag()) / kFftSize;
    }
}

}  // namespace zv
