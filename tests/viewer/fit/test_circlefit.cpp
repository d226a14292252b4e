// The circle fit on sampled sphere points: a table of measurements, the eigen-solver on
// known matrices, and the drawn circle.
#include "circlefit.h"
#include "symmetriceigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kTol = 0.002f;  // the tolerances the application sends
// Angular radius of the circle that a fibre at 40 dB extinction ratio describes.
const double k40dB = 2 * std::atan(0.01) * 180 / kPi;  // 1.14588°

// Extinction ratio in dB from the circle's angular radius θ, as -20·log10(tan(θ/2)); for θ =
// k40dB, tan(θ/2) = 0.01, which gives 40.
double extinctionRatio(double angleDeg)
{
    return -20 * std::log10(std::tan(angleDeg * kPi / 180 / 2));
}

// Normalises in double and rounds only the result to float, so points are unit vectors to single
// precision.
QVector3D unit(double x, double y, double z)
{
    const double n = std::sqrt(x * x + y * y + z * z);
    return QVector3D(float(x / n), float(y / n), float(z / n));
}

// count points at angleDeg around the axis, over arcDeg of the circle, as a polarimeter
// samples them: each on the unit sphere, rounded to single precision.
std::vector<QVector3D> circleAround(QVector3D axis, double angleDeg, int count, double arcDeg = 360)
{
    axis.normalize();
    // The helper is x unless the axis lies close to x (|x| ≥ 0.5), so the cross product never
    // comes near zero; u and v then form an orthonormal pair perpendicular to the axis.
    const QVector3D helper = std::fabs(axis.x()) < 0.5f ? QVector3D(1, 0, 0) : QVector3D(0, 1, 0);
    const QVector3D u = QVector3D::crossProduct(axis, helper).normalized();
    const QVector3D v = QVector3D::crossProduct(axis, u);
    const double a = angleDeg * kPi / 180;
    std::vector<QVector3D> points;
    for (int i = 0; i < count; ++i) {
        // φ steps arcDeg/count per point, offset by 0.3 rad; with 360° the last point stops one
        // step short of the first, so no point repeats.
        const double phi = arcDeg * kPi / 180 * i / count + 0.3;
        const double c = std::cos(a), s = std::sin(a);
        // Each point is cos(a)·axis + sin(a)·(cos φ·u + sin φ·v), so its dot with the axis is
        // cos(a); for a = 60° every point lies on the plane at distance 0.5.
        points.push_back(unit(c * axis.x() + s * (std::cos(phi) * u.x() + std::sin(phi) * v.x()),
                              c * axis.y() + s * (std::cos(phi) * u.y() + std::sin(phi) * v.y()),
                              c * axis.z() + s * (std::cos(phi) * u.z() + std::sin(phi) * v.z())));
    }
    return points;
}

std::vector<QVector3D> repeated(const QVector3D &p, int count)
{
    return std::vector<QVector3D>(std::size_t(count), p);
}

std::vector<QVector3D> scatteredOverTheSphere(int count)
{
    // The fixed seed makes the scatter the same every run; normalised Gaussian triples spread
    // evenly over the sphere.
    std::mt19937 random(7);
    std::normal_distribution<double> g;
    std::vector<QVector3D> points;
    for (int i = 0; i < count; ++i)
        points.push_back(unit(g(random), g(random), g(random)));
    return points;
}

// Circle y = 0.5 with a few points pushed off its plane.
std::vector<QVector3D> circleWithOutliers()
{
    std::vector<QVector3D> points = circleAround({0, 1, 0}, 60, 400);
    // These three points get y = 0.54 before renormalising, which lifts them off the y = 0.5
    // plane; the table expects 397 of the 400 to be used.
    for (int i : {50, 150, 250})
        points[std::size_t(i)] = unit(points[std::size_t(i)].x(), 0.54, points[std::size_t(i)].z());
    return points;
}

