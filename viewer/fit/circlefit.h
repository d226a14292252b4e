#pragma once
// The circle that the polarisation states of an extinction-ratio measurement describe on
// the unit sphere: a plane fitted through the points, cut with the sphere.

#include <QString>
#include <QVector>
#include <QVector3D>

#include <cstddef>
#include <vector>

// The outcome of fitPlaneCircle. All vectors are in the coordinates of the points given.
// A failed fit leaves every field but reason at zero, false or empty.
struct CircleFit {
    bool ok = false;
    QVector3D normal;   // unit normal of the plane, turned towards the points (d ≥ 0)
    float d = 0;        // distance of the plane from the sphere's centre, n · centroid, ≥ 0
    QVector3D centre;   // the circle's centre d · n, inside the sphere
    float r = 0;        // the circle's radius in space, √(1 − d²)
    float angle = 0;    // angular radius seen from the sphere's centre, acos d in degrees, 0..90
    float rms = 0;      // root mean square of all points' distances from the plane
    int usedCount = 0;  // points within both tolerances
    QVector<int> usedIdx;  // their indices, ascending
    QString reason;     // "OK" or why the fit failed
};

// Fits the plane by the covariance of the points (each scaled onto the unit sphere; a
// point of zero length stays at the centre) and checks it. Fails with
//   "点数不足 3"               fewer than three points,
//   "|d| > R，平面不与球相交"   the plane misses the sphere,
//   "平面残差过大"              rms above 0.005, or a point that is not finite.
// The tolerances only count the points used (plane distance ≤ tolP and distance from the
// circle within the plane ≤ tolR); they never make a fit fail.
//
// A circle and its mirror through the centre give the same covariance, so the normal's
// sign is free; it is turned so that d ≥ 0, and the angle is the radius of the circle
// around the axis on the points' side: never above 90°. A 1.146° circle around any axis
// comes back as 1.146° (40 dB), not as its 178.85° supplement.
CircleFit fitPlaneCircle(const QVector3D *points, std::size_t count, float tolP, float tolR);
inline CircleFit fitPlaneCircle(const std::vector<QVector3D> &points, float tolP, float tolR)
{
    return fitPlaneCircle(points.data(), points.size(), tolP, tolR);
}
inline CircleFit fitPlaneCircle(const QVector<QVector3D> &points, float tolP, float tolR)
{
    return fitPlaneCircle(points.constData(), std::size_t(points.size()), tolP, tolR);
}

// count points on the circle of the given centre, radius in space and plane normal, each
// scaled onto the unit sphere, starting on the axis normal × reference (reference = y when
// the normal is nearly x, else x) and turning towards normal × that axis. Empty for
// count ≤ 0.
std::vector<QVector3D> makeCirclePoints(const QVector3D &centre, float radius, const QVector3D &normal,
                                        int count);

// A sphere point in drawing order (S2, S3, S1) as the Stokes triple (S1, S2, S3), the
// order in which the fit result's centre is sent.
inline QVector3D toStokesOrder(const QVector3D &drawn)
{
    return QVector3D(drawn.z(), drawn.x(), drawn.y());
}
