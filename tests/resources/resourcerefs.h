// Finds the compiled-in resource paths (":/...") that sources, forms and style
// sheets name, and checks them against the resources linked into the process.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace resourcecheck {

struct Reference {
    QString file; // as given to the scan, for the report
    int line = 0; // 1-based
    QString path; // ":/image2/button_close.png"
};

// The resource paths in one text: ":/..." right after a quote, a "(" (style-sheet
// url(...)) or a ">" (a form's <normaloff>, <pixmap> or <string>), with "qrc:/"
// taken as ":/". XML-escaped quotes of forms are read as quotes.
std::vector<Reference> referencesInText(const QString &text, const QString &file = QString());

// Every reference in the .ui, .cpp, .h and .qss files below the folders (relative to
// `base`, which the report's file names are relative to). Folders that do not exist
// hold nothing.
std::vector<Reference> referencesUnder(const QString &base, const QStringList &folders);

// Whether the path names something in the process's resources. A path that is built
// at run time (QString::arg placeholders %1..%99 in it) counts when at least one
// resource fits it; a path ending in "/" names a folder.
bool resourceExists(const QString &path);

// The references whose path names nothing, one "file:line: path" a line, or an empty
// string when all exist.
QString missingReport(const std::vector<Reference> &references);

} // namespace resourcecheck
