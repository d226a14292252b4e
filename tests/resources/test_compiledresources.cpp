// One program's compiled-in resources: every path its sources, forms and style
// sheets name is there, the names other code relies on are there, and every image
// loads, at the size it was drawn for, and stands out on the background it sits on.
// Built once for Tolvar and once for Orbelune (RESOURCE_PROGRAM_TOLVAR or _ORBELUNE).
#include "resourcerefs.h"

#include <QDirIterator>
#include <QFile>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// A resource path that forms or code use, and the size the widget showing it gives it.
struct Named {
    const char *path;
    // A default QSize is -1 by -1, which isEmpty reports as empty, so the {} entries skip the size
    // check.
    QSize size; // empty: the layout does not fix it
};

// Paths the programs' forms and code are written against, with the sizes their
// buttons and labels give them.
#if defined(RESOURCE_PROGRAM_TOLVAR)
const QSize menuButton(120, 43), titleButton(32, 32), panelButton(30, 30), pageIcon(24, 24),
    tab(140, 40);
// Only the table selected by the build macro is compiled in. The shared QSize constants are the
// widget sizes these images must match.
const Named namedResources[] = {
    {":/image/stop.png", {}}, {":/image/start.png", {}}, {":/image/pause.png", {}},
    {":/image/quit.png", {}}, {":/image/upArrow.png", {}}, {":/image/upArrowPressed.png", {}},
    {":/image/downArrow.png", {}}, {":/image/downArrowPressed.png", {}},
    {":/image2/fileButton.png", menuButton}, {":/image2/fileButton_hover.png", menuButton},
    {":/image2/deviceButton.png", menuButton}, {":/image2/deviceButton_hover.png", menuButton},
    {":/image2/deviceButton_checked.png", menuButton}, {":/image2/toolsButton.png", menuButton},
    {":/image2/toolsButton_hover.png", menuButton}, {":/image2/toolsButton_checked.png", menuButton},
    {":/image2/mesureButton.png", menuButton}, {":/image2/mesureButton_hover.png", menuButton},
    {":/image2/mesureButton_checked.png", menuButton}, {":/image2/helpButton.png", menuButton},
    {":/image2/helpButton_hover.png", menuButton}, {":/image2/helpButton_checked.png", menuButton},
    {":/image2/buttonScanDev.png", pageIcon}, {":/image2/buttonOpenDev.png", pageIcon},
    {":/image2/buttonStart.png", pageIcon}, {":/image2/buttonStop.png", pageIcon},
    {":/image2/buttonContinue_hover.png", pageIcon}, {":/image2/buttonPause_hover.png", pageIcon},
    {":/image2/buttonAlign_hover.png", pageIcon}, {":/image2/buttonScrollShot_hover.png", pageIcon},
    {":/image2/button_showMin.png", titleButton}, {":/image2/button_showMax.png", titleButton},
    {":/image2/button_showNormal.png", titleButton}, {":/image2/button_close.png", titleButton},
    {":/image2/buttonCurve.png", tab}, {":/image2/buttonCurve_checked.png", tab},
    {":/image2/buttonManualRecord.png", tab}, {":/image2/buttonManualRecord_checked.png", tab},
    {":/image2/vexaroLog.png", QSize(275, 50)},
    {":/image2/packupButton_pressed.png", panelButton}, {":/image2/buttonPackup_checked.png", panelButton},
    {":/image2/buttonExpand.png", panelButton}, {":/image2/buttonZoom_checked.png", panelButton},
    {":/image2/expandButton_pressed.png", panelButton},
    {":/image2/expand.png", panelButton}, {":/image2/shrink.png", panelButton},
    {":/image2/spin_up.png", {}}, {":/image2/spin_down.png", {}},
    {":/image2/checkbox_checked.png", QSize(16, 16)}, {":/image2/checkbox_unchecked.png", QSize(16, 16)},
    {":/image2/combo_arrow.png", {}},
};
#elif defined(RESOURCE_PROGRAM_ORBELUNE)
// This table includes SVG files. Those load through QImageReader like the PNG files.
const QSize panelButton(30, 30), textIcon(14, 14);
const Named namedResources[] = {
    {":/image/expand.png", panelButton}, {":/image/shrink.png", panelButton},
    {":/image/setting.png", panelButton}, {":/image/view.png", textIcon},
    {":/image/clear.png", textIcon}, {":/image/saveView.png", {}},
    {":/image/openView.png", {}}, {":/image/zoomHome.png", {}},
    {":/image/up_arrow.svg", {}}, {":/image/down_arrow.svg", {}},
};
#else
#error "build with RESOURCE_PROGRAM_TOLVAR or RESOURCE_PROGRAM_ORBELUNE"
#endif

// One line of an image manifest: ":/resource WIDTH HEIGHT BACKGROUND[,...] FILE".
struct DrawnImage {
    QString path;
    QSize size;
    // Taken from the first colour of the comma-separated BACKGROUND field.
    QColor background; // the usual one
};

