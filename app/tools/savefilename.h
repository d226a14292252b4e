#pragma once
// Asking for the name of a file to save. Linux dialogs add no suffix, and a proposed
// folder may not exist here; both are mended around the one question.

#include <QString>

#include <functional>

class QWidget;

namespace savefilename {

// The question itself: QFileDialog::getSaveFileName unless a test replaces it.
using Asker = std::function<QString(QWidget *parent, const QString &caption, const QString &proposed,
                                    const QString &filter)>;
void setAskerForTesting(Asker asker);

// The proposal with its folder replaced by the home folder when that folder is missing.
QString proposal(const QString &proposed);
// The chosen name, with "." + suffix appended when it has none; empty when cancelled.
QString withSuffix(const QString &chosen, const QString &suffix);
QString ask(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
            const QString &suffix);

}  // namespace savefilename
