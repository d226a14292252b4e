// The one table of power units.
#include "powerunits.h"

#include <iterator>

namespace {

// Largest first, as the read-out tests them; nW last, for everything below 1 uW.
constexpr PowerUnit kUnits[] = {{1e9, "W"}, {1e6, "mW"}, {1e3, "uW"}, {1, "nW"}};

}  // namespace

const PowerUnit &powerUnitOf(double nW, const PowerUnit *shown)
{
    for (const PowerUnit &unit : kUnits) {
        const bool held = shown && unit.nanowatts <= shown->nanowatts;
        if (nW >= unit.nanowatts * (held ? kPowerUnitStayFraction : 1.0))
            return unit;
    }
    return kUnits[std::size(kUnits) - 1];
}

double powerUnitFactor(const QString &name)
{
    for (const PowerUnit &unit : kUnits) {
        if (name == QLatin1String(unit.name))
            return unit.nanowatts;
    }
    return 1.0;
}
