#pragma once
// What the benchmarks that run the library against the simulated instrument share:
// opening it, and the CPU used by the threads of this process, read from /proc.

#include "zentrovar.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QThread>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>

namespace simbench {

// Scans until the plugged instrument is open (the emulated bus announces it at once, the
// library may still need a moment); its id, or -1 with a hint when none appears.
inline int openFirstInstrument()
{
    int ids[6];
    int id = -1;
    for (int attempt = 0; attempt < 100 && id < 0; ++attempt) {
        scanAndOpenDev(ids, 6, &id);
        if (id < 0)
            QThread::msleep(20);
    }
    if (id < 0)
        std::fprintf(stderr, "no instrument: run with LD_PRELOAD=libumockdev-preload.so.0\n");
    return id;
}

// CPU seconds used so far by each thread of this process, by thread name.
inline std::map<std::string, double> cpuByThreadName()
{
    std::map<std::string, double> seconds;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int open = line.indexOf('(');
        const int close = line.lastIndexOf(')');
        const std::string name = line.mid(open + 1, close - open - 1).toStdString();
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // utime and stime are fields 14 and 15 of the whole line.
        seconds[name] += (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(ticks);
    }
    return seconds;
}

inline double total(const std::map<std::string, double> &byName)
{
    double sum = 0;
    for (const auto &entry : byName)
        sum += entry.second;
    return sum;
}

// CPU seconds a thread of this name used between the two readings (0 when it had none).
inline double usedBetween(const std::map<std::string, double> &before, const std::map<std::string, double> &after,
                          const std::string &name)
{
    const auto later = after.find(name);
    if (later == after.end())
        return 0.0;
    const auto earlier = before.find(name);
    return later->second - (earlier == before.end() ? 0.0 : earlier->second);
}

}  // namespace simbench
