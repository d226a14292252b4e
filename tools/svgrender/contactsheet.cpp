// contactsheet: every image of the given manifests at its own size on the UI's
// backgrounds, and four times larger on the backgrounds it is drawn for, in one PNG.
//   contactsheet OUTPUT.png [--only REGEX] [--zoom N] MANIFEST...
// A manifest line: ":/resource WIDTH HEIGHT BACKGROUND[,BACKGROUND...] FILE.png".
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One manifest line that passed the filter: the resource name shown in the label, the image loaded
// from the line's file, and the backgrounds its zoomed cells are drawn on.
struct Entry {
    QString resource;
    QImage image;
    QList<QColor> backgrounds;
};

// The panels, bars and pop-ups the images are drawn on.
const QList<QColor> uiBackgrounds = {
    QColor("#2D2E32"), QColor("#1F2022"), QColor("#26292D"), QColor("#16171A"),
    QColor("#27292D"), QColor(50, 50, 50), QColor(62, 65, 71), QColor(Qt::white)};

constexpr int pad = 8;
constexpr int labelWidth = 300;
// Changed only by main, from --zoom, before any row is measured; rowHeight, rowWidth and drawRow
// all read it, so sizing and drawing agree.
int zoom = 4;

// Lines without exactly five space-separated fields, or whose resource the unanchored `only`
// pattern does not match, are skipped silently. An image that will not load stops the whole run
// with false, though entries from earlier lines stay in `out`.
bool readManifest(const QString &path, const QRegularExpression &only, std::vector<Entry> &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "contactsheet: cannot read %s\n", qPrintable(path));
        return false;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList f = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() != 5 || !only.match(f[0]).hasMatch())
            continue;
        Entry e{f[0], QImage(f[4]), {}};
        if (e.image.isNull()) {
            std::fprintf(stderr, "contactsheet: cannot load %s\n", qPrintable(f[4]));
            return false;
        }
        // Backgrounds are hex digits without the '#', so "2D2E32,FFFFFF" gives two zoomed cells on
        // those two colours.
        for (const QString &bg : f[3].split(QLatin1Char(',')))
            e.backgrounds.append(QColor(QLatin1Char('#') + bg));
        out.push_back(e);
    }
    return true;
}

// Removes "NAME VALUE" from the arguments and returns VALUE, or `fallback`.
QString takeOption(QStringList &args, const QString &name, const QString &fallback)
{
    // Only the first occurrence is taken. A name with no value after it stays in `args` and gets
    // the fallback.
    const int at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    const QString value = args.at(at + 1);
    args.erase(args.begin() + at, args.begin() + at + 2);
    return value;
}

// Every cell of the row shares this height, and the unzoomed images are centred in it. For
// example, a 24-pixel-high image at zoom 4 gives 96 + 16 = 112.
int rowHeight(const Entry &e) { return zoom * e.image.height() + 2 * pad; }

// For example, a 24-wide image with the eight UI backgrounds and two of its own at zoom 4 gives
// 300 + 8 × 40 + 2 × 112 = 844.
int rowWidth(const Entry &e)
{
    const int w = e.image.width();
    return labelWidth + uiBackgrounds.size() * (w + 2 * pad) + e.backgrounds.size() * (zoom * w + 2 * pad);
}

// One cell: the background, and the image at `scale` centred in it.
int drawCell(QPainter &p, int x, int y, int height, const QImage &image, const QColor &bg, int scale)
{
    // Returns the x just past the cell, so calls chain left to right along a row.
    const QSize size = image.size() * scale;
    const int width = size.width() + 2 * pad;
    p.fillRect(x, y, width, height, bg);
    p.drawImage(QRect(QPoint(x + pad, y + (height - size.height()) / 2), size), image);
    return x + width;
}

void drawRow(QPainter &p, int y, const Entry &e)
{
    const int h = rowHeight(e);
    p.setPen(QColor(230, 230, 230));
    p.drawText(QRect(pad, y, labelWidth - 2 * pad, h), Qt::AlignVCenter | Qt::TextWordWrap,
               QStringLiteral("%1\n%2 x %3").arg(e.resource).arg(e.image.width()).arg(e.image.height()));
    int x = labelWidth;
    for (const QColor &bg : uiBackgrounds)
        x = drawCell(p, x, y, h, e.image, bg, 1);
    for (const QColor &bg : e.backgrounds)
        x = drawCell(p, x + 1, y, h, e.image, bg, zoom);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QRegularExpression only(QStringLiteral("."));
    only.setPattern(takeOption(args, QStringLiteral("--only"), only.pattern()));
    // A value that is not a number reads as 0 and is clamped up to 1.
    zoom = std::clamp(takeOption(args, QStringLiteral("--zoom"), QString::number(zoom)).toInt(), 1, 32);
    // With the options removed, args[0] is the output and at least one manifest must follow.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: contactsheet OUTPUT.png [--only REGEX] [--zoom N] MANIFEST...\n");
        return 2;
    }
    std::vector<Entry> entries;
    for (const QString &manifest : args.mid(1)) {
        if (!readManifest(manifest, only, entries))
            return 1;
    }
    // Each row adds one pixel to the height, matching the step of y below, so a grey line
    // separates the rows.
    int width = labelWidth, height = 0;
    for (const Entry &e : entries) {
        width = std::max(width, rowWidth(e));
        height += rowHeight(e) + 1;
    }
    // At least one pixel high, so that a filter matching nothing still gives an image that can be
    // saved.
    QImage sheet(width, std::max(height, 1), QImage::Format_RGB32);
    sheet.fill(QColor(90, 90, 90));
    QPainter p(&sheet);
    int y = 0;
    for (const Entry &e : entries) {
        drawRow(p, y, e);
        y += rowHeight(e) + 1;
    }
    p.end();
    if (!sheet.save(args.at(0))) {
        std::fprintf(stderr, "contactsheet: cannot write %s\n", qPrintable(args.at(0)));
        return 1;
    }
    std::printf("contactsheet: %zu images in %s\n", entries.size(), qPrintable(args.at(0)));
    return 0;
}
