#pragma once
// The units in which the application shows optical power. The library gives power in
// nanowatts; the read-out panel picks the unit, the curves follow it.

#include <QString>

struct PowerUnit {
    double nanowatts;  // in one of this unit
    const char *name;
};

// A unit once shown is kept for values down to this fraction of one of it: light that
// sits on a threshold and jitters by a few per mille would otherwise flip the unit, and
// with it the read-out and the power plot, several times a second.
constexpr double kPowerUnitStayFraction = 0.95;

// The unit a value in nW is shown in: W, mW or uW from 1 of them on, otherwise (also
// for a negative value) nW. Given the unit shown so far, a larger one is still taken from
// 1 of it on, but that unit and the smaller ones hold from kPowerUnitStayFraction of one.
const PowerUnit &powerUnitOf(double nW, const PowerUnit *shown = nullptr);
// Nanowatts in one unit of the given name; 1 for "nW" and any name not known.
double powerUnitFactor(const QString &name);
