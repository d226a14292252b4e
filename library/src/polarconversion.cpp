#include "polarconversion.h"

#include <cmath>

namespace zv {

namespace {

// Below this a Stokes component counts as zero.
constexpr float kTiny = 5e-12f;
constexpr double kTinyModulus = 5e-12;
constexpr float kPi = 3.1415927f;

// Twice the azimuth, in radians, -π..π. Near s1 = 0 a clear s2 gives ±π/2 directly;
// otherwise s1 is kept off zero so that the quotient stays finite.
float doubledAzimuth(float s1, float s2)
{
    if (!(std::fabs(s1) > kTiny)) {
        if (s2 > 0.1f)
            return kPi / 2;
        if (s2 < -0.1f)
            return -kPi / 2;
        s1 = s1 >= 0 ? kTiny : -kTiny;
    }
    float a = static_cast<float>(std::atan(double(s2 / s1)));
    if (s1 < 0)
        a = s2 > 0 ? a + kPi : a - kPi;
    return a;
}

}  // namespace

void convertStokesToPolar(const StokesRecord &in, PolarResult &out)
{
    out = PolarResult{};
    out.time = in.timeMs * 0.001;
    out.s0 = in.s0;
    out.s1 = in.s1;
    out.s2 = in.s2;
    out.s3 = in.s3;
    out.azimuth = doubledAzimuth(in.s1, in.s2) * 0.5f * 180.0f / kPi;

    if (!(in.s0 > kTiny))
        return;  // no light: the ellipse is undefined
    out.dop = 100.0f * static_cast<float>(std::sqrt(double(in.s1 * in.s1 + in.s2 * in.s2 + in.s3 * in.s3)));
    double m = std::sqrt(double(in.s1) * in.s1 + double(in.s2) * in.s2);
    if (m == 0.0)
        m = kTinyModulus;
    const float q = static_cast<float>(in.s3 / m);
    const float e = static_cast<float>(std::atan(double(q))) * 0.5f;
    out.ellipticity = e * 180.0f / kPi;
    out.ellipticityTan = static_cast<float>(std::fabs(std::tan(double(e))));
    out.s3Ratio = q * 100.0f;
}

}  // namespace zv
