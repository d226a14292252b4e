// CPU taken by one open instrument that is not sampling: the library's three device
// threads and libusb's event thread, against a simulated instrument on the emulated
// bus. Run with LD_PRELOAD=libumockdev-preload.so.0.
//
//   bench_idlecpu [seconds]

#include "usbemulation.h"
#include "zentrovar.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// CPU seconds used so far by each thread of this process, by thread name.
std::map<std::string, double> cpuByThreadName()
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

double total(const std::map<std::string, double> &byName)
{
    double sum = 0;
    for (const auto &entry : byName)
        sum += entry.second;
    return sum;
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    sim::UsbEmulation &bus = sim::UsbEmulation::processWide();
    bus.plug(sim::PortPath::parse("1-4"));

    int ids[6];
    int id = -1;
    for (int attempt = 0; attempt < 100 && id < 0; ++attempt) {
        scanAndOpenDev(ids, 6, &id);
        if (id < 0)
            QThread::msleep(20);
    }
    if (id < 0) {
        std::fprintf(stderr, "no instrument: run with LD_PRELOAD=libumockdev-preload.so.0\n");
        return 1;
    }
    QThread::msleep(500);  // let the start-up replies settle

    const auto before = cpuByThreadName();
    const auto start = std::chrono::steady_clock::now();
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = cpuByThreadName();

    std::printf("idle, open, not sampling, over %.1f s:\n", wall);
    for (const auto &entry : after) {
        const auto earlier = before.find(entry.first);
        const double used = entry.second - (earlier == before.end() ? 0.0 : earlier->second);
        std::printf("  %-16s %5.1f %% of one core\n", entry.first.c_str(), 100.0 * used / wall);
    }
    double library = 0.0;
    for (const char *name : {"UsbDev", "SplitThread", "ProcThread", "libusb_event"}) {
        if (after.count(name))
            library += after.at(name) - (before.count(name) ? before.at(name) : 0.0);
    }
    std::printf("library (device threads + libusb event thread): %.1f %% of one core\n", 100.0 * library / wall);
    std::printf("whole process, emulation included: %.1f %% of one core\n",
                100.0 * (total(after) - total(before)) / wall);
    releaseDev();
    return 0;
}
