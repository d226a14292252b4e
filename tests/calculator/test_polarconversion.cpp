/*
 * Checks caculatePolarData, which turns one StokesRecord into a PolarResult. The record's fields
 * and timestamp pass through, and azimuth, ellipticity, its tangent, the degree of polarisation
 * and the S3 ratio are derived from s1..s3. The convert helper fills the output with a non-zero
 * byte pattern before each call, so any field the function leaves unwritten fails its check. The
 * cases are one worked record, azimuths on and near the axes and quadrant edges, the s0 cut-off
 * below which there is no light, circular light with no linear part, and a round trip over the
 * Poincaré sphere.
 */
#include "zentrovar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

PolarResult convert(float s0, float s1, float s2, float s3, int32_t timeMs = 0)
{
    const StokesRecord in{s0, s1, s2, s3, timeMs};
    PolarResult out;
    std::memset(&out, 0xA5, sizeof out);  // every field must be written
    caculatePolarData(&in, &out);
    return out;
}

double degrees(double radians) { return radians * 180 / kPi; }

}  // namespace

TEST(PolarConversion, FieldsOfTheRecord)
{
    const PolarResult r = convert(1.5f, 0.6f, 0.0f, 0.8f, 45296789);
    // The millisecond stamp 45296789 becomes 45296.789 seconds in the result.
    EXPECT_DOUBLE_EQ(r.time, 45296.789);
    EXPECT_EQ(r.s0, 1.5f);
    EXPECT_EQ(r.s1, 0.6f);
    EXPECT_EQ(r.s2, 0.0f);
    EXPECT_EQ(r.s3, 0.8f);
    EXPECT_EQ(r.reserved, 0u);
    EXPECT_FLOAT_EQ(r.azimuth, 0.0f);
    // The expected 100 is the length of (0.6, 0, 0.8), which is 1, times 100; it is not divided by
    // s0 = 1.5, and the sweep below with s0 = 3 expects the same.
    EXPECT_NEAR(r.dop, 100.0f, 1e-4);
    // s3 over the linear part sqrt(s1² + s2²) = 0.6, in percent: about 133.3.
    EXPECT_NEAR(r.s3Ratio, 100.0 * 0.8 / 0.6, 1e-4);
    EXPECT_NEAR(r.ellipticity, degrees(std::atan(0.8 / 0.6) / 2), 1e-5);
    EXPECT_NEAR(r.ellipticityTan, 0.5, 1e-6);  // tan(atan(4/3)/2)
}

TEST(PolarConversion, AzimuthNearTheAxes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char *name;
        float s0, s1, s2, s3;
        float azimuth;
        float tolerance;
    } cases[] = {
        {"horizontal", 1, 1, 0, 0, 0, 0},
        {"vertical from the negative side", 1, -1, 0, 0, -90, 0},
        {"vertical, s2 just positive", 1, -1, 1e-4f, 0, float(90 - degrees(1e-4) / 2), 1e-4f},
        {"vertical, s2 just negative", 1, -1, -1e-4f, 0, float(-90 + degrees(1e-4) / 2), 1e-4f},
        {"diagonal, s1 zero", 1, 0, 0.5f, 0, 45, 0},
        {"antidiagonal, s1 zero", 1, 0, -0.5f, 0, -45, 0},
        {"small s2, s1 zero", 1, 0, 0.05f, 0, 45, 1e-5f},
        {"small negative s2, s1 zero", 1, 0, -0.05f, 0, -45, 1e-5f},
        {"small s2, s1 tiny negative", 1, -1e-13f, 0.05f, 0, 45, 1e-5f},
        {"small negative s2, s1 tiny negative", 1, -1e-13f, -0.05f, 0, -45, 1e-5f},
        {"second quadrant", 1, -0.5f, 0.5f, 0, 67.5f, 1e-5f},
        {"third quadrant", 1, -0.5f, -0.5f, 0, -67.5f, 1e-5f},
        {"circular", 1, 0, 0, 1, 0, 0},
        {"no light still has an azimuth", 0, 0.6f, 0.8f, 0.1f, float(degrees(std::atan2(0.8, 0.6)) / 2), 1e-5f},
        {"power not a number", nan, 0.6f, 0.8f, 0.1f, float(degrees(std::atan2(0.8, 0.6)) / 2), 1e-5f},
    };
    // With tolerance zero the result must be exact. s2 exactly zero with negative s1 gives -90,
    // not +90, while a tiny s2 of either sign moves the azimuth just inside +90 or -90. The last
    // two cases show that the azimuth comes from s1 and s2 even when s0 is zero or NaN.
    for (const Case &c : cases)
        EXPECT_NEAR(convert(c.s0, c.s1, c.s2, c.s3).azimuth, c.azimuth, c.tolerance) << c.name;
}

