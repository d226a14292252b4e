// The instrument model on a manual clock: command set, sampling at the real speed, gain
// levels, and every switchable fault, observed as a host would see the bytes.
#include "instrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace std::chrono_literals;
using sim::FaultRule;
using sim::wire::Frame;
using Bytes = std::vector<uint8_t>;

// Each test gets a fresh instrument on a manual clock, so nothing happens between calls unless the
// test moves the clock; one parser is kept across take() calls, so a frame split between reads is
// still put together.
class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override { make({}); }

    // Replaces both the clock and the instrument but keeps the parser, so bytes left unparsed from
    // the previous instrument would carry over.
    void make(sim::InstrumentConfig config) {
        clock = std::make_shared<sim::ManualClock>();
        clock->set(1s);
        instrument = std::make_unique<sim::Instrument>(std::move(config), clock);
    }

    // Hands the encoded host frame straight to the instrument's receive, with no bus in between.
    void send(uint16_t command, Bytes payload = {}) {
        instrument->receive(sim::wire::hostFrame(command, payload));
    }
    // Low byte first: 12345 is 0x3039 and goes out as {0x39, 0x30}.
    void sendU16(uint16_t command, uint16_t value) {
        send(command, {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)});
    }

    // Everything the instrument has sent since the last call, as frames.
    std::vector<Frame> take() {
        const Bytes bytes = instrument->readAll();
        parser.feed(bytes.data(), bytes.size());
        std::vector<Frame> out;
        while (auto f = parser.next()) out.push_back(*f);
        return out;
    }

    // On no frame at all this returns a default Frame, so the caller's field checks fail instead
    // of reading past an empty vector.
    Frame only(uint16_t command) {
        std::vector<Frame> frames = take();
        EXPECT_EQ(frames.size(), 1u) << "after command " << command;
        if (frames.empty()) return {};
        EXPECT_EQ(frames[0].command, command);
        return frames[0];
    }

    // Moves the clock one step at a time and drains after each step, keeping only detector frames
    // (46) and dropping any replies; 50 ms at the default 1 ms is 50 steps.
    std::vector<Frame> detectorFramesOver(std::chrono::nanoseconds span, std::chrono::nanoseconds step = 1ms) {
        std::vector<Frame> out;
        for (auto t = 0ns; t < span; t += step) {
            clock->advance(step);
            for (Frame &f : take()) {
                if (f.command == 46) out.push_back(std::move(f));
            }
        }
        return out;
    }

    // Reads a 16-bit value at byte offset at; detector headers and numeric replies both use it.
    static int u16(const Frame &f, size_t at = 0) { return sim::wire::readU16(&f.payload[at]); }
    // The header word holds the speed in tenths of a rev/s in its upper 12 bits and the level
    // minus one in its low 4: 50.0 rev/s at level 10 is (500 << 4) | 9 = 8009.
    static double headerSpeed(const Frame &f) { return (u16(f) >> 4) * 0.1; }
    static int headerLevel(const Frame &f) { return (u16(f) & 0xF) + 1; }

    std::shared_ptr<sim::ManualClock> clock;
    std::unique_ptr<sim::Instrument> instrument;
    sim::wire::FrameParser parser{sim::wire::Direction::DeviceToHost, 65535};
};

