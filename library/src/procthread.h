#pragma once
// Where received device frames take effect: checks each frame, feeds calibration
// parts to the calculator, keeps level and speed, turns detector frames into Stokes
// records (or alignment data), levels the gain, and holds the replies that waiting
// exports pick up.

#include "polarcalculator.h"
#include "zentrovar.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace zv {

struct DeviceRecord;

class ProcThread : public QThread
{
public:
    static constexpr int kMaxRecords = 1000;
    static constexpr int kMsPerDay = 86400000;
    // Calibration parts still missing this long after the start-up sequence are asked
    // for again, up to kCalibrationRounds times, one round every kCalibrationRoundMs.
    static constexpr int64_t kCalibrationGraceMs = 300;
    static constexpr int64_t kCalibrationRoundMs = 300;
    static constexpr int kCalibrationRounds = 3;

    explicit ProcThread(DeviceRecord *record);
    ~ProcThread() override;

    // Waits up to polls 1 ms polls for the reply to command, copies its payload into
    // destination (when given and capacity is not 0) and consumes it. Returns the
    // payload length, 0 without destination, -1 when no reply came or it did not fit.
    int waitForReply(uint16_t command, void *destination, int capacity, int polls);
    // One poll of the above: nothing when no reply is stored.
    std::optional<int> takeReply(uint16_t command, void *destination, int capacity);
    void clearReply(uint16_t command);

    int takeStokesRecords(StokesRecord *out, int maxCount);
    std::vector<uint16_t> takeAlignSamples();

    int level() const { return level_.load(); }
    float realSpeed() const { return realSpeed_.load(); }
    float alignRatio() const { return alignRatio_.load(); }
    bool isSpeedHigh() const { return realSpeed_.load() > 10.0f; }

    void setAutoLevel(short requested) { autoLevel_.store(requested == 0); }
    void setLevelLimits(uint16_t minimum, uint16_t maximum);
    void setAlignMode(bool on) { alignMode_.store(on); }
    bool setOffset(double degrees) { return calculator_.setOffset(degrees); }
    bool setWaveLength(float nanometres) { return calculator_.setWavelength(nanometres); }
    void stop() { running_.store(false); }

    // The start-up sequence has asked for the calibration at nowMs (monotonic): from
    // then on, missing parts are asked for again (see kCalibrationGraceMs).
    void expectCalibration(int64_t nowMs) { calibrationDueMs_.store(nowMs + kCalibrationGraceMs); }
    // Processing thread: asks again for the parts still missing when a round is due.
    void recoverCalibration(int64_t nowMs);

    PolarCalculator &calculator() { return calculator_; }

    // Checks one complete device frame and lets it take effect (processing thread).
    void processFrame(const QByteArray &frame);

    // Milliseconds since local midnight; replaceable so that midnight can be tested.
    using Clock = std::function<int()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }

protected:
    void run() override;

private:
    void storeReply(uint16_t command, const QByteArray &frame);
    void handleAdcFrame(const uint8_t *payload, int length);
    void stampFrame();
    void adjustLevel(uint16_t rawMax);
    void queueRecord(const StokesRecord &record);
    QString requestMissingCalibration();

    DeviceRecord *const record_;
    std::map<int, QByteArray> replies_;
    QMutex replyLock_;
    std::deque<StokesRecord> records_;
    QMutex dataLock_;  // guards records_ and alignSamples_
    std::atomic<uint16_t> minLevel_{3};
    std::atomic<uint16_t> maxLevel_{16};
    std::atomic<int> level_{-1};
    std::atomic<float> realSpeed_{0.0f};
    int lastStampMs_ = 0;
    PolarCalculator calculator_;
    std::atomic<bool> autoLevel_{true};
    int lastLevelChangeMs_ = 0;
    std::atomic<bool> alignMode_{false};
    std::atomic<float> alignRatio_{0.0f};
    std::atomic<bool> running_{true};
    std::vector<uint16_t> alignSamples_;
    Clock clock_;
    std::atomic<int64_t> calibrationDueMs_{-1};  // next recovery round; -1 none
    int calibrationRounds_ = 0;                   // processing thread only
};

// Milliseconds since local midnight (0 when the time is not valid).
int msSinceMidnight();
// Milliseconds of a clock that never steps.
int64_t monotonicMs();

}  // namespace zv
