// The save-file question with the home-folder fallback and the default suffix.
#include "savefilename.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace savefilename {

namespace {

Asker &currentAsker()
{
    // A function-local static, built on first use. A replacement from setAskerForTesting lasts for
    // the rest of the process.
    static Asker asker = [](QWidget *parent, const QString &caption, const QString &proposed,
                            const QString &filter) {
        return QFileDialog::getSaveFileName(parent, caption, proposed, filter);
    };
    return asker;
}

}  // namespace

void setAskerForTesting(Asker asker)
{
    currentAsker() = std::move(asker);
}

QString proposal(const QString &proposed)
{
    const QFileInfo info(proposed);
    // Only the folder is checked: "/missing/data.csv" becomes data.csv in the home folder.
    if (QFileInfo(info.absolutePath()).isDir())
        return proposed;
    return QDir::home().filePath(info.fileName());
}

QString withSuffix(const QString &chosen, const QString &suffix)
{
    // A cancel stays empty and "run.txt" stays as it is, while "run" with suffix "csv" becomes
    // "run.csv".
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + "." + suffix;
}

QString ask(QWidget *parent, const QString &caption, const QString &proposed, const QString &filter,
            const QString &suffix)
{
    // The dialog is offered the mended proposal, and its answer then passes through withSuffix.
    return withSuffix(currentAsker()(parent, caption, proposal(proposed), filter), suffix);
}

}  // namespace savefilename
