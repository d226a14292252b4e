// Plane-and-circle fit of the extinction-ratio measurement, and the drawn circle.
#include "circlefit.h"

#include "symmetriceigen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
// Just above 1, so that a plane tangent to the sphere, with d rounded slightly past 1 in float, is
// still accepted. The max below then keeps r at 0.
constexpr float kMaxPlaneDistance = 1.000001f;
constexpr float kMaxRms = 0.005f;

// A zero-length point stays at the origin instead of dividing by zero.
QVector3D ontoSphere(const QVector3D &p)
{
    const float length = p.length();
    return length > 0 ? p / length : p;
}

// Summed in double: a single-precision running sum of near-equal values rounds every
// addition alike, which moves a 40 dB circle by 0.13 dB after 500 points and by 9 dB after
// 38,000. The result is single precision like the points.
QVector3D centroid(const std::vector<QVector3D> &q)
{
    double sx = 0, sy = 0, sz = 0;
    for (const QVector3D &p : q) {
        sx += p.x();
        sy += p.y();
        sz += p.z();
    }
    const double n = double(q.size());
    return QVector3D(float(sx / n), float(sy / n), float(sz / n));
}

// Population covariance, divided by n. Each product is formed in float, as the points are, then
// summed in double.
Matrix3 covariance(const std::vector<QVector3D> &q, const QVector3D &c)
{
    Matrix3 sum{};
    for (const QVector3D &p : q) {
        const QVector3D e = p - c;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                sum[a][b] += double(e[a] * e[b]);
    }
    for (auto &row : sum)
        for (double &x : row)
            x /= double(q.size());
    return sum;
}

CircleFit failed(const QString &reason)
{
    CircleFit fit;
    fit.reason = reason;
    return fit;
}

}  // namespace

CircleFit fitPlaneCircle(const QVector3D *points, std::size_t count, float tolP, float tolR)
{
    if (count < 3)
        return failed(QStringLiteral("点数不足 3"));

    std::vector<QVector3D> q(count);
    std::transform(points, points + count, q.begin(), ontoSphere);
    const QVector3D c = centroid(q);
    // The direction of least spread of the points is the normal of the best-fitting plane. Its
    // sign depends on the rotations, hence the turn below.
    const Vector3 e = smallestEigenvector(covariance(q, c));
    QVector3D n = QVector3D(float(e[0]), float(e[1]), float(e[2])).normalized();
    float d = QVector3D::dotProduct(n, c);
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // A non-finite point makes d NaN. Every comparison with NaN is false, so the distance test
    // below would pass it without this check.
    if (!std::isfinite(d))
        return failed(QStringLiteral("平面残差过大"));
    if (d > kMaxPlaneDistance)
        return failed(QStringLiteral("|d| > R，平面不与球相交"));

    CircleFit fit;
    const QVector3D m = d * n;
    const float r = float(std::sqrt(std::max(0.0, 1.0 - double(d) * d)));
    double squares = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // `s` is the signed distance from the plane. Subtracting s·n projects the point into the
        // plane, and removing m leaves its offset from the circle's centre.
        const float s = QVector3D::dotProduct(n, q[i]) - d;
        const float planeDistance = std::fabs(s);
        const QVector3D radial = q[i] - s * n - m;
        const float radialDeviation = std::fabs(radial.length() - r);
        squares += double(planeDistance) * planeDistance;
        // The tolerances only choose which indices are listed; the rms below covers every point.
        if (planeDistance <= tolP && radialDeviation <= tolR)
            fit.usedIdx.append(int(i));
    }
    const double rms = std::sqrt(squares / double(count));
    if (!std::isfinite(rms) || rms > double(kMaxRms))
        return failed(QStringLiteral("平面残差过大"));

    fit.ok = true;
    fit.normal = n;
    fit.d = d;
    fit.centre = m;
    fit.r = r;
    // For example, d = 0.9998 gives acos ≈ 1.146°.
    fit.angle = float(std::acos(std::clamp(double(d), -1.0, 1.0)) * 180.0 / kPi);
    fit.rms = float(rms);
    fit.usedCount = fit.usedIdx.size();
    fit.reason = QStringLiteral("OK");
    return fit;
}

std::vector<QVector3D> makeCirclePoints(const QVector3D &centre, float radius, const QVector3D &normal,
                                        int count)
{
    std::vector<QVector3D> points;
    if (count <= 0)
        return points;
    const QVector3D n = normal.normalized();
    // The reference is kept away from the normal so that the cross product cannot vanish.
    const QVector3D reference = std::fabs(n.x()) > 0.9f ? QVector3D(0, 1, 0) : QVector3D(1, 0, 0);
    const QVector3D u = QVector3D::crossProduct(n, reference).normalized();
    const QVector3D v = QVector3D::crossProduct(n, u).normalized();
    points.reserve(std::size_t(count));
    for (int k = 0; k < count; ++k) {
        // 6.2831855f is 2π in float. t stops one step short of 2π, so the first point is not
        // repeated at the end.
        const float t = float(k) * 6.2831855f / float(count);
        const float cosT = float(std::cos(double(t)));
        const float sinT = float(std::sin(double(t)));
        points.push_back(ontoSphere(centre + radius * (cosT * u + sinT * v)));
    }
    return points;
}
