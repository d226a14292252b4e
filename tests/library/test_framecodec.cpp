/*
 * Checks the frame codec against byte-exact host frames and against device frames built by the
 * tests' own encoder. Host frames start 0x55 0xAA and carry command, payload length and payload as
 * little-endian words, closed by a 16-bit XOR checksum. Device frames start 0xAA 0x55 and carry a
 * status word before the length. parseFrameHeader measures a frame in a byte stream, checkFrame
 * judges status and checksum, and framePayload and copyFramePayload hand out the payload. Null
 * buffers, short and odd lengths, and random frames with a single flipped bit are covered.
 */
#include "devicebytes.h"
#include "framecodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace zv;

namespace {

using Bytes = std::vector<uint8_t>;

// A device frame from the tests' own encoder, as bytes.
Bytes deviceFrame(uint16_t command, uint16_t status, const Bytes &payload)
{
    // Wraps testbytes::deviceFrame so frames can be compared and indexed as byte vectors; that
    // builder takes the status as its last argument.
    const QByteArray frame = testbytes::deviceFrame(command, testbytes::raw(payload.data(), int(payload.size())), status);
    return Bytes(frame.begin(), frame.end());
}

// One expected host frame: the command and payload handed to buildFrame, and the exact bytes it
// must write.
struct HostFrameCase {
    const char *name;
    uint16_t command;
    Bytes payload;
    Bytes expected;
};

}  // namespace

TEST(FrameCodec, HostFramesAreByteExact)
{
    // The checksum is the XOR of every little-endian word before it: 0xAA55 ^ 0x0033 ^ 0x0002 ^
    // 0x0005 is 0xAA61, written low byte first as 0x61 0xAA.
    const uint16_t level5Sum = 0xAA55 ^ 0x0033 ^ 0x0002 ^ 0x0005;
    // For the version request, 0xAA55 ^ 0x000E gives the checksum 0xAA5B, and the empty payload
    // adds nothing. The speed 50.00 travels in hundredths as 5000, which is 0x1388, and 0xAA55 ^
    // 0x0026 ^ 0x0002 ^ 0x1388 gives 0xB9F9.
    const HostFrameCase cases[] = {
        {"version request", CmdGetVersion, {}, {0x55, 0xAA, 0x0E, 0x00, 0x00, 0x00, 0x5B, 0xAA}},
        {"set level 5", CmdSetLevel, {0x05, 0x00},
         {0x55, 0xAA, 0x33, 0x00, 0x02, 0x00, 0x05, 0x00, uint8_t(level5Sum), uint8_t(level5Sum >> 8)}},
        {"target speed 50.00", CmdSetTargetSpeed, {0x88, 0x13},
         {0x55, 0xAA, 0x26, 0x00, 0x02, 0x00, 0x88, 0x13, 0xF9, 0xB9}},
    };
    for (const auto &c : cases) {
        uint8_t buffer[kHostFrameBufferSize] = {};
        const int size = buildFrame(buffer, c.command, c.payload.data(), int(c.payload.size()));
        EXPECT_EQ(Bytes(buffer, buffer + size), c.expected) << c.name;
    }
}

TEST(FrameCodec, BuildFrameRejectsMissingBuffers)
{
    uint8_t buffer[kHostFrameBufferSize] = {};
    EXPECT_EQ(buildFrame(nullptr, CmdGetVersion, nullptr, 0), -1);
    // A null payload with a nonzero length writes no frame and yields 0. A null payload of length
    // 0 gives a plain 8-byte frame of sync, command, length and checksum words.
    EXPECT_EQ(buildFrame(buffer, CmdSetLevel, nullptr, 2), 0);
    EXPECT_EQ(buildFrame(buffer, CmdGetLevel, nullptr, 0), 8);
}

TEST(FrameCodec, ChecksumOfNothingIsZero)
{
    const uint8_t words[] = {0x12, 0x34};
    // The count is in 16-bit words, not bytes, and a zero or negative count gives 0. One word read
    // from 0x12 0x34 is 0x3412, low byte first.
    EXPECT_EQ(xorChecksum16(words, 0), 0);
    EXPECT_EQ(xorChecksum16(words, -3), 0);
    EXPECT_EQ(xorChecksum16(words, 1), 0x3412);
}

