/*
 * Simulates the instrument lazily: most public calls take the mutex and first run advanceTo, which
 * moves simulated time up to the clock's reading in steps that stop at index crossings, ramp steps
 * and output due times. Each revolution completed while sampling yields a detector frame, and host
 * bytes pass through the parser into handle, which answers by reply. Every outgoing frame goes
 * through send, where fault rules may alter, delay or drop it, then through scheduleBytes into
 * DeviceOutput, from which read and readAll hand the host bytes once they are due.
 */
#include "instrument.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr int64_t kMillisecond = 1000000;
constexpr size_t kMaxHostPayload = 56;  // the host builds frames in 64-byte buffers
constexpr uint16_t kStatusBadArgument = 2;
constexpr size_t kMaxRecordedFrames = 100000;
// A revolution that is complete but for rounding counts as complete.
constexpr double kPhaseTolerance = 1e-9;

// Reads the first two payload bytes as a u16; a shorter payload gives nullopt, which the handlers
// answer with status 2.
std::optional<uint16_t> argument(const wire::Frame &frame) {
    if (frame.payload.size() < 2) return std::nullopt;
    return wire::readU16(frame.payload.data());
}

// Each value is clamped before narrowing, so -3 sends 0 and 70000 sends 65535.
std::vector<uint8_t> u16Payload(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) wire::appendU16(out, static_cast<uint16_t>(std::clamp(v, 0, 65535)));
    return out;
}

std::vector<uint8_t> textPayload(const std::string &text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool isCalibrationCommand(uint16_t command) {
    switch (command) {
    case 52: case 54: case 56: case 58: case 60: case 68: case 70:
        return true;
    default:
        return false;
    }
}

}  // namespace

Instrument::Instrument(InstrumentConfig config, std::shared_ptr<const Clock> clock)
    : config_(std::move(config)),
      clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      parser_(wire::Direction::HostToDevice, kMaxHostPayload),
      rng_(config_.seed) {
    // A fixed default light stands in when none is configured, so detectorPayload can always ask
    // the trajectory.
    if (!config_.light) config_.light = fixedLight(LightState{});
    // Trajectory time is measured from startNs_, so the light starts at second 0 here.
    startNs_ = timeNs_ = nowNs();
    speed_ = std::max(0.0, config_.initialSpeed);
    target_ = std::max(0.0, config_.targetSpeed);
    level_ = std::clamp(config_.initialLevel, 1, 16);
}

int64_t Instrument::nowNs() const { return clock_->now().count(); }

// --- time ---------------------------------------------------------------------------------

void Instrument::advanceTo(int64_t now) {
    // Each step stops at the next index crossing, ramp step or due output, so a revolution
    // completes at its own simulated time and its detector frame is due then.
    while (timeNs_ < now) {
        moveMotor(nextStepNs(now));
        if (phase_ >= 1.0 - kPhaseTolerance) {
            // A phase within tolerance below 1 counts as a crossing and restarts at 0 rather than
            // going negative.
            phase_ = std::max(0.0, phase_ - 1.0);
            revolutionCompleted();
        }
        output_.release(timeNs_);
    }
    // Also releases pieces due by now when the loop did not run, as when the clock reads no later
    // than timeNs_.
    output_.release(now);
}

// Speed is in revolutions per second and phase in revolutions. At constant speed the step ends
// just past the index: speed 10 and phase 0.5 give ceil((0.5 - 1e-9) / 10 * 1e9) = 50,000,000 ns.
int64_t Instrument::nextStepNs(int64_t now) const {
    int64_t step = now - timeNs_;
    if (speed_ != target_) {
        step = std::min(step, kMillisecond);  // the ramp is integrated in small steps
    } else if (speed_ > 0.0) {
        const double toIndex = (1.0 - kPhaseTolerance - phase_) / speed_ * 1e9;
        step = std::min(step, static_cast<int64_t>(std::ceil(std::max(toIndex, 1.0))));
    }
    const int64_t due = output_.nextDue();
    // A due time at or before timeNs_ is already releasable and must not shrink the step to zero.
    if (due > timeNs_ && due - timeNs_ < step) step = due - timeNs_;
    return std::max<int64_t>(step, 1);
}

