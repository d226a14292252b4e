// Start-token check and application font of the viewer.
#include "startup.h"

#include "ipcframe.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSurfaceFormat>

#include <cstdint>
#include <cstring>

void setViewerSurfaceFormat()
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    QSurfaceFormat::setDefaultFormat(format);
}

void registerViewerMetaTypes()
{
    // Without it the queued pid signal is dropped and the watchdog never starts.
    qRegisterMetaType<int64_t>("int64_t");
}

bool hasStartToken(int argc, char **argv)
{
    // The start token is compared as Latin-1 bytes with strcmp, so a prefix or extra characters
    // fail the check.
    return argc >= 2 && argv[1] && std::strcmp(argv[1], kViewerStartToken.toLatin1().constData()) == 0;
}

QString firstArgument(int argc, char **argv)
{
    return argc >= 2 && argv[1] ? QString::fromLocal8Bit(argv[1]) : QString();
}

void loadApplicationFont()
{
    // The path comes from the executable's directory, not the working directory; if the file fails
    // to load, the id is -1 and the family list is empty.
    const int id = QFontDatabase::addApplicationFont(QCoreApplication::applicationDirPath()
                                                     + QStringLiteral("/font.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return;
    // Starting from the current application font keeps its other attributes and changes only the
    // family and size.
    QFont font = QApplication::font();
    font.setFamily(families.first());
    // A pixel size fixes the text height in device pixels rather than points.
    font.setPixelSize(16);
    QApplication::setFont(font);
}
