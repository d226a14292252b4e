#pragma once
// The simulated polarimeter: takes the host's bytes, answers with device frames and,
// while sampling, sends one detector frame per revolution of its wave plate. Plain C++,
// thread-safe, driven by an injectable clock; knows nothing of USB.

#include "clock.h"
#include "deviceoutput.h"
#include "samplegenerator.h"
#include "trajectory.h"
#include "wireformat.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

// A switchable fault on the frames the instrument sends.
struct FaultRule {
    enum Kind {
        BadStatus,    // status word 1
        BadChecksum,  // checksum word off by one bit
        WrongLength,  // payload cut or zero-padded to `length` bytes
        NoReply,      // frame never sent
        LateReply,    // frame sent `delay` after it was due, overtaken by later frames
    };
    Kind kind = BadStatus;
    int command = -1;  // command of the frame it hits; -1 any (46 = detector frames)
    int count = -1;    // frames it hits before it expires; -1 until cleared
    size_t length = 0;
    std::chrono::milliseconds delay{0};
};

// Faults of the byte stream as a whole.
struct StreamFaults {
    int garbageEvery = 0;  // after every n-th frame some garbage bytes (0 off)
    int garbageMin = 1;
    int garbageMax = 16;
    size_t pieceMin = 0;  // cut every frame into pieces of pieceMin..pieceMax bytes (0 off)
    size_t pieceMax = 0;
    std::chrono::microseconds pieceGap{0};  // time between the pieces of one frame
    bool piecesEndTransfers = true;         // each piece a USB transfer of its own
};

struct InstrumentConfig {
    std::string serialNumber = "SIM0000001";
    std::string version = "V1.0.6";
    uint16_t minLevel = 3;
    uint16_t maxLevel = 16;
    bool levelRangeHighFirst = false;  // reply to 72 carries max, then min
    Calibration calibration = Calibration::defaults();
    double wavelengthNm = 532.0;  // of the light that arrives
    int initialLevel = 10;
    double targetSpeed = 50.0;   // revolutions per second at power-up
    double initialSpeed = 50.0;  // real speed at power-up (the motor is already turning)
    std::chrono::milliseconds speedTimeConstant{250};  // the motor settles in about 1 s
    std::shared_ptr<Trajectory> light = fixedLight(LightState{});
    Imperfections imperfections;
    StreamFaults streamFaults;
    uint64_t seed = 1;
    // The instrument's own buffer; detector frames that do not fit are dropped.
    size_t outputLimitBytes = 1u << 20;
};

struct HostFrameRecord {
    uint16_t command = 0;
    std::vector<uint8_t> payload;
    std::chrono::nanoseconds time{0};  // clock time of arrival
    bool checksumOk = true;            // frames with a bad checksum are recorded, not obeyed
};

struct InstrumentCounters {
    uint64_t detectorFrames = 0;         // detector frames sent (or scheduled)
    uint64_t detectorFramesDropped = 0;  // lost to a full buffer or a NoReply fault
    uint64_t replies = 0;                // other frames sent
    uint64_t hostFramesRejected = 0;     // host frames with a bad checksum
    uint64_t hostBytesSkipped = 0;       // host bytes outside any frame
    uint64_t garbageBytes = 0;
};

class Instrument {
public:
    explicit Instrument(InstrumentConfig config = {}, std::shared_ptr<const Clock> clock = nullptr);

    // --- the wire -----------------------------------------------------------------------
    // Bytes from the host (bulk OUT); may hold parts of frames.
    void receive(const uint8_t *data, size_t size);
    void receive(const std::vector<uint8_t> &bytes) { receive(bytes.data(), bytes.size()); }
    // Bytes towards the host (bulk IN) available now, at most max and never past the end
    // of a USB transfer; *endOfTransfer tells whether the transfer ends with them.
    size_t read(uint8_t *out, size_t max, bool *endOfTransfer = nullptr);
    // Everything available now, transfer borders ignored.
    std::vector<uint8_t> readAll();
    size_t available();
    // Clock time at which more bytes become available without host action (a revolution
    // ends, a late reply is due); nullopt when nothing is coming.
    std::optional<std::chrono::nanoseconds> nextEvent();

    // --- the world around it --------------------------------------------------------------
    void setLight(const LightState &light);
    // The instrument uses the trajectory under its own lock: give each instrument its own.
    void setTrajectory(std::shared_ptr<Trajectory> trajectory);
    void setWavelength(double nm);
    void setImperfections(const Imperfections &imperfections);
    void setStreamFaults(const StreamFaults &faults);
    void addFault(const FaultRule &rule);
    void clearFaults();
    // Any other setting; changes of the initial values take effect at the next restart.
    void configure(const std::function<void(InstrumentConfig &)> &change);
    InstrumentConfig config() const;

    // --- observation ------------------------------------------------------------------------
    // Every host frame received, oldest first (the newest 100000 are kept).
    std::vector<HostFrameRecord> receivedFrames() const;
    size_t countReceived(uint16_t command) const;
    void clearReceived();
    // These bring the model up to the clock first.
    InstrumentCounters counters();
    int level();
    double realSpeed();
    double targetSpeed();
    bool sampling();
    // The light of the last detector frame.
    LightState lastLight() const;

private:
    using Lock = std::unique_lock<std::mutex>;

    void advanceTo(int64_t nowNs);
    void moveMotor(int64_t stepNs);
    int64_t nextStepNs(int64_t nowNs) const;
    void revolutionCompleted();
    void handle(const wire::Frame &frame);
    void reply(uint16_t command, std::vector<uint8_t> payload, uint16_t status = 0);
    void send(uint16_t command, std::vector<uint8_t> payload, uint16_t status, bool detector);
    void scheduleBytes(std::vector<uint8_t> bytes, int64_t due, bool inOrder);
    std::vector<uint8_t> garbage();
    std::vector<uint8_t> detectorPayload();
    int64_t nowNs() const;

    mutable std::mutex mutex_;
    InstrumentConfig config_;
    std::shared_ptr<const Clock> clock_;
    wire::FrameParser parser_;
    DeviceOutput output_;
    std::vector<FaultRule> faults_;
    std::vector<HostFrameRecord> received_;
    InstrumentCounters counters_;
    std::mt19937_64 rng_;

    int64_t startNs_ = 0;
    int64_t timeNs_ = 0;  // model time, never ahead of the clock
    double phase_ = 0.0;  // fraction of the current revolution
    double speed_ = 0.0;
    double target_ = 0.0;
    int level_ = 10;
    bool sampling_ = false;
    bool skipPartialRevolution_ = false;
    uint64_t framesSent_ = 0;  // for the garbage fault
    LightState lastLight_;
};

}  // namespace sim
