#pragma once
// A settings file of the test's own in a temporary folder: the application's settings
// path points at it while this lives and returns to the one before afterwards, so no
// later test reads or writes a file of a folder that is gone.
#include "devparamfile.h"

#include <QTemporaryDir>

class TemporarySettings
{
public:
    explicit TemporarySettings(const QString &fileName = QStringLiteral("config.ini"))
        : file(dir.filePath(fileName)), previous(DevParamFile::path())
    {
        DevParamFile::setPathForTesting(file);
    }
    ~TemporarySettings() { DevParamFile::setPathForTesting(previous); }
    TemporarySettings(const TemporarySettings &) = delete;
    TemporarySettings &operator=(const TemporarySettings &) = delete;

    bool isValid() const { return dir.isValid(); }
    const QString &path() const { return file; }

    const QTemporaryDir dir;

private:
    const QString file;
    const QString previous;
};
