/*
 * Runs one device's processing loop, which takes frames from the record's split thread and sends
 * each by command. Calibration replies go to the PolarCalculator, and speed and level replies to
 * atomics. Detector frames become Stokes records in a bounded queue, and other replies are kept
 * per command for takeReply and waitForReply on other threads. replyLock_ guards the replies and
 * dataLock_ guards the records and align samples. While calibration stays incomplete, the loop
 * asks again for the missing parts on a timer, up to a fixed number of rounds.
 */
#include "procthread.h"

#include "devicerecord.h"
#include "framecodec.h"
#include "librarylog.h"
#include "splitthread.h"
#include "threadsync.h"
#include "usbdev.h"

#include <QDebug>
#include <QTime>
#include <chrono>
#include <cstring>

namespace zv {

namespace {

// The calibration requests of the start-up sequence, in its order, with the part each
// reply carries.
struct CalibrationRequest {
    uint16_t command;
    int part;
};
// The order of this table is the order in which missing parts are asked for again.
constexpr CalibrationRequest kCalibrationRequests[] = {
    {CmdGetVersion, 1},        {CmdGetDarkOffsets, 2},
    {CmdGetAzimuthTable, 4},   {CmdGetAmplitudeTable, 5},
    {CmdGetRetardanceCoefficients, 7}, {CmdGetDeltaFactor, 8},
    {CmdGetGainRatios, 9},     {CmdGetPowerFactor, 10}};

// Calibration part carried by each calibration command; 0 for other commands.
int calibrationPart(uint16_t command)
{
    for (const CalibrationRequest &request : kCalibrationRequests) {
        if (request.command == command)
            return request.part;
    }
    // 0 means the command is not a calibration command, so processFrame falls through to its
    // switch.
    return 0;
}

uint16_t readU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

int msSinceMidnight()
{
    const QTime now = QTime::currentTime();
    // An invalid time reads as midnight, 0.
    return now.isValid() ? now.msecsSinceStartOfDay() : 0;
}

int64_t monotonicMs()
{
    using namespace std::chrono;
    // The steady clock does not follow changes of the wall clock, so recovery deadlines measured
    // with it cannot jump.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A null record gives the calculator device id 0. Stamps and level changes read the time of day
// through clock_.
ProcThread::ProcThread(DeviceRecord *record)
    : record_(record), calculator_(record ? record->id : 0), clock_(msSinceMidnight)
{
    setObjectName(QStringLiteral("ProcThread"));
}

ProcThread::~ProcThread()
{
    stop();
    quit();
    joinThread(*this, 300);
}

void ProcThread::run()
{
    QByteArray frame;
    // The recovery check runs on every pass, even while no frame arrives. When the queue is empty
    // the loop sleeps 2 ms.
    while (running_.load()) {
        recoverCalibration(monotonicMs());
        if (!record_->split->popFrame(frame)) {
            QThread::msleep(2);
            continue;
        }
        processFrame(frame);
    }
    markRunEnded(this);
}

// One lost or corrupted calibration reply (or stale bytes in the instrument's buffer at
// open that swallow one) would otherwise leave the calculator not ready, and every
// detector frame dropped, for as long as the instrument stays open.
void ProcThread::recoverCalibration(int64_t nowMs)
{
    const int64_t due = calibrationDueMs_.load();
    // A negative due time means recovery is off.
    if (due < 0 || nowMs < due)
        return;
    if (calculator_.isReady()) {
        calibrationDueMs_.store(-1);
        return;
    }
    // While disconnected the due time is kept, so the round runs once the device is back.
    if (!record_->usb->isConnected())
        return;
    if (calibrationRounds_ == kCalibrationRounds) {
        // The count includes the first request as well as the repeat rounds.
        logWarn(QStringLiteral("calibration still incomplete after %1 requests, no data until it arrives")
                    .arg(kCalibrationRounds + 1),
                record_->id, "Calibration");
        calibrationDueMs_.store(-1);
        return;
    }
    // Counted before the requests, so the first repeat is logged as round 1.
    ++calibrationRounds_;
    const QString commands = requestMissingCalibration();
    logInfo(QStringLiteral("calibration incomplete, asking again for %1(round %2 of %3)")
                .arg(commands)
                .arg(calibrationRounds_)
                .arg(kCalibrationRounds),
            record_->id, "Calibration");
    calibrationDueMs_.store(nowMs + kCalibrationRoundMs);
}

// Sends the request of every calibration part not yet received; their codes, each
// followed by a blank.
QString ProcThread::requestMissingCalibration()
{
    QString commands;
    for (const CalibrationRequest &request : kCalibrationRequests) {
        if (calculator_.hasPart(request.part))
            continue;
        // Example: with only parts 7 and 9 missing, this sends 58 and 68 and returns "58 68 ".
        record_->usb->sendCommand(request.command);
        commands += QString::number(request.command) + QLatin1Char(' ');
    }
    return commands;
}

void ProcThread::processFrame(const QByteArray &frame)
{
    const int check = checkFrame(frame.constData());
    // A frame with a bad status or checksum is dropped, and its CheckResult is logged.
    if (check != CheckGood) {
        logWarn(QStringLiteral("analayzeError ... %1").arg(check), record_->id, "Crc");
        return;
    }
    const uint16_t command = frameCommand(frame.constData());
    int length = 0;
    const uint8_t *payload = framePayload(frame.constData(), &length);

    if (const int part = calibrationPart(command)) {
        calculator_.storeCalibrationPart(part, payload, length);
        // The version reply is both stored as a part and kept as a reply, so a caller can read it
        // with takeReply.
        if (command == CmdGetVersion)
            storeReply(command, frame);
        return;
    }
    switch (command) {
    case CmdGetRealSpeed:
        // The speed is given in hundredths: 1234 reads as 12.34.
        if (length == 2)
            realSpeed_.store(readU16(payload) * 0.01f);
        break;
    case CmdGetLevel:
        if (length == 2)
            level_.store(readU16(payload));
        break;
    case CmdStartSampling:
        handleAdcFrame(payload, length);
        break;
    default:
        // A newer reply replaces any earlier one with the same command that was not yet taken.
        storeReply(command, frame);
        break;
    }
}

void ProcThread::storeReply(uint16_t command, const QByteArray &frame)
{
    MutexLocker lock(&replyLock_);
    replies_[command] = frame;
}

void ProcThread::clearReply(uint16_t command)
{
    MutexLocker lock(&replyLock_);
    replies_.erase(command);
}

std::optional<int> ProcThread::takeReply(uint16_t command, void *destination, int capacity)
{
    MutexLocker lock(&replyLock_);
    const auto found = replies_.find(command);
    if (found == replies_.end())
        return std::nullopt;
    int result = 0;
    // With no destination or zero capacity the reply is still removed and 0 returned. A payload
    // larger than capacity gives -1 and is removed too.
    if (destination && capacity != 0)
        result = copyFramePayload(found->second.constData(), destination, capacity);
    replies_.erase(found);
    return result;
}

int ProcThread::waitForReply(uint16_t command, void *destination, int capacity, int polls)
{
    // Tries polls times, 1 ms apart. -1 means either no reply arrived or the payload did not fit.
    for (int i = 0; i < polls; ++i) {
        if (const std::optional<int> result = takeReply(command, destination, capacity))
            return *result;
        QThread::msleep(1);
    }
    return -1;
}

void ProcThread::handleAdcFrame(const uint8_t *payload, int length)
{
    // Detector frames are dropped until every calibration part has arrived.
    if (!calculator_.isReady())
        return;
    if (length != kDetectorPayloadSize) {
        qDebug() << "adc datalen error!" << length;
        return;
    }
    const uint16_t header = readU16(payload);
    // The first payload word packs the speed in tenths in bits 4..15 and the level less one in
    // bits 0..3. Example: 0x1F43 gives 500 * 0.1 = 50.0 and level 4.
    const float speed = ((header >> 4) & 0xFFF) * 0.1f;
    const int level = (header & 0xF) + 1;
    realSpeed_.store(speed);
    level_.store(level);
    stampFrame();

    uint16_t samples[kSamplesPerRevolution];
    // Copied out so the samples are aligned uint16_t values.
    std::memcpy(samples, payload + 2, sizeof samples);
    StokesRecord record{};
    const uint16_t rawMax = calculator_.computeStokes(speed, level, samples, &record);
    // The level is adjusted from every frame, in align mode too.
    adjustLevel(rawMax);

    // In align mode only the latest ratio and samples are kept, and no record is queued.
    if (alignMode_.load()) {
        alignRatio_.store(alignmentRatio(samples));
        MutexLocker lock(&dataLock_);
        alignSamples_.assign(samples, samples + kSamplesPerRevolution);
        return;
    }
    record.timeMs = lastStampMs_;
    queueRecord(record);
}

// Stamps with the time of day; a clock that steps back by up to 4 ms does not make
// the stamps go back.
void ProcThread::stampFrame()
{
    const int now = clock_();
    int elapsed = now - lastStampMs_;
    // A clock that went past midnight, or stepped back, is brought forward by a day. Example: now
    // two ms before the last stamp gives a day less two, so the stamp moves on by 5. A step back
    // of 5 ms or more is taken as it is.
    if (lastStampMs_ > now)
        elapsed += kMsPerDay;
    if (elapsed <= kMsPerDay - 5)
        lastStampMs_ = now;
    else
        lastStampMs_ += 5;
}

void ProcThread::queueRecord(const StokesRecord &record)
{
    MutexLocker lock(&dataLock_);
    // When the queue is full the oldest record makes room.
    if (static_cast<int>(records_.size()) >= kMaxRecords)
        records_.pop_front();
    records_.push_back(record);
}

void ProcThread::adjustLevel(uint16_t rawMax)
{
    if (!autoLevel_.load())
        return;
    const int current = level_.load() & 0xFFFF;
    int target = current;
    // Above 53000 the level goes down by one, and below 13000 it goes up by one, each within the
    // limits. It moves only one step per change.
    if (rawMax > 53000 && current > minLevel_.load())
        target = current - 1;
    else if (rawMax < 13000 && current < maxLevel_.load())
        target = current + 1;
    if (target == current)
        return;

    const int now = clock_();
    int elapsed = now - lastLevelChangeMs_;
    if (lastLevelChangeMs_ > now)
        elapsed += kMsPerDay;
    // Changes are at least 21 ms apart, counted across midnight. level_ changes only when a later
    // frame reports the new level.
    if (elapsed <= 20)
        return;
    record_->usb->sendCommand(CmdSetLevel, static_cast<uint16_t>(target));
    lastLevelChangeMs_ = now;
    logInfo(QStringLiteral("adcMaxVal: %1, 当前档位: %2, 目标档位: %3").arg(rawMax).arg(current).arg(target),
            record_->id, "AdjLevel");
}

void ProcThread::setLevelLimits(uint16_t minimum, uint16_t maximum)
{
    // The two limits are stored as given, and nothing checks that minimum is not above maximum.
    minLevel_.store(minimum);
    maxLevel_.store(maximum);
}

int ProcThread::takeStokesRecords(StokesRecord *out, int maxCount)
{
    if (!out || maxCount <= 0)
        return 0;
    MutexLocker lock(&dataLock_);
    // Records leave the queue oldest first. Those taken are removed, and the rest stay for the
    // next call.
    const int count = std::min(maxCount, static_cast<int>(records_.size()));
    std::copy_n(records_.begin(), count, out);
    records_.erase(records_.begin(), records_.begin() + count);
    return count;
}

std::vector<uint16_t> ProcThread::takeAlignSamples()
{
    MutexLocker lock(&dataLock_);
    std::vector<uint16_t> samples;
    // The swap leaves the store empty, so a second call with no new align frame in between returns
    // nothing.
    samples.swap(alignSamples_);
    return samples;
}

}  // namespace zv
