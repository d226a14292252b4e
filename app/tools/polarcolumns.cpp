// Names, values and CSV lines of the seven recorded quantities.
#include "polarcolumns.h"

namespace polarcolumns {

QString name(int column)
{
    static const char *const names[kCount] = {"Azimuth", "DOP", "Ellipticity", "Power", "S1", "S2", "S3"};
    // There is no range check: column must lie in 0 to kCount-1.
    return QString::fromLatin1(names[column]);
}

float value(const PolarResult &record, int column)
{
    // Any column other than 0 to 5, out-of-range ones included, reads s3.
    switch (column) {
    case 0: return record.azimuth;
    case 1: return record.dop;
    case 2: return record.ellipticity;
    case 3: return record.s0;
    case 4: return record.s1;
    case 5: return record.s2;
    default: return record.s3;
    }
}

QString valueText(float value)
{
    // 123.4567 gives "123.457" and 0.0000123 gives "1.23e-05".
    return QString::number(double(value), 'g', 6);
}

QString line(const Selection &chosen, const std::function<QString(int)> &text)
{
    QString out;
    for (int column = 0; column < kCount; ++column) {
        if (chosen[column])
            out += text(column) + QLatin1Char(',');
    }
    return out;
}

QString namesLine(const Selection &chosen)
{
    return line(chosen, name);
}

QString valuesLine(const Selection &chosen, const PolarResult &record)
{
    return line(chosen, [&record](int column) { return valueText(value(record, column)); });
}

}  // namespace polarcolumns
