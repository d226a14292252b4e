// Jacobi eigen-solver for the covariance of the circle fit.
#include "symmetriceigen.h"

#include <cmath>

namespace {

constexpr int kMaxRotations = 50;
constexpr double kNegligible = 1e-12;

struct Pivot {
    int p, q;
};

// The off-diagonal element of largest magnitude; a later one wins only when strictly larger.
Pivot largestOffDiagonal(const Matrix3 &a)
{
    Pivot pivot{0, 1};
    if (std::fabs(a[0][2]) > std::fabs(a[pivot.p][pivot.q]))
        pivot = {0, 2};
    if (std::fabs(a[1][2]) > std::fabs(a[pivot.p][pivot.q]))
        pivot = {1, 2};
    return pivot;
}

// Zeroes a[p][q] by a plane rotation of a and accumulates it into v.
void rotate(Matrix3 &a, Matrix3 &v, Pivot pivot)
{
    const int p = pivot.p, q = pivot.q, k = 3 - p - q;
    const double apq = a[p][q];
    const double theta = (a[q][q] - a[p][p]) * 0.5 / apq;
    double t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
    if (theta < 0)
        t = -t;
    const double c = 1.0 / std::sqrt(t * t + 1.0);
    const double s = t * c;

    a[p][p] -= t * apq;
    a[q][q] += t * apq;
    a[p][q] = a[q][p] = 0.0;
    const double akp = a[k][p], akq = a[k][q];
    a[k][p] = a[p][k] = akp * c - akq * s;
    a[k][q] = a[q][k] = akp * s + akq * c;

    for (auto &row : v) {
        const double vp = row[p], vq = row[q];
        row[p] = vp * c - vq * s;
        row[q] = vp * s + vq * c;
    }
}

}  // namespace

Vector3 smallestEigenvector(Matrix3 a)
{
    Matrix3 v{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (int n = 0; n < kMaxRotations; ++n) {
        const Pivot pivot = largestOffDiagonal(a);
        if (std::fabs(a[pivot.p][pivot.q]) < kNegligible)
            break;
        rotate(a, v, pivot);
    }
    int j = a[1][1] < a[0][0] ? 1 : 0;
    if (a[2][2] < a[j][j])
        j = 2;
    return {v[0][j], v[1][j], v[2][j]};
}
