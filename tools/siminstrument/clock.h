#pragma once
// Time source of the simulated instrument. Real time by default; tests drive a
// ManualClock and so decide exactly how many revolutions happen.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace sim {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() const = 0;
};

class SteadyClock : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

// Thread-safe: a test thread advances it while the emulation reads it.
class ManualClock : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        return std::chrono::nanoseconds(ns_.load());
    }
    void advance(std::chrono::nanoseconds step) { ns_ += step.count(); }
    void set(std::chrono::nanoseconds t) { ns_ = t.count(); }

private:
    std::atomic<int64_t> ns_{0};
};

}  // namespace sim
