// The library's byte pipeline alone, without USB: detector frames handed over as the USB
// thread does (a whole frame per transfer) through the splitting and processing threads
// into the record queue. Prints the sustained frame rate per device as a ratio to the
// instrument's top rate, and the latency from a frame's last byte to its record.
//
//   bench_framepipeline [frames]

#include "devicerecord.h"
#include "instrument.h"
#include "procthread.h"
#include "splitthread.h"
#include "usbdev.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr double kTopRate = 190.0;  // revolutions per second
constexpr int kPiece = zv::UsbDev::kInTransferBytes;

struct Stream {
    std::vector<uint8_t> calibration;
    std::vector<std::vector<uint8_t>> frames;
};

// Calibration replies and detector frames from the simulated instrument at top speed.
Stream recordStream(int frameCount)
{
    auto clock = std::make_shared<sim::ManualClock>();
    sim::InstrumentConfig config;
    config.targetSpeed = kTopRate;
    config.initialSpeed = kTopRate;
    config.imperfections.noiseCounts = 3.0;
    sim::Instrument instrument(config, clock);
    Stream stream;
    for (const uint16_t command : {14, 52, 54, 56, 58, 60, 68, 70})
        instrument.receive(sim::wire::hostFrame(command));
    stream.calibration = instrument.readAll();
    instrument.receive(sim::wire::hostFrame(46));
    instrument.readAll();
    while (static_cast<int>(stream.frames.size()) < frameCount) {
        clock->advance(std::chrono::microseconds(static_cast<int64_t>(1e6 / kTopRate)));
        const std::vector<uint8_t> bytes = instrument.readAll();
        for (size_t at = 0; at + sim::wire::kDetectorFrameBytes <= bytes.size(); at += sim::wire::kDetectorFrameBytes)
            stream.frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + sim::wire::kDetectorFrameBytes));
    }
    return stream;
}

std::unique_ptr<zv::DeviceRecord> readyDevice(const Stream &stream)
{
    auto device = zv::DeviceRecord::create(1);
    device->split->appendReceived(reinterpret_cast<const char *>(stream.calibration.data()),
                                  int(stream.calibration.size()));
    QByteArray frame;
    for (int idle = 0; idle < 2;) {
        idle = device->split->runPass() ? 0 : idle + 1;
        while (device->split->popFrame(frame))
            device->proc->processFrame(frame);
    }
    if (!device->proc->calculator().isReady()) {
        std::fprintf(stderr, "calibration incomplete\n");
        std::exit(1);
    }
    device->proc->setAutoLevel(10);  // keep the level the frames were made at
    device->split->start();
    device->proc->start();
    return device;
}

void feed(zv::DeviceRecord &device, const std::vector<uint8_t> &frame)
{
    for (size_t at = 0; at < frame.size(); at += kPiece) {
        const size_t length = std::min<size_t>(kPiece, frame.size() - at);
        device.split->appendReceived(reinterpret_cast<const char *>(frame.data() + at), int(length));
    }
}

double throughput(const Stream &stream)
{
    auto device = readyDevice(stream);
    std::vector<StokesRecord> records(1000);
    size_t fed = 0;
    size_t received = 0;
    QElapsedTimer timer;
    timer.start();
    while (received < stream.frames.size()) {
        // Keep the frame queue short of its bound so that no frame is dropped.
        while (fed < stream.frames.size() && fed - received < 200)
            feed(*device, stream.frames[fed++]);
        const int n = device->proc->takeStokesRecords(records.data(), int(records.size()));
        received += size_t(n);
        if (n == 0)
            QThread::yieldCurrentThread();
    }
    const double seconds = timer.nsecsElapsed() * 1e-9;
    device->stopThreads();
    return double(stream.frames.size()) / seconds;
}

std::vector<double> latenciesMs(const Stream &stream, int count)
{
    auto device = readyDevice(stream);
    std::mt19937 rng(5);
    std::vector<double> latencies;
    StokesRecord record;
    for (int i = 0; i < count; ++i) {
        QThread::usleep(rng() % 5000);  // land anywhere in the threads' idle sleeps
        QElapsedTimer timer;
        feed(*device, stream.frames[size_t(i) % stream.frames.size()]);
        timer.start();
        while (device->proc->takeStokesRecords(&record, 1) == 0) {
        }
        latencies.push_back(timer.nsecsElapsed() * 1e-6);
    }
    device->stopThreads();
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

}  // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    const Stream stream = recordStream(frames);

    const double rate = throughput(stream);
    std::printf("throughput: %.0f frames/s per device = %.1f x the top rate of %.0f rev/s\n", rate,
                rate / kTopRate, kTopRate);

    const std::vector<double> latency = latenciesMs(stream, 300);
    auto at = [&](double q) { return latency[size_t(q * double(latency.size() - 1))]; };
    std::printf("latency, last byte to record: median %.2f ms, 90%% %.2f ms, 99%% %.2f ms, max %.2f ms\n",
                at(0.5), at(0.9), at(0.99), latency.back());
    return 0;
}
