// Curve batch: bounded append and removal over its eight series at once.
#include "curvebatch.h"

#include <algorithm>

namespace {

template <typename Fn>
void forEachSeries(CurveBatch &batch, Fn fn)
{
    // Covers all eight series, so a removal keeps their lengths equal.
    for (QVector<double> *series : {&batch.time, &batch.s1, &batch.s2, &batch.s3, &batch.azimuth,
                                    &batch.ellipticity, &batch.dop, &batch.s0})
        fn(*series);
}

}  // namespace

void CurveBatch::append(const PolarResult &rec)
{
    // At 400 points, size − 400 + 1 = 1 oldest point goes, so the batch stays at kMaxPoints after
    // the append.
    if (size() >= kMaxPoints)
        removeFirst(size() - kMaxPoints + 1);
    time.append(rec.time);
    s1.append(rec.s1);
    s2.append(rec.s2);
    s3.append(rec.s3);
    azimuth.append(rec.azimuth);
    ellipticity.append(rec.ellipticity);
    dop.append(rec.dop);
    s0.append(rec.s0);
}

void CurveBatch::removeFirst(int count)
{
    // Clamped to the held size; a zero or negative count does nothing.
    count = std::min(count, size());
    if (count <= 0)
        return;
    forEachSeries(*this, [count](QVector<double> &series) { series.remove(0, count); });
}
