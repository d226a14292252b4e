#pragma once
// The long-time measurement's arithmetic (units, interval, duration, progress) and its
// CSV file, appended one row per tick. Pure logic and plain file I/O, no widgets.

#include "polarcolumns.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace ltm {

// Unit indexes of the interval and duration boxes: "s", "min", "h", "day".
enum Unit { Seconds = 0, Minutes = 1, Hours = 2, Days = 3 };

// The value in milliseconds, multiplied in the order x1000, x60, x60, x24 as far as
// the unit goes (a day is 24 hours).
double toMilliseconds(double value, int unit);
// The timer interval, truncated toward zero; none when it falls outside 1 ms to the
// timer's 32-bit range.
std::optional<int> intervalMs(double value, int unit);
// The duration, truncated toward zero (exact for every value the form allows).
qint64 durationMs(int value, int unit);
// Elapsed share of the duration in percent, truncated toward zero.
int progressPercent(qint64 elapsedMs, qint64 durationMs);

// Appends one row to the file, first writing the header when the file is empty; the
// folder is not created. UTF-8, LF line ends. False when the file could not be
// opened or written.
bool appendRow(const QString &path, const polarcolumns::Selection &chosen, const PolarResult &record,
               const QDate &today);

}  // namespace ltm