TEST(FrameCodec, ParseFrameHeaderCases)
{
    // The header is sync 0xAA 0x55, command 46 and status 0, then the length 0x2002 read low byte
    // first as 8194. With only these bytes present the result is incomplete, but total already
    // gives the size of the whole frame.
    const Bytes detectorHeader = {0xAA, 0x55, 46, 0, 0, 0, 0x02, 0x20};  // length 8194
    const Bytes version = deviceFrame(CmdGetVersion, 0, {'V', '1', '.', '0'});
    // The 7-byte case shows that the size test comes before the sync test: 8 bytes are needed
    // before a header is judged at all. A 4-byte version payload gives 8 header bytes + 4 + 2
    // checksum bytes = 14, and one byte fewer stays incomplete with the same total.
    struct Case {
        const char *name;
        Bytes data;
        int result;
        int total;
    } cases[] = {
        {"7 bytes out of sync are too short", {0x55, 0x55, 0, 0, 0, 0, 0}, HeaderTooShort, 0},
        {"8 bytes out of sync", {0x55, 0x55, 0, 0, 0, 0, 0, 0}, HeaderOutOfSync, 0},
        {"detector header alone", detectorHeader, HeaderIncomplete, kDetectorFrameSize},
        {"whole frame", version, HeaderComplete, 14},
        {"frame missing its last byte", Bytes(version.begin(), version.end() - 1), HeaderIncomplete, 14},
    };
    for (const auto &c : cases) {
        int total = -1;
        EXPECT_EQ(parseFrameHeader(c.data.data(), int(c.data.size()), &total), c.result) << c.name;
        EXPECT_EQ(total, c.total) << c.name;
    }
    int total = -1;
    // A null buffer still writes total, setting it to 0.
    EXPECT_EQ(parseFrameHeader(nullptr, 100, &total), HeaderNoBuffer);
    EXPECT_EQ(total, 0);
}

TEST(FrameCodec, HugeBuffersCountAtMost32767Words)
{
    // A length word of 65534 asks for 32772 words, more than a huge buffer is
    // taken to hold, so the frame stays incomplete however many bytes are there.
    Bytes data(70000, 0);
    // The frame needs 8 header bytes + 65534 + 2 checksum bytes = 65544. The 70000 bytes would
    // cover that, but 32767 words is only 65534 bytes.
    data[0] = 0xAA;
    data[1] = 0x55;
    data[6] = 0xFE;
    data[7] = 0xFF;
    int total = 0;
    EXPECT_EQ(parseFrameHeader(data.data(), int(data.size()), &total), HeaderIncomplete);
    EXPECT_EQ(total, 65544);
}

TEST(FrameCodec, CheckFrameTestsStatusBeforeChecksum)
{
    const Bytes good = deviceFrame(CmdGetLevel, 0, {5, 0});
    // Status 0 is good. Any other status is reported ahead of the checksum, as badBoth shows with
    // status 3 and a spoilt sum.
    EXPECT_EQ(checkFrame(good.data()), CheckGood);
    EXPECT_EQ(checkFrame(deviceFrame(CmdGetLevel, 1, {5, 0}).data()), CheckBadStatus);

    Bytes badSum = good;
    badSum.back() ^= 0x01;
    EXPECT_EQ(checkFrame(badSum.data()), CheckBadChecksum);
    Bytes badPayload = good;
    // Byte 8 is the first payload byte, just after the 8-byte header, so the checksum covers the
    // payload as well as the header.
    badPayload[8] ^= 0x40;
    EXPECT_EQ(checkFrame(badPayload.data()), CheckBadChecksum);
    Bytes badBoth = deviceFrame(CmdGetLevel, 3, {5, 0});
    badBoth.back() ^= 0xFF;
    EXPECT_EQ(checkFrame(badBoth.data()), CheckBadStatus);
    EXPECT_EQ(checkFrame(nullptr), CheckNoFrame);
}

