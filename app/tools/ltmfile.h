#pragma once
// The long-time measurement's arithmetic (units, interval, duration, progress) and its
// CSV file, appended at every tick. Pure logic and plain file I/O, no widgets.

#include "polarcolumns.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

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

// A record and the number of consecutive rows that show it.
struct RowRun {
    PolarResult record;
    qint64 rows = 1;
};

// What became of an append.
enum class Append { Written, NotOpened, WriteFailed };

// Appends the runs' rows in order, first writing the header when the file is empty;
// the folder is not created. UTF-8, LF line ends. A write that fails part-way (a full
// disk) is taken back: the file is cut to its size before, so it still ends with its
// last complete row.
Append appendRows(const QString &path, const polarcolumns::Selection &chosen, const std::vector<RowRun> &runs,
                  const QDate &today);

}  // namespace ltm
