// The settings file beside the program, with its write check.
#include "devparamfile.h"

#include <QCoreApplication>
#include <QSettings>

namespace {
// Empty unless a test set it; path() then falls back to the file beside the program.
QString testPath;
const char *const kGroup = "DevParam";
}

DevParamFile &DevParamFile::instance()
{
    static DevParamFile file;
    return file;
}

QString DevParamFile::path()
{
    if (!testPath.isEmpty())
        return testPath;
    return QCoreApplication::applicationDirPath() + "/config.ini";
}

void DevParamFile::setPathForTesting(const QString &path)
{
    testPath = path;
}

QVariant DevParamFile::read(const QString &key, const QVariant &defaultValue) const
{
    // Opened anew on each call, so a read sees whatever the last write stored.
    QSettings settings(path(), QSettings::IniFormat);
    settings.beginGroup(kGroup);
    return settings.value(key, defaultValue);
}

bool DevParamFile::write(const Values &values)
{
    QSettings settings(path(), QSettings::IniFormat);
    settings.beginGroup(kGroup);
    for (const auto &value : values)
        settings.setValue(value.first, value.second);
    settings.endGroup();
    // Flushes to disk now so that status() below reports the outcome of this write.
    settings.sync();
    const bool ok = settings.status() == QSettings::NoError;
    // Reports only the first failure of a streak: the sequence fail, fail, succeed, fail emits
    // twice.
    if (!ok && !lastWriteFailed)
        Q_EMIT writeFailed(tr("配置文件保存失败：%1").arg(path()));
    lastWriteFailed = !ok;
    return ok;
}
