#pragma once
// The units in which the application shows optical power. The library gives power in
// nanowatts; the read-out panel picks the unit, the curves follow it.

#include <QString>

struct PowerUnit {
    double nanowatts;  // in one of this unit
    const char *name;
};

// The unit a value in nW is shown in: W, mW or uW from 1 of them on, otherwise (also
// for a negative value) nW.
const PowerUnit &powerUnitOf(double nW);
// Nanowatts in one unit of the given name; 1 for "nW" and any name not known.
double powerUnitFactor(const QString &name);
