// Renders layered SVG drawings into one transparent image: the build step that turns
// the programs' hand-drawn icon sources into the PNGs compiled into them.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace svgrender {

// One drawing laid onto the image. `color` replaces the drawing's own `color`
// attribute, which its strokes and fills take through `currentColor`; `box` is the
// centred area it is fitted into (the whole image when empty), its aspect kept.
struct Layer {
    QString file;
    QString color;
    QSize box;
};

struct Job {
    QString output;
    QSize size;
    std::vector<Layer> layers;
};

// Command line: OUTPUT.png WIDTHxHEIGHT [--color #RRGGBB] [--box WxH] FILE.svg ...
// Each --color and --box applies to the next file only. Fills `error` and returns
// nothing when the line does not make a job.
std::optional<Job> parseCommandLine(const QStringList &args, QString *error);

// "24x24" → QSize(24, 24); an invalid size for anything else.
QSize parseSize(const QString &text);

// The SVG text with its root element's `color` set to `color`.
QByteArray withRootColor(const QByteArray &svg, const QString &color);

// Draws the layers in order onto a transparent image of the job's size. Fails (with
// `error` filled) on a missing or unreadable file, an SVG that does not parse, or any
// warning Qt's SVG reader gives while reading or drawing: a drawing it only partly
// understands would otherwise end up as a blank or mangled icon without notice.
std::optional<QImage> render(const Job &job, QString *error);

} // namespace svgrender
