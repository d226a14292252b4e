// The application font from the file beside the program.
#include "appfont.h"

#include <QApplication>
#include <QFontDatabase>

QString installApplicationFont(const QString &fontFile)
{
    // addApplicationFont gives -1 for a missing or unreadable file, and the family list for -1 is
    // empty, so both failures end at the check below with the default font kept.
    const int id = QFontDatabase::addApplicationFont(fontFile);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return QString();
    QFont font = QApplication::font();
    font.setFamily(families.first());
    font.setPixelSize(16);
    QApplication::setFont(font);
    return families.first();
}
