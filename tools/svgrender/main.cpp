// svgrender: draws hand-made SVG icon sources into a PNG at build time.
//   svgrender OUTPUT.png WIDTHxHEIGHT [--color #RRGGBB] [--box WxH] FILE.svg ...
#include "svgrender.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<svgrender::Job> job = svgrender::parseCommandLine(app.arguments().mid(1), &error);
    if (!job) {
        std::fprintf(stderr, "svgrender: %s\n", qPrintable(error));
        return 2;
    }
    const std::optional<QImage> image = svgrender::render(*job, &error);
    if (!image) {
        std::fprintf(stderr, "svgrender: %s: %s\n", qPrintable(job->output), qPrintable(error));
        return 1;
    }
    // Written whole or not at all, so an interrupted build never leaves half a PNG
    // that the next build would take as up to date.
    QSaveFile out(job->output);
    if (!out.open(QIODevice::WriteOnly) || !image->save(&out, "PNG") || !out.commit()) {
        std::fprintf(stderr, "svgrender: cannot write %s: %s\n", qPrintable(job->output),
                     qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