TEST_F(InstrumentTest, AnswersEveryCommandOfTheStartUpSequence) {
    const auto cal = sim::Calibration::defaults();
    // Command and the payload size its reply must have.
    const std::pair<uint16_t, size_t> sizes[] = {{52, 32}, {54, 256}, {56, 384}, {58, 32},
                                                 {60, 8},  {68, 60},  {70, 4},   {72, 4},
                                                 {50, 2},  {40, 2}};
    send(14);
    const Frame version = only(14);
    EXPECT_EQ(std::string(version.payload.begin(), version.payload.end()), "V1.0.6");
    for (auto [command, size] : sizes) {
        send(command);
        const Frame f = only(command);
        EXPECT_EQ(f.status, 0);
        EXPECT_TRUE(f.checksumOk);
        EXPECT_EQ(f.payload.size(), size) << command;
        // Only commands with a calibration part are compared byte for byte; the others are checked
        // just for size.
        if (!cal.partPayload(command).empty()) {
            EXPECT_EQ(f.payload, cal.partPayload(command));
        }
    }
    send(72);
    const Frame range = only(72);
    // By default the level range is reported low first: 3, then 16.
    EXPECT_EQ(u16(range, 0), 3);
    EXPECT_EQ(u16(range, 2), 16);
    send(50);
    EXPECT_EQ(u16(only(50)), 10);
    send(40);
    // The speed reply is in hundredths of a rev/s, so 5000 is the default 50.00 rev/s.
    EXPECT_EQ(u16(only(40)), 5000);
    send(11);
    const Frame serial = only(11);
    EXPECT_EQ(std::string(serial.payload.begin(), serial.payload.end()), "SIM0000001");

    const auto received = instrument->receivedFrames();
    // 1 version request, 10 from the table, then 72, 50, 40 and 11 make 15; 72 went out twice.
    ASSERT_EQ(received.size(), 15u);
    EXPECT_EQ(received.front().command, 14);
    EXPECT_EQ(received[1].command, 52);
    EXPECT_EQ(instrument->countReceived(72), 2u);
    instrument->clearReceived();
    EXPECT_TRUE(instrument->receivedFrames().empty());
}

TEST_F(InstrumentTest, SettingsAcknowledgedAndUnknownCommandsToo) {
    sendU16(38, 12345);
    EXPECT_TRUE(only(38).payload.empty());
    send(39);
    EXPECT_EQ(u16(only(39)), 12345);
    send(47);
    EXPECT_EQ(only(47).status, 0);
    send(99);
    const Frame unknown = only(99);
    EXPECT_EQ(unknown.status, 0);
    EXPECT_TRUE(unknown.payload.empty());
    // A setting without its value is refused.
    send(51);
    // Status 2 is the refusal; other tests show that accepted settings reply with status 0.
    EXPECT_EQ(only(51).status, 2);
    // A host frame with a bad checksum is recorded but not obeyed.
    Bytes spoiled = sim::wire::hostFrame(51, {5, 0});
    // Flipping one bit of the last byte spoils the checksum; the instrument records the frame but
    // neither replies nor applies it, so the level stays at its default 10.
    spoiled.back() ^= 1;
    instrument->receive(spoiled);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(instrument->level(), 10);
    EXPECT_EQ(instrument->counters().hostFramesRejected, 1u);
    EXPECT_FALSE(instrument->receivedFrames().back().checksumOk);
}

// A range reported high first and a different version string, both set from the config.
TEST_F(InstrumentTest, LevelRangeIsConfigurableIncludingItsOrder) {
    sim::InstrumentConfig config;
    config.minLevel = 3;
    config.maxLevel = 16;
    config.levelRangeHighFirst = true;
    config.version = "V1.0.3";
    make(config);
    send(72);
    const Frame range = only(72);
    EXPECT_EQ(u16(range, 0), 16);
    EXPECT_EQ(u16(range, 2), 3);
    send(14);
    const Frame v = only(14);
    EXPECT_EQ(std::string(v.payload.begin(), v.payload.end()), "V1.0.3");
}

TEST_F(InstrumentTest, LevelFollowsTheHostWithinItsRange) {
    struct Step {
        uint16_t request;
        int level;
    };
    // 0 holds the level (the host levels automatically); others are kept to 3..16.
    for (Step s : {Step{12, 12}, Step{0, 12}, Step{20, 16}, Step{1, 3}, Step{9, 9}}) {
        sendU16(51, s.request);
        EXPECT_EQ(only(51).status, 0);
        EXPECT_EQ(instrument->level(), s.level) << s.request;
    }
    send(46);
    const auto frames = detectorFramesOver(50ms);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(headerLevel(frames.back()), 9);
}