void Instrument::moveMotor(int64_t stepNs) {
    const double dt = static_cast<double>(stepNs) * 1e-9;
    const double tau = std::chrono::duration<double>(config_.speedTimeConstant).count();
    // With tau <= 0 the speed jumps to the target at once.
    if (speed_ == target_ || tau <= 0.0) {
        speed_ = target_;
        phase_ += speed_ * dt;
    } else {
        // First-order approach to the target; the phase is the exact integral over the step.
        const double decay = std::exp(-dt / tau);
        // Example: speed 0, target 10, tau 0.1 s, dt 1 ms: decay is about 0.99005, the phase gains
        // about 0.00005 revolutions and the speed becomes about 0.0995.
        phase_ += target_ * dt + (speed_ - target_) * tau * (1.0 - decay);
        speed_ = target_ + (speed_ - target_) * decay;
        // Snapping within 1e-4 ends the ramp, after which nextStepNs can take long steps up to the
        // index.
        if (std::abs(speed_ - target_) < 1e-4) speed_ = target_;
    }
    timeNs_ += stepNs;
}

void Instrument::revolutionCompleted() {
    if (!sampling_) return;
    if (skipPartialRevolution_) {
        // Sampling starts at the index mark: the revolution under way when 46 came is not sent.
        skipPartialRevolution_ = false;
        return;
    }
    // The limit counts ready and still scheduled bytes; a frame that would pass it is counted as
    // dropped, not queued.
    if (output_.totalBytes() + wire::kDetectorFrameBytes > config_.outputLimitBytes) {
        ++counters_.detectorFramesDropped;
        return;
    }
    send(wire::kDetectorFrameCommand, detectorPayload(), 0, true);
}

std::vector<uint8_t> Instrument::detectorPayload() {
    // The samples are made for the speed the header reports, so that a receiver that
    // calibrates with the reported speed sees exactly the light below.
    const int tenths = std::clamp(static_cast<int>(std::lround(speed_ * 10.0)), 0, 0xFFF);
    const double seconds = static_cast<double>(timeNs_ - startNs_) * 1e-9;
    lastLight_ = config_.light->at(seconds);
    std::vector<uint16_t> samples(kSamplesPerRevolution);
    generateSamples(config_.calibration, config_.wavelengthNm, level_, tenths * 0.1, lastLight_,
                    config_.imperfections, rng_, samples.data());
    std::vector<uint8_t> payload;
    payload.reserve(wire::kDetectorPayloadBytes);
    // One u16 header with level and tenths, then one u16 per sample.
    wire::appendU16(payload, wire::detectorHeader(level_, tenths));
    for (uint16_t s : samples) wire::appendU16(payload, s);
    return payload;
}

// --- frames out ---------------------------------------------------------------------------

void Instrument::reply(uint16_t command, std::vector<uint8_t> payload, uint16_t status) {
    send(command, std::move(payload), status, false);
}

void Instrument::send(uint16_t command, std::vector<uint8_t> payload, uint16_t status,
                      bool detector) {
    int64_t due = timeNs_;
    bool inOrder = true, drop = false, spoilChecksum = false;
    for (FaultRule &rule : faults_) {
        // Every live rule matching the command, or any command when its command is -1, applies, so
        // rules combine; a negative count never reaches 0, so such a rule applies to every
        // matching frame.
        if (rule.count == 0 || (rule.command != -1 && rule.command != command)) continue;
        switch (rule.kind) {
        case FaultRule::BadStatus: status = 1; break;
        case FaultRule::BadChecksum: spoilChecksum = true; break;
        case FaultRule::WrongLength: payload.resize(rule.length, 0); break;
        case FaultRule::NoReply: drop = true; break;
        case FaultRule::LateReply:
            due += std::chrono::nanoseconds(rule.delay).count();
            inOrder = false;
            break;
        }
        if (rule.count > 0) --rule.count;
    }
    // Rules whose count has reached 0 are removed, including one added with count 0, which never
    // acts.
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(),
                                 [](const FaultRule &r) { return r.count == 0; }),
                  faults_.end());
    // A dropped reply leaves no count; a dropped detector frame counts as dropped.
    if (drop) {
        if (detector) ++counters_.detectorFramesDropped;
        return;
    }
    std::vector<uint8_t> bytes = wire::deviceFrame(command, status, payload);
    if (spoilChecksum) bytes[bytes.size() - 2] ^= 0x01;
    ++(detector ? counters_.detectorFrames : counters_.replies);
    scheduleBytes(std::move(bytes), due, inOrder);

    const StreamFaults &sf = config_.streamFaults;
    // framesSent_ only counts while garbageEvery > 0; with 3, noise follows every third frame
    // sent, at that frame's due time and order, as its own transfer.
    if (sf.garbageEvery > 0 && ++framesSent_ % static_cast<uint64_t>(sf.garbageEvery) == 0) {
        std::vector<uint8_t> junk = garbage();
        counters_.garbageBytes += junk.size();
        output_.schedule(std::move(junk), due, true, inOrder);
    }
}

