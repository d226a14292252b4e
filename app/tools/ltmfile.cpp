// Long-time measurement: unit arithmetic and the appended CSV file.
#include "ltmfile.h"

#include <QFile>
#include <QTextStream>

#include <climits>
#include <cmath>

namespace ltm {

double toMilliseconds(double value, int unit)
{
    double ms = value * 1000;
    if (unit >= Minutes)
        ms *= 60;
    if (unit >= Hours)
        ms *= 60;
    if (unit >= Days)
        ms *= 24;
    return ms;
}

std::optional<int> intervalMs(double value, int unit)
{
    const double ms = std::trunc(toMilliseconds(value, unit));
    if (!(ms >= 1 && ms <= double(INT_MAX)))
        return std::nullopt;
    return int(ms);
}

qint64 durationMs(int value, int unit)
{
    return qint64(toMilliseconds(double(qint64(value)), unit));
}

int progressPercent(qint64 elapsedMs, qint64 durationMs)
{
    if (durationMs <= 0)
        return 100;
    return int(double(elapsedMs) / double(durationMs) * 100);
}

namespace {

void writeHeader(QTextStream &out, const polarcolumns::Selection &chosen, const QDate &today)
{
    out << "Data File\n"
        << "+++++++++++++++++++++++++++++++++++++++\n"
        << QStringLiteral("日期:") << "," << today.toString(QStringLiteral("yyyy/MM/dd")) << "\n"
        << "++++++++++++++++++begin++++++++++++++++\n"
        << polarcolumns::namesLine(chosen) << "\n";
}

}  // namespace

bool appendRow(const QString &path, const polarcolumns::Selection &chosen, const PolarResult &record,
               const QDate &today)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    if (file.pos() == 0)
        writeHeader(out, chosen, today);
    out << polarcolumns::valuesLine(chosen, record) << "\n";
    out.flush();
    const bool written = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

}  // namespace ltm
