// Layered SVG to image rendering and the renderer's command line.
#include "svgrender.h"

#include <QColor>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace svgrender {

namespace {

// Collects what Qt reports while a drawing is read and painted; Qt's SVG code warns
// through the message handler rather than failing.
class WarningCollector
{
public:
    // Installs the collecting handler and keeps the one it replaces; the destructor puts that one
    // back. The handler is process-wide, so anything logged while a collector lives is gathered.
    WarningCollector() { previous = qInstallMessageHandler(&WarningCollector::collect); }
    ~WarningCollector() { qInstallMessageHandler(previous); }
    WarningCollector(const WarningCollector &) = delete;
    WarningCollector &operator=(const WarningCollector &) = delete;

    // Swaps the shared list out, leaving it empty for the next layer.
    QStringList take()
    {
        QStringList out;
        out.swap(messages());
        return out;
    }

private:
    // A function-local static, because `collect` is a plain function pointer with no object to
    // hold the list.
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        // Debug and info messages are dropped; warnings, critical and fatal messages count as
        // failures.
        if (type != QtDebugMsg && type != QtInfoMsg)
            messages().append(msg);
    }
    QtMessageHandler previous = nullptr;
};

// Returns false so that callers can write `return fail(...)`; a null `error` is allowed.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The area a drawing of `natural` proportions takes inside `box`, centred in `image`.
QRectF fittedRect(const QSizeF &natural, const QSize &box, const QSize &image)
{
    // For example, a 16 × 16 drawing with box 20x10 in a 24 × 24 image is fitted to 10 × 10 at (7,
    // 7). A drawing with no natural size fills the area, unscaled by aspect.
    QSizeF area = box.isEmpty() ? QSizeF(image) : QSizeF(box);
    QSizeF fitted = natural.isEmpty() ? area : natural.scaled(area, Qt::KeepAspectRatio);
    return QRectF(QPointF((image.width() - fitted.width()) / 2.0,
                          (image.height() - fitted.height()) / 2.0),
                  fitted);
}

bool drawLayer(QPainter &painter, const Layer &layer, const QSize &imageSize, QString *error)
{
    QFile file(layer.file);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(layer.file, file.errorString()));
    QByteArray svg = file.readAll();
    // The colour goes into the text before parsing, so `currentColor` resolves to it while the
    // renderer reads the drawing.
    if (!layer.color.isEmpty())
        svg = withRootColor(svg, layer.color);

    // Created before the renderer, so parse warnings are caught as well as paint warnings. Its
    // destruction on every return restores the previous handler.
    WarningCollector warnings;
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return fail(error, QStringLiteral("%1 is not a drawing Qt can read").arg(layer.file));
    renderer.render(&painter, fittedRect(renderer.viewBoxF().size(), layer.box, imageSize));
    const QStringList reported = warnings.take();
    if (!reported.isEmpty())
        return fail(error, QStringLiteral("%1: %2").arg(layer.file, reported.join(QStringLiteral("; "))));
    return true;
}

} // namespace

QSize parseSize(const QString &text)
{
    // One to four digits per side, so at most 9999. A zero side gives an invalid size, which
    // callers treat as a failure.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return {};
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    return size.isEmpty() ? QSize() : size;
}

QByteArray withRootColor(const QByteArray &svg, const QString &color)
{
    // Edits the first "<svg" in the text. Without it, or without a '>' after it, the text comes
    // back unchanged.
    const int open = svg.indexOf("<svg");
    const int close = open < 0 ? -1 : svg.indexOf('>', open);
    if (close < 0)
        return svg;
    QString tag = QString::fromUtf8(svg.mid(open, close - open));
    // The whitespace required before `color` keeps names such as `stop-color` from matching. The
    // captured space is put back in front of the new value.
    static const QRegularExpression attribute(QStringLiteral("(\\s)color\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    const QString value = QStringLiteral("color=\"%1\"").arg(color);
    if (tag.contains(attribute))
        tag.replace(attribute, QStringLiteral("\\1") + value);
    else
        tag.insert(4, QLatin1Char(' ') + value);
    // `tag` ends before the '>', so `svg.mid(close)` restores it and everything after.
    return svg.left(open) + tag.toUtf8() + svg.mid(close);
}

std::optional<Job> parseCommandLine(const QStringList &args, QString *error)
{
    if (args.size() < 3) {
        fail(error, QStringLiteral("usage: svgrender OUTPUT.png WIDTHxHEIGHT [--color #RRGGBB] [--box WxH] FILE.svg ..."));
        return std::nullopt;
    }
    Job job;
    job.output = args.at(0);
    job.size = parseSize(args.at(1));
    if (job.size.isEmpty()) {
        fail(error, QStringLiteral("bad image size \"%1\" (want WIDTHxHEIGHT)").arg(args.at(1)));
        return std::nullopt;
    }
    // Options gather in `next` until a file name arrives; the layer is then stored and `next`
    // reset. A repeated option before one file keeps its last value.
    Layer next;
    for (int i = 2; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool takesValue = arg == QLatin1String("--color") || arg == QLatin1String("--box");
        // Checked before `++i` so the value index never runs past the list.
        if (takesValue && i + 1 >= args.size()) {
            fail(error, QStringLiteral("%1 needs a value").arg(arg));
            return std::nullopt;
        }
        if (arg == QLatin1String("--color")) {
            next.color = args.at(++i);
            if (!QColor::isValidColor(next.color)) {
                fail(error, QStringLiteral("bad colour \"%1\"").arg(next.color));
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--box")) {
            next.box = parseSize(args.at(++i));
            if (next.box.isEmpty()) {
                fail(error, QStringLiteral("bad box \"%1\" (want WIDTHxHEIGHT)").arg(args.at(i)));
                return std::nullopt;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            fail(error, QStringLiteral("unknown option %1").arg(arg));
            return std::nullopt;
        } else {
            next.file = arg;
            job.layers.push_back(next);
            next = Layer();
        }
    }
    // A `next` still holding a colour or box means options came after the last file.
    if (job.layers.empty() || !next.color.isEmpty() || !next.box.isEmpty()) {
        fail(error, QStringLiteral("every --color and --box must be followed by a drawing"));
        return std::nullopt;
    }
    return job;
}

std::optional<QImage> render(const Job &job, QString *error)
{
    // Painting happens in premultiplied form; the result is converted to plain ARGB32 for saving.
    QImage image(job.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    for (const Layer &layer : job.layers) {
        // The first layer that fails stops the job, and its message is the one reported.
        if (!drawLayer(painter, layer, job.size, error))
            return std::nullopt;
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace svgrender