void Instrument::scheduleBytes(std::vector<uint8_t> bytes, int64_t due, bool inOrder) {
    const StreamFaults &sf = config_.streamFaults;
    if (sf.pieceMax == 0) {
        output_.schedule(std::move(bytes), due, true, inOrder);
        return;
    }
    const size_t low = std::max<size_t>(1, sf.pieceMin);
    std::uniform_int_distribution<size_t> size(low, std::max(low, sf.pieceMax));
    const int64_t gap = std::chrono::nanoseconds(sf.pieceGap).count();
    size_t offset = 0;
    // Piece i is due i gaps after the frame; only the last ends a transfer unless
    // piecesEndTransfers is set. For example, 30 bytes with sizes 8 to 16 may split as 12, 16 and
    // 2, due at +0, +gap and +2 gaps.
    for (int64_t i = 0; offset < bytes.size(); ++i) {
        const size_t n = std::min(size(rng_), bytes.size() - offset);
        std::vector<uint8_t> piece(bytes.begin() + static_cast<long>(offset),
                                   bytes.begin() + static_cast<long>(offset + n));
        offset += n;
        const bool last = offset == bytes.size();
        output_.schedule(std::move(piece), due + i * gap, sf.piecesEndTransfers || last, inOrder);
    }
}

std::vector<uint8_t> Instrument::garbage() {
    const StreamFaults &sf = config_.streamFaults;
    const int low = std::max(1, sf.garbageMin);
    std::uniform_int_distribution<int> length(low, std::max(low, sf.garbageMax));
    // No AA in the noise, so that it never looks like the start of a device frame.
    std::uniform_int_distribution<int> value(0, 0xA9);
    std::vector<uint8_t> out(static_cast<size_t>(length(rng_)));
    for (uint8_t &b : out) b = static_cast<uint8_t>(value(rng_));
    return out;
}

// --- frames in ----------------------------------------------------------------------------

void Instrument::receive(const uint8_t *data, size_t size) {
    Lock lock(mutex_);
    // Advancing first stamps the frames with the current time, and replies are scheduled from it.
    advanceTo(nowNs());
    parser_.feed(data, size);
    while (std::optional<wire::Frame> frame = parser_.next()) {
        // Frames with a bad checksum are recorded too, but only counted as rejected, never
        // handled.
        if (received_.size() >= kMaxRecordedFrames) received_.erase(received_.begin());
        received_.push_back({frame->command, frame->payload, std::chrono::nanoseconds(timeNs_),
                             frame->checksumOk});
        if (frame->checksumOk) {
            handle(*frame);
        } else {
            ++counters_.hostFramesRejected;
        }
    }
    // The parser's count is cumulative, so it is copied rather than added.
    counters_.hostBytesSkipped = parser_.skippedBytes();
}

void Instrument::handle(const wire::Frame &frame) {
    const uint16_t command = frame.command;
    if (isCalibrationCommand(command)) {
        reply(command, config_.calibration.partPayload(command));
        return;
    }
    switch (command) {
    case 11: reply(command, textPayload(config_.serialNumber)); break;
    case 14: reply(command, textPayload(config_.version)); break;
    case 38:
        if (auto v = argument(frame)) {
            // The argument is in hundredths of a revolution per second: 250 sets 2.5.
            target_ = *v / 100.0;
            reply(command, {});
        } else {
            reply(command, {}, kStatusBadArgument);
        }
        break;
    case 39: reply(command, u16Payload({static_cast<int>(std::lround(target_ * 100.0))})); break;
    case 40: reply(command, u16Payload({static_cast<int>(std::lround(speed_ * 100.0))})); break;
    // 46 has no reply. If the motor is mid-revolution, the next index crossing is skipped so that
    // the first frame covers a whole revolution; at phase 0 that crossing counts.
    case 46:
        if (!sampling_) {
            sampling_ = true;
            skipPartialRevolution_ = phase_ > 0.0;
        }
        break;
    case 47:
        sampling_ = false;
        reply(command, {});
        break;
    case 50: reply(command, u16Payload({level_})); break;
    case 51:
        if (auto v = argument(frame)) {
            // 0 keeps the level: the host levels automatically. Others are held to the range.
            const int low = std::min(config_.minLevel, config_.maxLevel);
            const int high = std::max(config_.minLevel, config_.maxLevel);
            if (*v != 0) level_ = std::clamp<int>(*v, std::max(low, 1), std::min(high, 16));
            reply(command, {});
        } else {
            reply(command, {}, kStatusBadArgument);
        }
        break;
    case 72:
        reply(command, config_.levelRangeHighFirst
                           ? u16Payload({config_.maxLevel, config_.minLevel})
                           : u16Payload({config_.minLevel, config_.maxLevel}));
        break;
    default:
        reply(command, {});  // unknown commands are acknowledged with status 0
        break;
    }
}

