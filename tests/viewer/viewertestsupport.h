// What several of the viewer's tests need: the log file as it stands, and local
// socket names no other test process uses.
#pragma once

#include "viewerlog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

// Empty when the file cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The log that setupViewerLog opened in directory, without flushing it.
inline QByteArray viewerLogOnDisk(const QString &directory)
{
    return fileBytes(directory + QStringLiteral("/orbelune.log"));
}

inline QByteArray flushedViewerLog(const QString &directory)
{
    flushViewerLog();
    return viewerLogOnDisk(directory);
}

// prefix_<pid>_<n>, n counting up within the process.
inline QString uniqueSocketName(const char *prefix)
{
    static int counter = 0;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}
