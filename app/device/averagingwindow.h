#pragma once
// The averaging window behind the record table: the newest results and their mean.

#include "zentrovar.h"

#include <QVector>

class AveragingWindow
{
public:
    // Appends rec, then keeps only the newest count results.
    void append(const PolarResult &rec, int count);
    // Mean of the newest min(held, count) results; all zero when none is held. The
    // azimuth is an axis (−90° and +90° are one direction), so it is averaged as half
    // the angle of the mean of (cos 2θ, sin 2θ); the time stays 0.
    PolarResult average(int count) const;
    int size() const { return records.size(); }

private:
    QVector<PolarResult> records;  // oldest first
};
