// Qt's xcb platform unless another was chosen.
#include "x11platform.h"

#include <QByteArray>
#include <QtGlobal>

void preferX11Platform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}
