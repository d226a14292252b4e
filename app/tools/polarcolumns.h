#pragma once
// The seven quantities that the record table and the long-time measurement show and
// write, in their fixed order, and the text form of their values in files and cells.

#include "zentrovar.h"

#include <QString>

#include <array>
#include <functional>

namespace polarcolumns {

constexpr int kCount = 7;
// Which columns are chosen, in the order Azimuth, DOP, Ellipticity, Power, S1, S2, S3.
using Selection = std::array<bool, kCount>;

// "Azimuth", "DOP", "Ellipticity", "Power", "S1", "S2", "S3" (never translated).
QString name(int column);
// Power is S0 as the record holds it: no power coefficient, no display unit.
float value(const PolarResult &record, int column);
// Six significant digits, fixed or exponent form as printf's %g picks, "." as point.
QString valueText(float value);

// One CSV line without its line end: each chosen column's text followed by ",".
QString line(const Selection &chosen, const std::function<QString(int column)> &text);
QString namesLine(const Selection &chosen);
QString valuesLine(const Selection &chosen, const PolarResult &record);

}  // namespace polarcolumns
