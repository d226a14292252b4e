// CPU taken by one open instrument that is not sampling: the library's three device
// threads and libusb's event thread, against a simulated instrument on the emulated
// bus. Run with LD_PRELOAD=libumockdev-preload.so.0.
//
//   bench_idlecpu [seconds]

#include "simbench.h"
#include "usbemulation.h"
#include "zentrovar.h"

#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using simbench::cpuByThreadName;
using simbench::total;

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    sim::UsbEmulation &bus = sim::UsbEmulation::processWide();
    bus.plug(sim::PortPath::parse("1-4"));

    const int id = simbench::openFirstInstrument();
    if (id < 0)
        return 1;
    QThread::msleep(500);  // let the start-up replies settle

    const auto before = cpuByThreadName();
    const auto start = std::chrono::steady_clock::now();
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto after = cpuByThreadName();

    std::printf("idle, open, not sampling, over %.1f s:\n", wall);
    for (const auto &entry : after) {
        const double used = simbench::usedBetween(before, after, entry.first);
        std::printf("  %-16s %5.1f %% of one core\n", entry.first.c_str(), 100.0 * used / wall);
    }
    double library = 0.0;
    for (const char *name : {"UsbDev", "SplitThread", "ProcThread", "libusb_event"})
        library += simbench::usedBetween(before, after, name);
    std::printf("library (device threads + libusb event thread): %.1f %% of one core\n", 100.0 * library / wall);
    std::printf("whole process, emulation included: %.1f %% of one core\n",
                100.0 * (total(after) - total(before)) / wall);
    releaseDev();
    return 0;
}
