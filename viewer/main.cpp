// Orbelune's entry: start-token check, log, application font, the panel.
#include "sphctrlwidget.h"
#include "startup.h"
#include "viewerlog.h"

#include <QApplication>
#include <QTextCodec>

#include <memory>

int main(int argc, char *argv[])
{
    // Runs before the QApplication is created.
    setViewerSurfaceFormat();

    auto app = std::make_unique<QApplication>(argc, argv);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    registerViewerMetaTypes();
    // Opened before the token check, so a rejected start is still recorded.
    setupViewerLog("./log");
    viewerLogInfo("run");

    if (!hasStartToken(argc, argv)) {
        viewerLogError(QStringLiteral("Param error, %1").arg(firstArgument(argc, argv)), "Param");
        // The log is closed and the application destroyed before returning 0.
        closeViewerLog();
        app.reset();
        return 0;
    }
    loadApplicationFont();

    auto panel = std::make_unique<SphCtrlWidget>();
    panel->show();
    const int result = app->exec();
    // The panel goes before the application, as widgets must not outlive QApplication; its
    // destructor also closes the log.
    panel.reset();
    app.reset();
    return result;
}
