// The record table's CSV file.
#include "recordcsv.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

namespace recordcsv {

bool write(const QString &path, const polarcolumns::Selection &chosen, const QVector<QStringList> &rows,
           const QDate &today)
{
    // QSaveFile writes to a temporary file, and only commit puts it in place of the target.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&file);
    out.setCodec("utf-8");
    out << "Data File\n"
        << "+++++++++++++++++++++++++++++++++++++++\n"
        << QCoreApplication::translate("MainWidget", "日期:") << "\t" << today.toString(QStringLiteral("yyyy/MM/dd"))
        << "\n"
        << ">>>>>Begin Processed Spectral Data<<<<<\n"
        << polarcolumns::namesLine(chosen) << "\n";
    for (const QStringList &row : rows)
        out << polarcolumns::line(chosen, [&row](int column) { return row.value(column); }) << "\n";
    out.flush();
    if (out.status() != QTextStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace recordcsv
