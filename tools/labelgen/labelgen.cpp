// Draws the sphere viewer's six axis-label images from a font file: each glyph in
// opaque rgb(64, 64, 64) on a transparent background, 614 x 756 RGBA.
//
// Every texel carries the glyph's grey, the transparent ones too (alpha 0), so that
// linear filtering at the glyph's edge blends grey with grey and leaves no dark fringe.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kWidth = 614;
constexpr int kHeight = 756;
constexpr double kFill = 0.86; // share of the image the largest glyph may cover
constexpr QRgb kGlyphGrey = 64;

struct Label {
    const char *file;
    QChar glyph;
};

const Label kLabels[] = {
    {"Text_H.png", QChar('H')},     {"Text_V.png", QChar('V')},
    {"Text_Slash.png", QChar('/')}, {"Text_Backslash.png", QChar('\\')},
    {"Text_R.png", QChar('R')},     {"Text_L.png", QChar('L')},
};

QPainterPath glyphPath(const QRawFont &font, QChar character)
{
    const QVector<quint32> glyphs = font.glyphIndexesForString(QString(character));
    return glyphs.isEmpty() ? QPainterPath() : font.pathForGlyph(glyphs.first());
}

// One scale for all six, so that the labels share their letter size.
double commonScale(const QRawFont &font)
{
    double widest = 0, tallest = 0;
    for (const Label &label : kLabels) {
        const QRectF box = glyphPath(font, label.glyph).boundingRect();
        widest = qMax(widest, box.width());
        tallest = qMax(tallest, box.height());
    }
    if (widest <= 0 || tallest <= 0)
        return 0;
    return qMin(kFill * kWidth / widest, kFill * kHeight / tallest);
}

QImage drawLabel(const QPainterPath &path, double scale)
{
    QImage coverage(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = path.boundingRect();
        painter.translate(kWidth / 2.0, kHeight / 2.0);
        painter.scale(scale, scale);
        painter.translate(-box.center());
        painter.fillPath(path, Qt::white);
    }
    QImage label(kWidth, kHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kHeight; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(label.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            out[x] = qRgba(kGlyphGrey, kGlyphGrey, kGlyphGrey, qAlpha(in[x]));
    }
    return label;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 3) {
        err << "usage: labelgen FONT_FILE OUTPUT_FOLDER\n";
        return 2;
    }
    const QRawFont font(QString::fromLocal8Bit(argv[1]), 1000);
    const double scale = font.isValid() ? commonScale(font) : 0;
    if (scale <= 0) {
        err << "labelgen: no usable glyphs in " << argv[1] << '\n';
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (const Label &label : kLabels) {
        const QString path = folder + '/' + label.file;
        if (!drawLabel(glyphPath(font, label.glyph), scale).save(path, "PNG")) {
            err << "labelgen: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