TEST(PolarConversion, EllipseFieldsNeedLight)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, negative and NaN power, and 5e-12, all count as no light and zero the four ellipse
    // fields. The 1e-11 in the check after the loop already counts as light, so the cut-off lies
    // between those two values.
    for (float s0 : {0.0f, 5e-12f, -1.0f, nan}) {
        const PolarResult r = convert(s0, 0.6f, 0.0f, 0.8f);
        EXPECT_EQ(r.ellipticity, 0.0f) << s0;
        EXPECT_EQ(r.ellipticityTan, 0.0f) << s0;
        EXPECT_EQ(r.dop, 0.0f) << s0;
        EXPECT_EQ(r.s3Ratio, 0.0f) << s0;
    }
    EXPECT_GT(convert(1e-11f, 0.6f, 0.0f, 0.8f).dop, 99.0f);
}

TEST(PolarConversion, CircularLightWithoutLinearPart)
{
    const PolarResult r = convert(1, 0, 0, 1);
    EXPECT_FLOAT_EQ(r.s3Ratio, 2e13f);  // 1 / 5e-12, in percent
    EXPECT_NEAR(r.ellipticity, 45.0f, 1e-5);
    EXPECT_NEAR(r.ellipticityTan, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(r.dop, 100.0f);

    // A negative s3 gives a negative ellipticity but a positive tangent, and a vector length of
    // 0.5 gives a DOP of 50.
    const PolarResult left = convert(1, 0, 0, -0.5f);
    EXPECT_NEAR(left.ellipticity, -45.0f, 1e-5);
    EXPECT_NEAR(left.ellipticityTan, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(left.dop, 50.0f);
}

// Every point of the sphere comes back as the ellipse it was made from.
TEST(PolarConversion, RecoversAzimuthAndEllipticity)
{
    const double dop = 0.8;
    double worstAngle = 0;
    // Azimuth runs over -89..89 in steps of 1 and ellipticity over -44..44 in steps of 4, with
    // s1..s3 on a sphere of radius 0.8. The ±90 and ±45 ends are left out: ±90 name the same
    // azimuth, and at ±45 the linear part vanishes.
    for (int azimuth = -89; azimuth <= 89; ++azimuth) {
        for (int ellipticity = -44; ellipticity <= 44; ellipticity += 4) {
            const double a = azimuth * kPi / 180;
            const double e = ellipticity * kPi / 180;
            const float s1 = float(dop * std::cos(2 * e) * std::cos(2 * a));
            const float s2 = float(dop * std::cos(2 * e) * std::sin(2 * a));
            const float s3 = float(dop * std::sin(2 * e));
            const PolarResult r = convert(3.0f, s1, s2, s3);
            worstAngle = std::max({worstAngle, std::fabs(double(r.azimuth) - azimuth),
                                   std::fabs(double(r.ellipticity) - ellipticity)});
            EXPECT_NEAR(r.dop, 100 * dop, 1e-4) << azimuth << ", " << ellipticity;
            EXPECT_NEAR(r.ellipticityTan, std::fabs(std::tan(e)), 1e-5) << azimuth << ", " << ellipticity;
            // Near ±44 degrees tan(2e) reaches about 28.6, so the tolerance grows with it to stay
            // relative.
            EXPECT_NEAR(r.s3Ratio, 100 * std::tan(2 * e), 1e-3 * (1 + std::fabs(std::tan(2 * e))))
                << azimuth << ", " << ellipticity;
        }
    }
    // Angle errors are pooled over the whole sweep and checked once here.
    EXPECT_LT(worstAngle, 1e-4);
}