// Takes the points by value and inserts p before index at, so every later index moves up by one.
std::vector<QVector3D> withPoint(std::vector<QVector3D> points, std::size_t at, QVector3D p)
{
    points.insert(points.begin() + std::ptrdiff_t(at), p);
    return points;
}

// What a successful fit must match, each within tolerance: the stokesCentre is compared after
// toStokesOrder, and the angle uses a relative tolerance.
struct Expected {
    QVector3D normal;
    float d;
    float angle;
    QVector3D stokesCentre;
    int used;  // -1: every point
    float tolerance;
};

// points is built again on each run of the case; expected is checked only when reason is "OK".
struct FitCase {
    const char *name;
    std::function<std::vector<QVector3D>()> points;
    const char *reason;  // "OK" when the fit succeeds
    Expected expected;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// cos of the 40 dB angle: the plane distance d of such a circle, and the length of its centre.
const float kCos40dB = float(std::cos(k40dB * kPi / 180));

// A 40 dB circle around an axis of the sphere: the centre on that axis.
FitCase fortyDbAround(const char *name, QVector3D axis, int count = 500)
{
    // The centre is kCos40dB·axis, where the axis meets the circle's plane; the normal is the axis
    // itself.
    return {name, [axis, count] { return circleAround(axis, k40dB, count); }, "OK",
            {axis, kCos40dB, float(k40dB), toStokesOrder(kCos40dB * axis), -1, 0.002f}};
}

const FitCase kCases[] = {
    {"no points", [] { return std::vector<QVector3D>{}; }, "点数不足 3", {}},
    {"one point", [] { return repeated({0, 0, 1}, 1); }, "点数不足 3", {}},
    {"two points", [] { return std::vector<QVector3D>{{0, 0, 1}, {0, 1, 0}}; }, "点数不足 3", {}},
    {"circle y = 0.5", [] { return circleAround({0, 1, 0}, 60, 200); }, "OK",
     {{0, 1, 0}, 0.5f, 60, {0, 0, 0.5f}, -1, 1e-4f}},
    {"circle y = -0.5: the 60° circle around L, not 120° around R", [] { return circleAround({0, -1, 0}, 60, 200); },
     "OK", {{0, -1, 0}, 0.5f, 60, {0, 0, -0.5f}, -1, 1e-4f}},
    {"circle z = 0.8", [] { return circleAround({0, 0, 1}, std::acos(0.8) * 180 / kPi, 200); }, "OK",
     {{0, 0, 1}, 0.8f, 36.869898f, {0.8f, 0, 0}, -1, 1e-4f}},
    fortyDbAround("40 dB around H", {0, 0, 1}),
    fortyDbAround("40 dB around V", {0, 0, -1}),
    fortyDbAround("40 dB around 45°", {1, 0, 0}),
    fortyDbAround("40 dB around 135°", {-1, 0, 0}),
    fortyDbAround("40 dB around R", {0, 1, 0}),
    fortyDbAround("40 dB around L", {0, -1, 0}),
    // 200 s at the top rate: a single-precision running sum of the points would make this
    // 0.5° and 47 dB.
    fortyDbAround("40 dB around V, 38,000 points", {0, 0, -1}, 38000),
    {"40 dB around V, a quarter of the circle", [] { return circleAround({0, 0, -1}, k40dB, 100, 90); }, "OK",
     {{0, 0, -1}, kCos40dB, float(k40dB), {-kCos40dB, 0, 0}, -1, 0.003f}},
    // A zero covariance: no rotation, the first axis is the normal.
    {"coincident points", [] { return repeated({0.3f, 0.5f, 0.812f}, 10); }, "OK",
     {{1, 0, 0}, 0.30010f, 72.535f, {0, 0.30010f, 0}, -1, 1e-3f}},
    {"coincident points on the negative side", [] { return repeated({-0.3f, 0.5f, 0.812f}, 10); }, "OK",
     {{-1, 0, 0}, 0.30010f, 72.535f, {0, -0.30010f, 0}, -1, 1e-3f}},
    {"scattered over the sphere", [] { return scatteredOverTheSphere(300); }, "平面残差过大", {}},
    {"a plane with outliers", circleWithOutliers, "OK", {{0, 1, 0}, 0.5f, 60, {0, 0, 0.5f}, 397, 5e-4f}},
    // The zero point stays at the centre: counted, not used, and it pulls d below 0.5.
    {"a point of zero length", [] { return withPoint(circleAround({0, 1, 0}, 60, 20000), 0, {0, 0, 0}); }, "OK",
     {{0, 1, 0}, 0.5f * 20000 / 20001, 60.0014f, {0, 0, 0.5f * 20000 / 20001}, 20000, 2e-5f}},
    {"a NaN point", [] { return withPoint(circleAround({0, 0, -1}, k40dB, 500), 7, {kNaN, 0, 1}); },
     "平面残差过大", {}},
    {"an infinite point", [] { return withPoint(circleAround({0, 0, -1}, k40dB, 500), 7, {0, kInf, 1}); },
     "平面残差过大", {}},
};

}  // namespace

