#pragma once
// The settings file "config.ini" beside the program, group "DevParam": read once at
// start, rewritten after each edit. Every write is checked; a file that can't be
// written (a read-only program folder) is reported once per streak of failures.

#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

class DevParamFile : public QObject
{
    Q_OBJECT
public:
    using Values = QVector<QPair<QString, QVariant>>;

    // The one instance of the process (lives on the GUI thread).
    static DevParamFile &instance();
    // QCoreApplication::applicationDirPath() + "/config.ini"; tests may point it elsewhere.
    static QString path();
    static void setPathForTesting(const QString &path);

    // The key's value in group "DevParam", or defaultValue when the file or key is missing.
    QVariant read(const QString &key, const QVariant &defaultValue) const;
    // Writes the keys in one go; false (and writeFailed, once per streak) when the
    // file could not be written.
    bool write(const Values &values);

Q_SIGNALS:
    void writeFailed(const QString &message);

private:
    DevParamFile() = default;
    bool lastWriteFailed = false;
};