TEST_F(InstrumentTest, SamplesOneFramePerRevolutionAtTheRealSpeed) {
    send(46);
    EXPECT_TRUE(take().empty());  // no reply to 46, only frames
    const auto frames = detectorFramesOver(1s);
    // At 50 rev/s one frame per revolution gives 50 in a second; the tolerance of 1 allows for
    // where the steps fall against the revolution boundary.
    EXPECT_NEAR(static_cast<double>(frames.size()), 50.0, 1.0);
    for (const Frame &f : frames) {
        ASSERT_EQ(f.payload.size(), sim::wire::kDetectorPayloadBytes);
        EXPECT_TRUE(f.checksumOk);
        EXPECT_EQ(headerSpeed(f), 50.0);
        EXPECT_EQ(headerLevel(f), 10);
    }
    // The samples are the light's, at the level and the speed the header reports.
    std::vector<uint16_t> expected(sim::kSamplesPerRevolution);
    // The reference samples use the default calibration and light, level 10 and 50 rev/s, matching
    // the header; every 97th sample is compared, at offset 2 + 2n to skip the header word.
    sim::generateSamples(sim::Calibration::defaults(), 532, 10, 50.0, sim::LightState{},
                         expected.data());
    for (int n = 0; n < sim::kSamplesPerRevolution; n += 97) {
        EXPECT_EQ(u16(frames.back(), 2 + 2 * n), expected[n]) << n;
    }
    // Stopping brings one reply and no more frames, and the counter equals the frames seen, so
    // none were dropped.
    send(47);
    EXPECT_EQ(take().size(), 1u);
    EXPECT_TRUE(detectorFramesOver(200ms).empty());
    EXPECT_EQ(instrument->counters().detectorFrames, frames.size());
}

TEST_F(InstrumentTest, RealSpeedApproachesTheTargetWithinAboutASecond) {
    sendU16(38, 10000);  // 100.00 rev/s
    take();
    send(46);
    clock->advance(250ms);
    const double quarter = instrument->realSpeed();
    // From 50 towards 100, 250 ms in, the speed is expected at 100 − 50·e^−1 ≈ 81.6, an
    // exponential approach with a 250 ms time constant; after 1.5 s in all the gap is 50·e^−6 ≈
    // 0.12, inside the 0.2 allowed below.
    EXPECT_NEAR(quarter, 100 - 50 * std::exp(-1.0), 1.0);
    const auto frames = detectorFramesOver(1250ms);
    EXPECT_NEAR(instrument->realSpeed(), 100.0, 0.2);
    // More than 100 frames in 1.25 s, because the frame rate rises with the speed.
    ASSERT_GT(frames.size(), 100u);
    // The headers follow the ramp, and so does the frame rate.
    EXPECT_LT(headerSpeed(frames.front()), 95.0);
    EXPECT_NEAR(headerSpeed(frames.back()), 100.0, 0.2);
    send(40);
    EXPECT_NEAR(u16(only(40)), 10000, 20);
    EXPECT_EQ(instrument->targetSpeed(), 100.0);
}

TEST_F(InstrumentTest, AStalledHostLosesFramesNotMemory) {
    sim::InstrumentConfig config;
    config.outputLimitBytes = 10 * sim::wire::kDetectorFrameBytes;
    make(config);
    send(46);
    clock->advance(1s);
    // Nobody reads for a second: of about 50 revolutions only the 10 that fit the limit are queued
    // and counted as sent, and about 40 are dropped instead of growing the buffer.
    EXPECT_LE(instrument->available(), config.outputLimitBytes);
    const auto n = instrument->counters();
    EXPECT_EQ(n.detectorFrames, 10u);
    EXPECT_NEAR(static_cast<double>(n.detectorFramesDropped), 40.0, 1.0);
    take();
    // Once drained, 100 ms at 50 rev/s yields 5 frames, all kept.
    EXPECT_EQ(detectorFramesOver(100ms).size(), 5u);  // reading again, nothing more is lost
}

// A fault to install, a label for SCOPED_TRACE, and a check on the frames that come straight after
// the faulted command.
struct FaultCase {
    const char *name;
    FaultRule rule;
    std::function<void(const std::vector<Frame> &)> check;
};

