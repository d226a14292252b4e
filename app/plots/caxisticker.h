#pragma once
// Time ticker of the curve plots: whole-second steps from a short list, so that the
// tick labels stay readable at any width.

#include "customplot.h"

class CAxisTicker : public QCPAxisTickerTime
{
public:
    // The step between major ticks, in seconds: 1, 2, 3, 4, 5, 10, 15 or 30.
    double getTickStep(const QCPRange &range) override;
};
