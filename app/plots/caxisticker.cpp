// Tick step of the time axis.
#include "caxisticker.h"

double CAxisTicker::getTickStep(const QCPRange &range)
{
    static const QVector<double> steps = {1, 2, 3, 4, 5, 10, 15, 30};
    // The nearest step: 1 s for anything shorter, 30 s for anything longer.
    return pickClosest(range.size() / (tickCount() + 1e-10), steps);
}
