// The library at the instrument's top rate for minutes, against the simulated instrument
// on the emulated bus, with the application's traffic: a status poll every 200 ms
// (connection, real speed, level), automatic levelling, and records taken as the
// application's sampling thread takes them (up to 30 per call, 2 ms sleep when none).
// Prints how many revolutions the instrument turned, how many records arrived, the
// instrument's own count of frames it had to drop, how far its buffer fell behind, the
// USB IN transfers per detector frame and the CPU used. Goal: no frame dropped.
//
//   LD_PRELOAD=libumockdev-preload.so.0 bench_usbsoak [seconds (300)] [speed (190)]
//
// Against another build of the library: LD_LIBRARY_PATH=<its run folder> in front.

#include "simbench.h"
#include "usbemulation.h"
#include "zentrovar.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const sim::PortPath kPort = sim::PortPath::parse("1-4");
constexpr int kStatusPeriodMs = 200;
constexpr int kRecordsPerCall = 30;

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The device controller's status poll.
void pollStatus(int id, const std::atomic<bool> &running)
{
    while (running.load()) {
        getConnStatus(id);
        getRealSpeed(id);
        getLevel(id);
        QThread::msleep(kStatusPeriodMs);
    }
}

// The application's sampling thread; counts the records it takes.
void takeRecords(int id, const std::atomic<bool> &running, std::atomic<uint64_t> &records)
{
    StokesRecord batch[kRecordsPerCall];
    while (running.load()) {
        const int n = getStkData(id, batch, kRecordsPerCall);
        if (n > 0)
            records += uint64_t(n);
        else
            QThread::msleep(2);
    }
}

// What the controller does after a scan: identity, level range, then automatic
// levelling, wavelength and target speed. The wavelength is refused until the
// calibration is in; sampling starts only then, so that every revolution can count.
bool prepare(int id, float speed)
{
    char text[33] = {};
    getSerialNum(id, text, 32);
    getDevVersion(id, text, 32);
    int low = 0, high = 0;
    getLevelRange(id, &low, &high);
    setLevel(id, 0);
    bool calibrated = false;
    for (int attempt = 0; attempt < 100 && !calibrated; ++attempt) {
        calibrated = setWaveLen(id, 532.0f) == 0;
        if (!calibrated)
            QThread::msleep(50);
    }
    setTargetSpeed(id, speed);
    return calibrated && startSample(id) == 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// What the measured time saw: its length, how far the instrument's buffer was behind at
// each status period, and the threads' CPU at its start and end.
struct Watch {
    double wallSeconds = 0.0;
    std::vector<double> behindMs;
    std::map<std::string, double> cpuBefore;
    std::map<std::string, double> cpuAfter;

    double cpuPercent(const std::string &thread) const
    {
        return 100.0 * simbench::usedBetween(cpuBefore, cpuAfter, thread) / wallSeconds;
    }
};

Watch watch(sim::Instrument &instrument, double seconds, double speed)
{
    Watch w;
    w.cpuBefore = simbench::cpuByThreadName();
    const double frameBytesPerMs = double(sim::wire::kDetectorFrameBytes) * speed / 1000.0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        QThread::msleep(kStatusPeriodMs);
        w.behindMs.push_back(double(instrument.available()) / frameBytesPerMs);
    }
    w.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    w.cpuAfter = simbench::cpuByThreadName();
    return w;
}

// Stops sampling and waits until what was under way has arrived.
void stopAndDrain(int id, const std::atomic<uint64_t> &records)
{
    for (int attempt = 0; attempt < 10 && stopSample(id) != 0; ++attempt) {
    }
    for (uint64_t seen = ~uint64_t(0); seen != records.load();) {
        seen = records.load();
        QThread::msleep(500);
    }
}

double ratio(uint64_t part, uint64_t whole)
{
    return whole ? double(part) / double(whole) : 0.0;
}

void report(const Watch &w, double speed, sim::Instrument &instrument, uint64_t records, uint64_t transfers)
{
    const sim::InstrumentCounters counters = instrument.counters();
    const uint64_t turned = counters.detectorFrames + counters.detectorFramesDropped;
    const double total = 100.0 * (simbench::total(w.cpuAfter) - simbench::total(w.cpuBefore)) / w.wallSeconds;
    std::printf("%.0f s at %.0f rev/s, load average at the end: %s\n", w.wallSeconds, speed, loadAverage().c_str());
    std::printf("revolutions turned:        %llu\n", static_cast<unsigned long long>(turned));
    std::printf("records received:          %llu\n", static_cast<unsigned long long>(records));
    std::printf("received / turned:         %.5f\n", ratio(records, turned));
    std::printf("dropped by the instrument: %llu (%.3f %%)\n",
                static_cast<unsigned long long>(counters.detectorFramesDropped),
                100.0 * ratio(counters.detectorFramesDropped, turned));
    std::printf("instrument's buffer behind: median %.1f ms, max %.1f ms\n", median(w.behindMs),
                w.behindMs.empty() ? 0.0 : *std::max_element(w.behindMs.begin(), w.behindMs.end()));
    std::printf("USB IN transfers per detector frame: %.2f\n", ratio(transfers, counters.detectorFrames));
    std::printf("level commands sent: %zu\n", instrument.countReceived(51));
    std::printf("CPU, %% of one core: process %.1f (emulation included), USB thread %.1f, splitter %.1f, "
                "processing %.1f\n",
                total, w.cpuPercent("UsbDev"), w.cpuPercent("SplitThread"), w.cpuPercent("ProcThread"));
}

}  // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 300.0;
    const double speed = argc > 2 ? std::atof(argv[2]) : 190.0;
    sim::UsbEmulation &bus = sim::UsbEmulation::processWide();
    sim::InstrumentConfig config;
    config.initialSpeed = config.targetSpeed = speed;
    const auto instrument = bus.plug(kPort, config);

    const int id = simbench::openFirstInstrument();
    if (id < 0)
        return 1;
    const uint64_t transfersBefore = bus.stats(kPort).inTransfers;
    if (!prepare(id, float(speed))) {
        std::fprintf(stderr, "the instrument did not start sampling\n");
        return 1;
    }
    std::printf("load average at the start: %s\n", loadAverage().c_str());

    std::atomic<bool> polling{true};
    std::atomic<bool> sampling{true};
    std::atomic<uint64_t> records{0};
    std::thread status(pollStatus, id, std::cref(polling));
    std::thread sampler(takeRecords, id, std::cref(sampling), std::ref(records));
    const Watch w = watch(*instrument, seconds, speed);
    polling = false;
    status.join();
    stopAndDrain(id, records);
    sampling = false;
    sampler.join();

    report(w, speed, *instrument, records.load(), bus.stats(kPort).inTransfers - transfersBefore);
    releaseDev();
    return 0;
}
