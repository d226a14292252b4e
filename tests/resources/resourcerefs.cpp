// Resource references in the project's sources and their check against the process.
#include "resourcerefs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace resourcecheck {

namespace {

// Forms write quotes inside attributes as &quot; or &apos;. Turning them back into quotes lets the
// quote-led pattern find paths there.
QString unescapeXmlQuotes(QString line)
{
    return line.replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&apos;"), QLatin1String("'"));
}

// One segment of a run-time path as a pattern: placeholders match any name.
QRegularExpression segmentPattern(const QString &segment)
{
    // Matches QString::arg placeholders %1 to %99. Each one becomes ".*" and the text around it is
    // escaped, so "icon_%1.png" becomes the anchored pattern icon_.*\.png.
    static const QRegularExpression placeholder(QStringLiteral("%\\d{1,2}"));
    QString pattern;
    int from = 0;
    for (auto it = placeholder.globalMatch(segment); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        pattern += QRegularExpression::escape(segment.mid(from, m.capturedStart() - from));
        pattern += QStringLiteral(".*");
        from = m.capturedEnd();
    }
    pattern += QRegularExpression::escape(segment.mid(from));
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// Whether some resource below `folder` fits the remaining segments.
bool fitsBelow(const QString &folder, const QStringList &segments, int index)
{
    // Once every segment is used up, the built path itself has to exist.
    if (index == segments.size())
        return QFileInfo::exists(folder);
    const QString &segment = segments.at(index);
    // Avoids a doubled slash when the folder is the root ":/".
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // A literal segment is appended directly, without listing the folder.
    if (!segment.contains(QLatin1Char('%')))
        return fitsBelow(base + segment, segments, index + 1);
    const QRegularExpression pattern = segmentPattern(segment);
    // Depth-first search: the first entry that matches this segment and also fits the remaining
    // segments ends the search with true.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch() && fitsBelow(base + name, segments, index + 1))
            return true;
    }
    return false;
}

} // namespace

std::vector<Reference> referencesInText(const QString &text, const QString &file)
{
    // Captures ":/" and what follows, up to a quote, a parenthesis, an angle bracket, whitespace,
    // ";", "," or a backslash. A "qrc" just before it is matched but left out of the capture.
    static const QRegularExpression pattern(
        QStringLiteral("[\"'(>](?:qrc)?(:/[^\"'()<>\\s;,\\\\]+)"));
    std::vector<Reference> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // A path that appears twice on one line is reported once. Each other line that names it
        // adds its own reference.
        QStringList seen;
        for (auto it = pattern.globalMatch(unescapeXmlQuotes(lines.at(i))); it.hasNext();) {
            const QString path = it.next().captured(1);
            if (!seen.contains(path)) {
                seen.append(path);
                out.push_back({file, i + 1, path});
            }
        }
    }
    return out;
}

std::vector<Reference> referencesUnder(const QString &base, const QStringList &folders)
{
    const QDir baseDir(base);
    QStringList files;
    for (const QString &folder : folders) {
        QDirIterator it(baseDir.filePath(folder),
                        {QStringLiteral("*.ui"), QStringLiteral("*.cpp"), QStringLiteral("*.h"),
                         QStringLiteral("*.qss")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    }
    // QDirIterator order is not fixed, so the list is sorted.
    files.sort(); // a stable report
    std::vector<Reference> out;
    for (const QString &path : files) {
        QFile file(path);
        // Files that cannot be opened are skipped without any report.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        const std::vector<Reference> found =
            referencesInText(QString::fromUtf8(file.readAll()), baseDir.relativeFilePath(path));
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

bool resourceExists(const QString &path)
{
    // Anything not starting with ":/" counts as missing.
    if (!path.startsWith(QLatin1String(":/")))
        return false;
    QString trimmed = path;
    // Trailing slashes are stripped, but never below ":/", so ":/image2/" is checked as the folder
    // ":/image2".
    while (trimmed.size() > 2 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (!trimmed.contains(QLatin1Char('%')))
        return QFileInfo::exists(trimmed);
    // Drops the leading ":/" and matches the path one segment at a time from the root.
    return fitsBelow(QStringLiteral(":/"), trimmed.mid(2).split(QLatin1Char('/')), 0);
}

QString missingReport(const std::vector<Reference> &references)
{
    QString report;
    for (const Reference &r : references) {
        // Each missing reference adds its own line; references that exist add nothing.
        if (!resourceExists(r.path))
            report += QStringLiteral("%1:%2: %3\n").arg(r.file).arg(r.line).arg(r.path);
    }
    return report;
}

} // namespace resourcecheck
