// Tick step of the time axis.
#include "caxisticker.h"

double CAxisTicker::getTickStep(const QCPRange &range)
{
    static const QVector<double> steps = {1, 2, 3, 4, 5, 10, 15, 30};
    const double exact = range.size() / (tickCount() + 1e-10);
    if (exact < 1)
        return 1;
    return pickClosest(exact, steps);
}