// --- host side reading --------------------------------------------------------------------

size_t Instrument::read(uint8_t *out, size_t max, bool *endOfTransfer) {
    Lock lock(mutex_);
    advanceTo(nowNs());
    return output_.read(out, max, endOfTransfer);
}

std::vector<uint8_t> Instrument::readAll() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    // Sized to the ready bytes and filled in a loop, since each read stops at a piece's end.
    std::vector<uint8_t> out(output_.readyBytes());
    size_t filled = 0;
    while (filled < out.size()) filled += output_.read(out.data() + filled, out.size() - filled, nullptr);
    return out;
}

size_t Instrument::available() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    return output_.readyBytes();
}

std::optional<std::chrono::nanoseconds> Instrument::nextEvent() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    int64_t next = output_.nextDue();
    // With speed_ == target_ and either above 0, speed_ itself is above 0 in the division.
    if (sampling_ && (speed_ > 0.0 || target_ > 0.0)) {
        // Exact at constant speed; while the motor ramps, one integration step on.
        const int64_t index =
            speed_ == target_
                ? timeNs_ + static_cast<int64_t>(std::ceil((1.0 - phase_) / speed_ * 1e9))
                : timeNs_ + kMillisecond;
        next = std::min(next, index);
    }
    // nullopt means no output is scheduled and no detector frame is coming.
    if (next == DeviceOutput::kNever) return std::nullopt;
    return std::chrono::nanoseconds(next);
}

// --- settings -----------------------------------------------------------------------------

void Instrument::setLight(const LightState &light) { setTrajectory(fixedLight(light)); }

// Advancing first means the revolutions so far used the old light; a null trajectory is ignored.
void Instrument::setTrajectory(std::shared_ptr<Trajectory> trajectory) {
    Lock lock(mutex_);
    advanceTo(nowNs());
    if (trajectory) config_.light = std::move(trajectory);
}

void Instrument::setWavelength(double nm) {
    configure([nm](InstrumentConfig &c) { c.wavelengthNm = nm; });
}

void Instrument::setImperfections(const Imperfections &imperfections) {
    configure([&](InstrumentConfig &c) { c.imperfections = imperfections; });
}

void Instrument::setStreamFaults(const StreamFaults &faults) {
    configure([&](InstrumentConfig &c) { c.streamFaults = faults; });
}

void Instrument::addFault(const FaultRule &rule) {
    Lock lock(mutex_);
    advanceTo(nowNs());
    faults_.push_back(rule);
}

void Instrument::clearFaults() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    faults_.clear();
    config_.streamFaults = StreamFaults{};
}

void Instrument::configure(const std::function<void(InstrumentConfig &)> &change) {
    Lock lock(mutex_);
    advanceTo(nowNs());  // what happened until now happened under the old settings
    change(config_);
    // A change that clears the light gets the fixed default back.
    if (!config_.light) config_.light = fixedLight(LightState{});
}

InstrumentConfig Instrument::config() const {
    Lock lock(mutex_);
    return config_;
}

// --- observation --------------------------------------------------------------------------

std::vector<HostFrameRecord> Instrument::receivedFrames() const {
    Lock lock(mutex_);
    return received_;
}

size_t Instrument::countReceived(uint16_t command) const {
    Lock lock(mutex_);
    return static_cast<size_t>(std::count_if(received_.begin(), received_.end(),
                                             [command](const HostFrameRecord &r) {
                                                 return r.command == command;
                                             }));
}

void Instrument::clearReceived() {
    Lock lock(mutex_);
    received_.clear();
}

// Advancing first makes the counters include everything due by now.
InstrumentCounters Instrument::counters() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    return counters_;
}

int Instrument::level() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    return level_;
}

double Instrument::realSpeed() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    return speed_;
}

double Instrument::targetSpeed() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    return target_;
}

bool Instrument::sampling() {
    Lock lock(mutex_);
    advanceTo(nowNs());
    return sampling_;
}

LightState Instrument::lastLight() const {
    Lock lock(mutex_);
    return lastLight_;
}

}  // namespace sim
