#pragma once
// Curve points the sampling thread gathers between two refreshes of the plots.

#include "zentrovar.h"

#include <QVector>

// Eight series of equal length: time (s), S1, S2, S3, azimuth (°), ellipticity
// angle (°), DOP (%), S0 (power, nW). Whoever holds the pointer owns the batch.
struct CurveBatch
{
    // About two seconds at the top rate: enough for a GUI that misses a few refreshes.
    static constexpr int kMaxPoints = 400;

    QVector<double> time;
    QVector<double> s1;
    QVector<double> s2;
    QVector<double> s3;
    QVector<double> azimuth;
    QVector<double> ellipticity;
    QVector<double> dop;
    QVector<double> s0;

    int size() const { return time.size(); }
    // Appends one result; a full batch drops its oldest point first.
    void append(const PolarResult &rec);
    // Drops the oldest count points from every series.
    void removeFirst(int count);
};