// A failing fit must report ok false and leave every field zero or empty; a succeeding one is
// checked on normal, d, angle, r, centre, rms and its used indices.
TEST(CircleFit, Table)
{
    for (const FitCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<QVector3D> points = c.points();
        const CircleFit fit = fitPlaneCircle(points, kTol, kTol);
        EXPECT_EQ(fit.reason, QString(c.reason));
        const bool ok = fit.reason == "OK";
        EXPECT_EQ(fit.ok, ok);
        if (!ok) {
            EXPECT_TRUE(fit.normal.isNull() && fit.centre.isNull());
            EXPECT_EQ(fit.d, 0.0f);
            EXPECT_EQ(fit.angle, 0.0f);
            EXPECT_EQ(fit.usedCount, 0);
            EXPECT_TRUE(fit.usedIdx.isEmpty());
            continue;
        }
        const Expected &e = c.expected;
        const float t = e.tolerance;
        EXPECT_NEAR(fit.normal.x(), e.normal.x(), t);
        EXPECT_NEAR(fit.normal.y(), e.normal.y(), t);
        EXPECT_NEAR(fit.normal.z(), e.normal.z(), t);
        EXPECT_NEAR(fit.normal.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(fit.d, e.d, t);
        // Relative: at 60° with t = 1e-4 the angle may be off by 0.006°.
        EXPECT_NEAR(fit.angle, e.angle, e.angle * t);
        // On the unit sphere r follows from d: d = 0.5 gives r ≈ 0.866.
        EXPECT_NEAR(fit.r, std::sqrt(1 - double(fit.d) * fit.d), 1e-6);
        const QVector3D stokes = toStokesOrder(fit.centre);
        EXPECT_NEAR(stokes.x(), e.stokesCentre.x(), t);
        EXPECT_NEAR(stokes.y(), e.stokesCentre.y(), t);
        EXPECT_NEAR(stokes.z(), e.stokesCentre.z(), t);
        EXPECT_LE(fit.rms, 0.005f);
        // used -1 stands for every input point.
        EXPECT_EQ(fit.usedCount, e.used < 0 ? int(points.size()) : e.used);
        EXPECT_EQ(fit.usedIdx.size(), fit.usedCount);
        EXPECT_TRUE(std::is_sorted(fit.usedIdx.begin(), fit.usedIdx.end()));
        // Only the 40 dB cases have exactly this angle; their fitted angle must come back within
        // 0.05 dB of 40.
        if (e.angle == float(k40dB)) {
            EXPECT_NEAR(extinctionRatio(fit.angle), 40.0, 0.05);
        }
    }
}

// The three lifted points must be left out. With the zero point inserted at index 0, the first
// used index is 1, so that point enters d but is not used.
TEST(CircleFit, OutliersAndTheZeroPointAreLeftOutOfTheUsedIndices)
{
    const CircleFit outliers = fitPlaneCircle(circleWithOutliers(), kTol, kTol);
    for (int i : {50, 150, 250})
        EXPECT_FALSE(outliers.usedIdx.contains(i)) << i;

    const CircleFit zero =
        fitPlaneCircle(withPoint(circleAround({0, 1, 0}, 60, 20000), 0, {0, 0, 0}), kTol, kTol);
    EXPECT_EQ(zero.usedIdx.first(), 1);
}

TEST(CircleFit, TolerancesCountButNeverReject)
{
    // Noise of σ = 0.001 on each coordinate, fixed seed 3, on 2000 points of the 40 dB circle.
    const std::vector<QVector3D> noisy = [] {
        std::mt19937 random(3);
        std::normal_distribution<double> g(0, 0.001);
        std::vector<QVector3D> points;
        for (const QVector3D &p : circleAround({0, 0, -1}, k40dB, 2000))
            points.push_back(unit(p.x() + g(random), p.y() + g(random), p.z() + g(random)));
        return points;
    }();
    int previous = -1;
    // Each tolerance must still give ok and an angle within 0.5 dB of 40, and raising it must
    // never lower usedCount.
    for (float tol : {0.0f, 0.0005f, 0.001f, 0.002f, 0.02f}) {
        const CircleFit fit = fitPlaneCircle(noisy, tol, tol);
        EXPECT_TRUE(fit.ok) << tol;
        EXPECT_NEAR(extinctionRatio(fit.angle), 40.0, 0.5) << tol;
        EXPECT_GE(fit.usedCount, previous) << tol;
        previous = fit.usedCount;
    }
    // With both tolerances zero no noisy point counts as used, yet the fit above was still ok.
    EXPECT_EQ(fitPlaneCircle(noisy, 0, 0).usedCount, 0);
    // previous holds the count at 0.02, the loosest tolerance, where all 2000 are used.
    EXPECT_EQ(previous, 2000);
}

// EXPECT_EQ rather than NEAR: the std::vector and QVector forms must give bit-identical results.
TEST(CircleFit, QVectorAndStdVectorGiveTheSameFit)
{
    const std::vector<QVector3D> points = circleAround({0.3f, -0.4f, 0.5f}, 20, 100);
    const CircleFit a = fitPlaneCircle(points, kTol, kTol);
    const CircleFit b = fitPlaneCircle(QVector<QVector3D>(points.begin(), points.end()), kTol, kTol);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.normal, b.normal);
    EXPECT_EQ(a.angle, b.angle);
    EXPECT_EQ(a.usedIdx, b.usedIdx);
}