TEST_F(InstrumentTest, ReplyFaultsHitTheirCommandAndExpire) {
    // As used here, a rule is kind, command, count, then a length for WrongLength and a delay for
    // LateReply; a count of 1 hits the command once.
    const FaultCase cases[] = {
        {"bad status", {FaultRule::BadStatus, 72, 1},
         [](const std::vector<Frame> &f) { ASSERT_EQ(f.size(), 1u); EXPECT_EQ(f[0].status, 1); EXPECT_TRUE(f[0].checksumOk); }},
        {"bad checksum", {FaultRule::BadChecksum, 72, 1},
         [](const std::vector<Frame> &f) { ASSERT_EQ(f.size(), 1u); EXPECT_FALSE(f[0].checksumOk); }},
        {"wrong length", {FaultRule::WrongLength, 72, 1, 6},
         [](const std::vector<Frame> &f) { ASSERT_EQ(f.size(), 1u); EXPECT_EQ(f[0].payload.size(), 6u); EXPECT_TRUE(f[0].checksumOk); }},
        {"no reply", {FaultRule::NoReply, 72, 1},
         [](const std::vector<Frame> &f) { EXPECT_TRUE(f.empty()); }},
        {"late reply", {FaultRule::LateReply, 72, 1, 0, 300ms},
         [](const std::vector<Frame> &f) { EXPECT_TRUE(f.empty()); }},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh instrument with no faults left over from the previous one.
        make({});
        instrument->addFault(c.rule);
        send(50);  // another command is not hit
        EXPECT_EQ(only(50).status, 0);
        send(72);
        c.check(take());
        // Past the 300 ms delay, so a late reply is drained here and cannot be taken for the
        // answer to the next 72.
        clock->advance(400ms);
        take();  // a late reply has come by now
        send(72);  // the fault has expired
        const Frame f = only(72);
        EXPECT_EQ(f.status, 0);
        EXPECT_TRUE(f.checksumOk);
        EXPECT_EQ(f.payload.size(), 4u);
    }
}

TEST_F(InstrumentTest, LateReplyIsOvertakenByLaterFrames) {
    // A count of -1 keeps the fault on until clearFaults.
    instrument->addFault({FaultRule::LateReply, 14, -1, 0, 100ms});
    send(14);
    send(50);
    // The 50 reply comes at once, overtaking the held 14.
    EXPECT_EQ(only(50).command, 50);
    clock->advance(99ms);
    EXPECT_TRUE(take().empty());
    // The late reply is due exactly at its 100 ms delay, not after it.
    clock->advance(1ms);
    EXPECT_EQ(only(14).command, 14);
    send(14);  // still on: count -1
    EXPECT_TRUE(take().empty());
    instrument->clearFaults();
    send(14);
    EXPECT_EQ(take().size(), 1u);
}

TEST_F(InstrumentTest, CalibrationPartOfTheWrongSize) {
    // A calibration part cut to 30 bytes once; the next request gets the full 32.
    instrument->addFault({FaultRule::WrongLength, 52, 1, 30});
    send(52);
    EXPECT_EQ(only(52).payload.size(), 30u);
    send(52);
    EXPECT_EQ(only(52).payload.size(), 32u);
}

TEST_F(InstrumentTest, DetectorFrameFaults) {
    // Both faults can hit the same frame: the first frame has a bad checksum and a 100-byte
    // payload, the second only the bad checksum, and the third is clean; 100 ms at 50 rev/s gives
    // 5 frames.
    instrument->addFault({FaultRule::BadChecksum, 46, 2});
    instrument->addFault({FaultRule::WrongLength, 46, 1, 100});
    send(46);
    const auto frames = detectorFramesOver(100ms);
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_FALSE(frames[0].checksumOk);
    EXPECT_EQ(frames[0].payload.size(), 100u);
    EXPECT_FALSE(frames[1].checksumOk);
    EXPECT_EQ(frames[1].payload.size(), sim::wire::kDetectorPayloadBytes);
    EXPECT_TRUE(frames[2].checksumOk);
}

TEST_F(InstrumentTest, GarbageBetweenFramesLeavesTheFramesIntact) {
    sim::StreamFaults faults;
    faults.garbageEvery = 1;
    faults.garbageMin = 3;
    faults.garbageMax = 40;
    instrument->setStreamFaults(faults);
    // Five replies plus five detector frames make 10 frames, each followed by 3 to 40 junk bytes,
    // so at least 30 junk bytes; the parser skipping exactly that many shows it lost none of the
    // frames' own bytes.
    for (uint16_t c : {14, 52, 72, 50, 40}) send(c);
    send(46);
    // 46 gets no reply, so these are the five replies only.
    const auto frames = take();
    ASSERT_EQ(frames.size(), 5u);
    for (const Frame &f : frames) EXPECT_TRUE(f.checksumOk);
    EXPECT_EQ(detectorFramesOver(100ms).size(), 5u);
    const auto n = instrument->counters();
    EXPECT_GE(n.garbageBytes, 10u * 3);
    EXPECT_EQ(parser.skippedBytes(), n.garbageBytes);
}

