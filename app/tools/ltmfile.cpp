// Long-time measurement: unit arithmetic and the appended CSV file.
#include "ltmfile.h"

#include <QFile>
#include <QTextStream>

#include <climits>
#include <cmath>

namespace ltm {

double toMilliseconds(double value, int unit)
{
    // Each step applies only when the unit reaches it: 2 in Hours gives 2 x 1000 x 60 x 60 =
    // 7,200,000 ms. An index below Seconds acts as seconds, one above Days as days.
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
    // The negated test also rejects NaN. A value under 1 ms, such as 0.0005 s, truncates to 0 and
    // gives none.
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
    // A zero or negative duration counts as complete.
    if (durationMs <= 0)
        return 100;
    // There is no clamp: 250 of 1000 ms gives 25, while 1500 of 1000 ms gives 150.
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

Append appendRows(const QString &path, const polarcolumns::Selection &chosen, const std::vector<RowRun> &runs,
                  const QDate &today)
{
    QFile file(path);
    // Append mode creates a missing file but never its folder, which gives NotOpened.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return Append::NotOpened;
    // This one size both decides whether the header is written and is the point the file is cut
    // back to.
    const qint64 sizeBefore = file.size();
    QTextStream out(&file);
    out.setCodec("UTF-8");
    if (sizeBefore == 0)
        writeHeader(out, chosen, today);
    for (const RowRun &run : runs) {
        const QString row = polarcolumns::valuesLine(chosen, run.record) + "\n";
        // A run with rows n writes the identical line n times.
        for (qint64 i = 0; i < run.rows; ++i)
            out << row;
    }
    out.flush();
    // Both stream and device errors count. Closing writes out buffered data and can fail too,
    // hence the second check after close.
    const bool flushed = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    if (flushed && file.error() == QFileDevice::NoError)
        return Append::Written;
    // A row cut short would run into the next one written.
    QFile::resize(path, sizeBefore);
    return Append::WriteFailed;
}

}  // namespace ltm
