#pragma once
// The record table's CSV export: a header block, the chosen columns' names, one line
// per table row. Written through a save file, so a failed export leaves the user's
// earlier file as it was.

#include "polarcolumns.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace recordcsv {

// rows[r][c] is the text of table row r, column c (all seven columns).
bool write(const QString &path, const polarcolumns::Selection &chosen, const QVector<QStringList> &rows,
           const QDate &today);

}  // namespace recordcsv
