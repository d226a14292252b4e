// Start-up of Tolvar: the xcb platform, UTF-8 codec, the application font beside the program, the main window
// (fitted into the screen).
#include "appfont.h"
#include "mainwidget.h"
#include "screenfit.h"
#include "terminationsignals.h"
#include "x11platform.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    preferX11Platform();
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(TOLVAR_VERSION));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    installApplicationFont(QCoreApplication::applicationDirPath() + "/font.ttf");

    int result = 0;
    {
        MainWidget window;
        // A terminated program closes its window like the user would: sampling stops and
        // the instrument is released before it ends.
        TerminationSignals termination;
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, &QWidget::close);
        fitIntoScreen(&window);
        window.show();
        result = app.exec();
    }
    return result;
}