TEST_F(InstrumentTest, DataCutIntoPiecesOfArbitrarySize) {
    sim::StreamFaults faults;
    faults.pieceMin = 1;
    faults.pieceMax = 700;
    instrument->setStreamFaults(faults);
    send(46);
    // Revolutions end at 20 and 40 ms, so two detector frames are out by 41 ms.
    clock->advance(41ms);  // two frames
    Bytes stream;
    std::vector<size_t> transfers;
    uint8_t buf[4096];
    size_t current = 0;
    for (;;) {
        bool end = false;
        // read sets end where a transfer ends; the bytes are joined into one stream, and transfer
        // sizes are recorded to check the 700-byte limit.
        const size_t n = instrument->read(buf, sizeof buf, &end);
        if (n == 0) break;
        stream.insert(stream.end(), buf, buf + n);
        current += n;
        if (end) {
            transfers.push_back(current);
            current = 0;
        }
    }
    ASSERT_EQ(stream.size(), 2 * sim::wire::kDetectorFrameBytes);
    EXPECT_GT(transfers.size(), 2u * 8204 / 700);
    for (size_t t : transfers) EXPECT_LE(t, 700u);
    parser.feed(stream.data(), stream.size());
    int good = 0;
    while (auto f = parser.next()) good += f->checksumOk && f->command == 46;
    EXPECT_EQ(good, 2);
}

TEST_F(InstrumentTest, PiecesWithGapsArriveOverTime) {
    sim::StreamFaults faults;
    // Fixed 1000-byte pieces released 2 ms apart that do not end transfers, so the bytes become
    // available over time.
    faults.pieceMin = faults.pieceMax = 1000;
    faults.pieceGap = 2ms;
    faults.piecesEndTransfers = false;
    instrument->setStreamFaults(faults);
    send(14);
    send(46);
    // Drains the 14 reply, so available() below counts only detector bytes.
    take();
    clock->advance(20ms);  // the first revolution ends: its first piece is out
    EXPECT_EQ(instrument->available(), 1000u);
    clock->advance(2ms);
    EXPECT_EQ(instrument->available(), 2000u);
    clock->advance(16ms);
    // At 38 ms, nine gaps after the first piece, the whole frame is out.
    EXPECT_EQ(instrument->available(), sim::wire::kDetectorFrameBytes);
}

TEST_F(InstrumentTest, NextEventTellsAManualClockWhereToGo) {
    EXPECT_FALSE(instrument->nextEvent());  // not sampling, nothing due
    send(46);
    // At 50 rev/s the next revolution is 20 ms away.
    EXPECT_EQ(instrument->nextEvent(), clock->now() + 20ms);
    instrument->addFault({FaultRule::LateReply, 50, 1, 0, 5ms});
    send(50);
    // The late reply, 5 ms away, comes before the revolution and is reported first.
    EXPECT_EQ(instrument->nextEvent(), clock->now() + 5ms);
    clock->set(*instrument->nextEvent());
    EXPECT_EQ(only(50).command, 50);
    clock->set(*instrument->nextEvent());
    const auto frames = take();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, 46);
}

TEST_F(InstrumentTest, LightFollowsItsTrajectoryFrameByFrame) {
    // Each 20 ms advance is one frame; every frame must keep a 30° angle from s3 and 500 nW of
    // power while the angle from s1 and s2 changes.
    instrument->setTrajectory(sim::circlingLight({0, 0, 1}, 30.0, 1.0, 500.0));
    send(46);
    double lastAngle = -1;
    for (int i = 0; i < 10; ++i) {
        clock->advance(20ms);
        take();
        const sim::LightState l = instrument->lastLight();
        EXPECT_NEAR(std::acos(l.s3) * 180 / M_PI, 30.0, 1e-9);
        EXPECT_EQ(l.powerNw, 500.0);
        const double angle = std::atan2(l.s2, l.s1);
        EXPECT_NE(angle, lastAngle);
        lastAngle = angle;
    }
}

}  // namespace
