// Per-frame cost of the Stokes calculation: the library's real FFT, the whole
// computeStokes and the alignment ratio, next to FFTW's r2c transform of 4096 points.
// Every allocation in the process is counted, so a benchmark can show how many
// happen per frame.

#include "polarcalculator.h"
#include "realfft.h"
#include "samplegenerator.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts every call of the replaced global operator new, from any thread, for the whole process;
// only the running total is ever read.
std::atomic<long> g_allocations{0};

}  // namespace

// The default array new goes through this operator too, so array allocations are counted as well.
// A zero-size request asks malloc for one byte, so that a usable pointer comes back. A failed
// malloc throws bad_alloc, as the standard operator does.
void *operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Both forms of delete release with free, matching the malloc in operator new.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

// Allocations per iteration of the benchmark loop that ran since `before`.
void reportAllocations(benchmark::State &state, long before)
{
    // The difference covers every iteration the harness ran after `before`. For example, 8192
    // allocations over 4096 iterations gives 2 per frame, and an allocation-free loop gives 0.
    const long count = g_allocations.load() - before;
    state.counters["allocs/frame"] = double(count) / double(state.iterations());
}

const sim::Calibration &calibration()
{
    // Built on first use and shared by the frame generator and computeStokes, so both see the same
    // calibration.
    static const sim::Calibration c = sim::Calibration::defaults();
    return c;
}

// A mid-scale frame of elliptical light at level 8, 50 revolutions per second.
const std::vector<uint16_t> &detectorFrame()
{
    // Generated once, outside every timed loop. s3 makes the state fully polarised: 0.25 + 0.36 +
    // 0.39 = 1, so s3 = sqrt(0.39), about 0.62.
    static const std::vector<uint16_t> frame = [] {
        sim::LightState light;
        light.powerNw = 4000;
        light.s1 = 0.5;
        light.s2 = 0.6;
        light.s3 = std::sqrt(1 - 0.25 - 0.36);
        std::vector<uint16_t> samples(sim::kSamplesPerRevolution);
        sim::generateSamples(calibration(), 1550.0, 8, 50.0, light, samples.data());
        return samples;
    }();
    return frame;
}

std::vector<double> randomSamples()
{
    // The fixed seed makes each run transform the same input. Values span the 16-bit detector
    // count range.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(0.0, 65535.0);
    std::vector<double> x(zv::kFftSize);
    for (double &v : x)
        v = value(random);
    return x;
}

void realFft4096(benchmark::State &state)
{
    const std::vector<double> x = randomSamples();
    // The spectrum lives on the stack, so the loop itself needs no allocation.
    std::complex<double> spectrum[zv::kSpectrumSize];
    const long before = g_allocations.load();
    for (auto _ : state) {
        zv::realFft4096(x.data(), spectrum);
        benchmark::DoNotOptimize(spectrum);
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(realFft4096);

void computeStokes(benchmark::State &state)
{
    zv::PolarCalculator calculator(1);
    // The two arrays pair by index: command 14 fills part 1, 52 fills part 2, and so on. Part 1 is
    // then replaced by a version text.
    const int commands[] = {14, 52, 54, 56, 58, 60, 68, 70};
    const int parts[] = {1, 2, 4, 5, 7, 8, 9, 10};
    for (int i = 0; i < 8; ++i) {
        std::vector<uint8_t> payload = calibration().partPayload(commands[i]);
        if (parts[i] == 1)
            payload = {'V', '1', '.', '1'};
        calculator.storeCalibrationPart(parts[i], payload.data(), int(payload.size()));
    }
    calculator.setWavelength(1550.0f);
    // Without every part and a wavelength there is nothing to time. An errored run is also skipped
    // by RatioReporter.
    if (!calculator.isReady()) {
        state.SkipWithError("calibration incomplete");
        return;
    }
    const std::vector<uint16_t> &frame = detectorFrame();
    // One record is reused by every iteration, so the benchmark adds no allocation of its own.
    StokesRecord record{};
    const long before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(calculator.computeStokes(50.0f, 8, frame.data(), &record));
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
}
BENCHMARK(computeStokes);

void alignmentRatio(benchmark::State &state)
{
    const std::vector<uint16_t> &frame = detectorFrame();
    const long before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(zv::alignmentRatio(frame.data()));
    reportAllocations(state, before);
}
BENCHMARK(alignmentRatio);

// FFTW's best plan for this machine, made once outside the timed loop.
void fftwR2c4096(benchmark::State &state)
{
    double *in = fftw_alloc_real(zv::kFftSize);
    fftw_complex *out = fftw_alloc_complex(zv::kSpectrumSize);
    // MEASURE times candidate algorithms while planning, which stays outside both the timed loop
    // and the allocation count.
    const fftw_plan plan = fftw_plan_dft_r2c_1d(zv::kFftSize, in, out, FFTW_MEASURE);
    const std::vector<double> x = randomSamples();  // MEASURE overwrites the input
    std::copy(x.begin(), x.end(), in);
    const long before = g_allocations.load();
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    reportAllocations(state, before);
    // The plan is destroyed before the buffers it refers to are freed.
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}
BENCHMARK(fftwR2c4096);

// Prints the usual table, then how computeStokes compares with FFTW's transform: from
// the medians when the benchmarks are repeated, else from the single runs.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            // Medians exist only when the benchmarks are repeated. Single iteration runs keep the
            // lowest CPU time per name. A new map entry starts at 0, so the first run takes its
            // own time.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                auto &best = fastest_[name];
                best = best > 0 ? std::min(best, run.GetAdjustedCPUTime()) : run.GetAdjustedCPUTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Zero means FFTW's benchmark did not run or failed, and no ratio is printed. For example,
        // computeStokes at 20 µs against FFTW at 10 µs prints 2.00, just within the goal.
        const double fftw = time("fftwR2c4096");
        if (fftw <= 0)
            return;
        std::printf("computeStokes / FFTW r2c 4096: %.2f (goal: at most 2)\n", time("computeStokes") / fftw);
        std::printf("realFft4096 / FFTW r2c 4096:   %.2f\n", time("realFft4096") / fftw);
    }

private:
    double time(const std::string &name) const
    {
        // A median is preferred when present. A name with no successful run yields 0, so its ratio
        // prints as 0.00.
        const auto median = medians_.find(name);
        if (median != medians_.end())
            return median->second;
        const auto fastest = fastest_.find(name);
        return fastest != fastest_.end() ? fastest->second : 0.0;
    }

    std::map<std::string, double> medians_;
    std::map<std::string, double> fastest_;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // An unknown flag stops the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Shows that the counter sees allocations at all: the harness itself makes some.
    std::printf("allocations in the whole run: %ld\n", g_allocations.load());
    return 0;
}