std::vector<DrawnImage> drawnImages()
{
    std::vector<DrawnImage> out;
    // RESOURCE_MANIFESTS is a comma-separated list of manifest files fixed at build time; empty
    // entries are skipped.
    const QStringList manifests = QStringLiteral(RESOURCE_MANIFESTS).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &name : manifests) {
        QFile file(name);
        // A manifest that fails to open is recorded as a failure, and the remaining manifests are
        // still read.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(name);
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Only lines with exactly five space-separated fields count; any other line is
            // ignored. For example ":/a.png 32 32 1e1e1e,ffffff a.svg" gives a 32×32 size and the
            // background #1e1e1e.
            if (f.size() == 5)
                out.push_back({f[0], QSize(f[1].toInt(), f[2].toInt()),
                               QColor(QLatin1Char('#') + f[3].section(QLatin1Char(','), 0, 0))});
        }
    }
    return out;
}

// Weighted brightness with integer weights summing to 1000, so the result stays in the range 0 to
// 255; white gives 255.
int luma(QRgb c) { return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000; }

// The largest brightness difference between the background and the image laid on it.
int strongestContrast(const QImage &image, const QColor &background)
{
    // RGB32 has no alpha channel. The image is painted over the filled background, so transparent
    // pixels show the background.
    QImage laid(image.size(), QImage::Format_RGB32);
    laid.fill(background);
    {
        // The painter is scoped so that it ends before the pixels are read.
        QPainter p(&laid);
        p.drawImage(0, 0, image);
    }
    const int bg = luma(background.rgb());
    int best = 0;
    for (int y = 0; y < laid.height(); ++y)
        for (int x = 0; x < laid.width(); ++x)
            best = std::max(best, std::abs(luma(laid.pixel(x, y)) - bg));
    return best;
}

TEST(CompiledResources, EveryPathTheSourcesNameExists)
{
    // The folders are given relative to PROJECT_SOURCE_DIR, and the report names files relative to
    // it as well.
    const QStringList folders = QStringLiteral(RESOURCE_SCAN_FOLDERS).split(QLatin1Char(','));
    const auto refs = resourcecheck::referencesUnder(QStringLiteral(PROJECT_SOURCE_DIR), folders);
    const QString missing = resourcecheck::missingReport(refs);
    EXPECT_TRUE(missing.isEmpty()) << refs.size() << " references in " << qPrintable(folders.join(", "))
                                   << "; these name nothing in the program's resources:\n"
                                   << qPrintable(missing);
}

TEST(CompiledResources, NamesTheFormsAreWrittenAgainstExist)
{
    for (const Named &n : namedResources) {
        const QString path = QString::fromLatin1(n.path);
        // The reader is used instead of QImage directly so that a failure comes with its error
        // string.
        QImageReader reader(path);
        const QImage image = reader.read();
        if (image.isNull()) {
            ADD_FAILURE() << n.path << ": " << qPrintable(reader.errorString());
            continue;
        }
        // The size is compared only where the layout fixes one.
        if (!n.size.isEmpty()) {
            EXPECT_EQ(image.size(), n.size) << n.path;
        }
    }
}

TEST(CompiledResources, DrawnImagesLoadAtTheirSizeAndStandOut)
{
    const std::vector<DrawnImage> images = drawnImages();
    // An empty list means no manifest line was read, which would otherwise let the loop pass
    // without checking anything.
    EXPECT_FALSE(images.empty());
    for (const DrawnImage &d : images) {
        const QImage image(d.path);
        if (image.isNull()) {
            ADD_FAILURE() << qPrintable(d.path) << " does not load";
            continue;
        }
        EXPECT_EQ(image.size(), d.size) << qPrintable(d.path);
        // An alpha channel is required so that the background shows around the drawing.
        EXPECT_TRUE(image.hasAlphaChannel()) << qPrintable(d.path);
        // A blank render, or strokes in a colour meant for another background, shows
        // as too little contrast on the background the image was drawn for.
        EXPECT_GE(strongestContrast(image, d.background), 100)
            << qPrintable(d.path) << " on " << qPrintable(d.background.name());
    }
}

TEST(CompiledResources, EveryCompiledInImageLoads)
{
    int images = 0;
    // Walks every file in the resources linked into this process.
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Skips resources under Qt's own prefix.
        if (path.startsWith(QLatin1String(":/qt-project.org/")))
            continue; // Qt's own
        // Files whose content no image plugin recognises are skipped, but .svg files are kept by
        // name, so an unreadable SVG still fails.
        if (QImageReader::imageFormat(path).isEmpty() && !path.endsWith(QLatin1String(".svg")))
            continue;
        ++images;
        QImageReader reader(path);
        EXPECT_FALSE(reader.read().isNull()) << qPrintable(path) << ": " << qPrintable(reader.errorString());
    }
    // Fails if the walk found no images at all, which would otherwise pass trivially.
    EXPECT_GT(images, 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // images need no platform
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
