// Measures the highest rotation rate the emulated bus carries without losing detector
// frames: a libusb reader like the library's (16 KiB transfers, 1 ms time-outs) in
// real time, at rising speeds. Not a test; run it by hand:
//   LD_PRELOAD=libumockdev-preload.so.0 ./sim_ratebench [seconds per rate] [rates...]
#include "usbclient.h"
#include "usbemulation.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace std::chrono;

constexpr int kReadBytes = 16384;  // room for a whole detector frame, as the library reads

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Run {
    uint64_t sent = 0, received = 0, dropped = 0;
};

Run stream(sim::UsbEmulation &usb, const sim::PortPath &path, double speed, double runSeconds) {
    sim::InstrumentConfig config;
    config.initialSpeed = config.targetSpeed = speed;
    config.outputLimitBytes = 16 * sim::wire::kDetectorFrameBytes;  // a firmware-sized buffer
    auto instrument = usb.plug(path, config);
    simtest::waitForInstruments(1, seconds(5));
    simtest::UsbClient client;
    Run run;
    if (!client.open(path)) return run;
    client.send(46);
    const auto end = steady_clock::now() + duration<double>(runSeconds);
    while (steady_clock::now() < end) {
        client.readOnce(kReadBytes, 1, nullptr);
        for (auto &f : client.frames()) run.received += f.command == 46 && f.checksumOk;
        client.frames().clear();
    }
    client.send(47);
    const auto n = instrument->counters();
    run.sent = n.detectorFrames;
    run.dropped = n.detectorFramesDropped;
    // Frames still in flight at the end are neither lost nor counted.
    const uint64_t inFlight = instrument->available() / sim::wire::kDetectorFrameBytes + 1;
    if (run.sent > run.received + inFlight) run.dropped += run.sent - run.received - inFlight;
    client.close();
    usb.unplug(path);
    simtest::waitForInstruments(0, seconds(5));
    return run;
}

}  // namespace

int main(int argc, char **argv) {
    const double perRate = argc > 1 ? std::atof(argv[1]) : 5.0;
    auto &usb = sim::UsbEmulation::processWide();
    const sim::PortPath path = sim::PortPath::parse("1-1");

    // Idle: an open device with the reader's 1 ms time-outs and nothing to read.
    {
        auto instrument = usb.plug(path);
        simtest::waitForInstruments(1, seconds(5));
        simtest::UsbClient client;
        client.open(path);
        const double cpu0 = cpuSeconds();
        const auto t0 = steady_clock::now();
        int timeouts = 0;
        while (steady_clock::now() - t0 < seconds(2)) {
            timeouts += client.readOnce(kReadBytes, 1, nullptr) == LIBUSB_ERROR_TIMEOUT;
        }
        std::printf("idle: %.0f %% CPU (reader and emulation), %d time-outs/s\n",
                    (cpuSeconds() - cpu0) / 2.0 * 100, timeouts / 2);
        client.close();
        usb.unplug(path);
        simtest::waitForInstruments(0, seconds(5));
    }

    std::vector<double> speeds = {50, 100, 150, 160, 170, 180, 190, 250, 300, 400};
    if (argc > 2) speeds.clear();
    for (int i = 2; i < argc; ++i) speeds.push_back(std::atof(argv[i]));
    double best = 0;
    for (double speed : speeds) {
        const double cpu0 = cpuSeconds();
        const Run r = stream(usb, path, speed, perRate);
        std::printf("%5.0f rev/s: %llu frames sent, %llu received, %llu lost, %.0f %% CPU\n", speed,
                    static_cast<unsigned long long>(r.sent),
                    static_cast<unsigned long long>(r.received),
                    static_cast<unsigned long long>(r.dropped),
                    (cpuSeconds() - cpu0) / perRate * 100);
        if (r.dropped == 0 && r.received > 0) best = speed;
        else break;
    }
    std::printf("highest rate without loss: %.0f rev/s\n", best);
    return 0;
}