TEST(FrameCodec, CopyFramePayloadHonoursCapacity)
{
    uint8_t destination[2] = {0xEE, 0xEE};
    // A 4-byte payload into a capacity of 2 fails with -1 and writes nothing, not even the first
    // bytes.
    EXPECT_EQ(copyFramePayload(deviceFrame(72, 0, {1, 2, 3, 4}).data(), destination, 2), -1);
    EXPECT_EQ(destination[0], 0xEE);
    // An odd payload length: the checksum sits on the whole-word boundary, and only
    // the payload's own length is copied.
    const Bytes oneByte = deviceFrame(72, 0, {0x42});
    EXPECT_EQ(checkFrame(oneByte.data()), CheckGood);
    // The single byte 0x42 lands in destination[0]. destination[1] keeps its 0xEE, so the padding
    // before the checksum is not copied.
    EXPECT_EQ(copyFramePayload(oneByte.data(), destination, 2), 1);
    EXPECT_EQ(destination[1], 0xEE);
    EXPECT_EQ(copyFramePayload(nullptr, destination, 2), -1);
    int length = -1;
    EXPECT_EQ(framePayload(nullptr, &length), nullptr);
}

TEST(FrameCodec, RandomDeviceFramesRoundTrip)
{
    // A fixed seed makes the 2000 frames the same on every run, so a reported bit number can be
    // reproduced.
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 600);
    for (int i = 0; i < 2000; ++i) {
        const uint16_t command = uint16_t(byte(rng) | (byte(rng) << 8));
        // Payload lengths are rounded down to even values from 0 to 600.
        Bytes payload(size_t(2 * (length(rng) / 2)));
        for (auto &b : payload)
            b = uint8_t(byte(rng));
        const Bytes frame = deviceFrame(command, 0, payload);

        int total = 0;
        ASSERT_EQ(parseFrameHeader(frame.data(), int(frame.size()), &total), HeaderComplete);
        ASSERT_EQ(total, int(frame.size()));
        ASSERT_EQ(checkFrame(frame.data()), CheckGood);
        EXPECT_EQ(frameCommand(frame.data()), command);
        int payloadLength = -1;
        const uint8_t *p = framePayload(frame.data(), &payloadLength);
        ASSERT_EQ(payloadLength, int(payload.size()));
        EXPECT_EQ(Bytes(p, p + payloadLength), payload);
        // A destination three bytes larger than the payload is accepted, and the count returned is
        // the payload's own length.
        Bytes copy(payload.size() + 3, 0);
        EXPECT_EQ(copyFramePayload(frame.data(), copy.data(), int(copy.size())), int(payload.size()));
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), copy.begin()));

        // Any single flipped bit is caught by the checksum (or the status test).
        Bytes corrupt = frame;
        const size_t bit = size_t(rng()) % (frame.size() * 8);
        if (bit / 8 >= 6 && bit / 8 < 8)
            continue;  // the length word changes where the checksum is read
        // Outside the length word, one flipped bit changes exactly one bit of the XOR over the
        // words, or makes the status nonzero, so checkFrame cannot report the frame as good.
        corrupt[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_NE(checkFrame(corrupt.data()), CheckGood) << "bit " << bit;
    }
}

TEST(FrameCodec, HostFrameChecksumCoversHeaderAndPayload)
{
    std::mt19937 rng(7);
    // Even payload lengths from 0 to 56, filled from a fixed seed of 7.
    for (int length = 0; length <= 56; length += 2) {
        Bytes payload(static_cast<size_t>(length));
        for (auto &b : payload)
            b = uint8_t(rng());
        uint8_t buffer[kHostFrameBufferSize] = {};
        const int size = buildFrame(buffer, 0x1234, payload.data(), length);
        ASSERT_EQ(size, 8 + length);
        EXPECT_EQ(buffer[0], 0x55);
        EXPECT_EQ(buffer[1], 0xAA);
        // The checksum equals the XOR of all earlier words, so XOR-ing every word including it
        // gives 0. The payload starts at byte 6, after the sync, command and length words.
        EXPECT_EQ(xorChecksum16(buffer, size / 2), 0) << "XOR over all words including the sum";
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buffer + 6));
    }
}
