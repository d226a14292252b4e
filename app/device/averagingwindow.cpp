// Averaging window: trimmed append and the mean over the records it holds.
#include "averagingwindow.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDegToRad = M_PI / 180.0;
}

void AveragingWindow::append(const PolarResult &rec, int count)
{
    records.append(rec);
    // A count below 1 is treated as 1. With 5 records held and count 3, excess is 2 and the two
    // oldest go.
    const int excess = records.size() - std::max(count, 1);
    if (excess > 0)
        records.remove(0, excess);
}

PolarResult AveragingWindow::average(int count) const
{
    PolarResult mean{};
    // Only the newest n records are averaged, even when more are held because count has shrunk
    // since the last append.
    const int n = std::min(records.size(), std::max(count, 1));
    if (n == 0)
        return mean;

    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, ellipticity = 0, ellipticityTan = 0, dop = 0, s3Ratio = 0;
    double cos2 = 0, sin2 = 0;
    for (auto it = records.cend() - n; it != records.cend(); ++it) {
        s0 += it->s0;
        s1 += it->s1;
        s2 += it->s2;
        s3 += it->s3;
        ellipticity += it->ellipticity;
        ellipticityTan += it->ellipticityTan;
        dop += it->dop;
        s3Ratio += it->s3Ratio;
        cos2 += std::cos(2.0 * it->azimuth * kDegToRad);
        sin2 += std::sin(2.0 * it->azimuth * kDegToRad);
    }
    mean.s0 = float(s0 / n);
    mean.s1 = float(s1 / n);
    mean.s2 = float(s2 / n);
    mean.s3 = float(s3 / n);
    // Averaging the doubled angles handles azimuths on either side of the ±90° seam. For 89° and
    // −89°, 2θ is 178° and −178°, and their mean vector points to 180°. That gives 90°, where a
    // plain mean would give 0°.
    mean.azimuth = float(0.5 * std::atan2(sin2, cos2) / kDegToRad);
    mean.ellipticity = float(ellipticity / n);
    mean.ellipticityTan = float(ellipticityTan / n);
    mean.dop = float(dop / n);
    mean.s3Ratio = float(s3Ratio / n);
    return mean;
}