// The columns are orthonormal (c0·c1 = -0.288 + 0.288 + 0 = 0, |c0|² = 0.1296 + 0.2304 + 0.64 =
// 1), so built() gives a symmetric matrix with known eigenpairs; 1e-9 against a double 2e-4 tests
// tiny scales, and a 0 eigenvalue stands for a plane.
TEST(SymmetricEigen, SmallestEigenvector)
{
    // R · diag(λ) · Rᵀ for a rotation R whose columns are the eigenvectors.
    const Vector3 c0{0.36, 0.48, -0.8}, c1{-0.8, 0.6, 0}, c2{0.48, 0.64, 0.6};
    const auto built = [&](double l0, double l1, double l2) {
        Matrix3 a{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = l0 * c0[i] * c0[j] + l1 * c1[i] * c1[j] + l2 * c2[i] * c2[j];
        return a;
    };
    const struct {
        const char *name;
        Matrix3 a;
        Vector3 expected;  // up to its sign
    } cases[] = {
        {"zero: the first axis", Matrix3{}, {1, 0, 0}},
        {"equal eigenvalues: the first axis", Matrix3{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}}, {1, 0, 0}},
        {"diagonal, smallest second", Matrix3{{{3, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, {0, 1, 0}},
        {"diagonal, smallest last", Matrix3{{{3, 0, 0}, {0, 1, 0}, {0, 0, 0.5}}}, {0, 0, 1}},
        {"rotated, smallest third column", built(5, 2, 0.5), c2},
        {"rotated, smallest first column", built(1e-9, 2e-4, 2e-4), c0},
        {"rotated, a plane of points", built(0.125, 0.125, 0), c2},
    };
    for (const auto &c : cases) {
        const Vector3 v = smallestEigenvector(c.a);
        const double dot = v[0] * c.expected[0] + v[1] * c.expected[1] + v[2] * c.expected[2];
        // |dot| near 1 together with unit length means v is parallel to the expected vector, with
        // either sign accepted.
        EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9) << c.name;
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-12) << c.name;
    }
}

TEST(CirclePoints, OnTheSphereEvenlyAroundTheCircle)
{
    const struct {
        const char *name;
        QVector3D normal;
        float angle;
    } cases[] = {
        {"around z", {0, 0, 1}, 36.87f},
        {"around x: y as reference", {1, 0, 0}, 60},
        {"around -y", {0, -1, 0}, 1.146f},
        {"oblique", {0.3f, -0.4f, 0.5f}, 80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVector3D n = c.normal.normalized();
        // d and r are the plane distance and radius of a circle of this angle on the unit sphere.
        const float d = float(std::cos(c.angle * kPi / 180));
        const float r = float(std::sin(c.angle * kPi / 180));
        // c.normal goes in as given, not unit length in the oblique case, so makeCirclePoints must
        // normalise it itself.
        const std::vector<QVector3D> points = makeCirclePoints(d * n, r, c.normal, 256);
        ASSERT_EQ(points.size(), 256u);
        const float step = (points[1] - points[0]).length();
        // Evenly spaced points are 2π/256 apart, so neighbours are a chord 2r·sin(π/256) apart.
        EXPECT_NEAR(step, 2 * r * std::sin(kPi / 256), 1e-5);
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_NEAR(points[k].length(), 1.0f, 1e-6f);
            EXPECT_NEAR(QVector3D::dotProduct(points[k], n), d, 1e-5f);
            // The wrap from the last point back to the first must be the same step, so the circle
            // closes.
            EXPECT_NEAR((points[(k + 1) % points.size()] - points[k]).length(), step, 1e-5f);
        }
        // The fit of the drawn circle is the circle.
        const CircleFit fit = fitPlaneCircle(points, kTol, kTol);
        EXPECT_TRUE(fit.ok);
        EXPECT_NEAR(fit.angle, c.angle, c.angle * 1e-3);
        EXPECT_NEAR(QVector3D::dotProduct(fit.normal, n), 1.0f, 1e-5f);
        EXPECT_EQ(fit.usedCount, 256);
    }
}

TEST(CirclePoints, FirstPointAndDirection)
{
    // Normal z: the reference is x, u = z × x = y, v = z × y = -x.
    const std::vector<QVector3D> points = makeCirclePoints({0, 0, 0.6f}, 0.8f, {0, 0, 2}, 4);
    ASSERT_EQ(points.size(), 4u);
    const QVector3D expected[] = {{0, 0.8f, 0.6f}, {-0.8f, 0, 0.6f}, {0, -0.8f, 0.6f}, {0.8f, 0, 0.6f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(points[k].x(), expected[k].x(), 1e-6f) << k;
        EXPECT_NEAR(points[k].y(), expected[k].y(), 1e-6f) << k;
        EXPECT_NEAR(points[k].z(), expected[k].z(), 1e-6f) << k;
    }
    // A count of zero gives no points.
    EXPECT_TRUE(makeCirclePoints({0, 0, 0.6f}, 0.8f, {0, 0, 1}, 0).empty());
}
