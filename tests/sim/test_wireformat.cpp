// The instrument's wire format against the documented byte layouts, and the stream
// parser on the awkward inputs a USB byte stream brings.
#include "wireformat.h"

#include <gtest/gtest.h>

namespace {

using sim::wire::Direction;
using sim::wire::FrameParser;
using Bytes = std::vector<uint8_t>;

TEST(WireFormat, HostFramesHaveTheDocumentedBytes) {
    EXPECT_EQ(sim::wire::hostFrame(14), (Bytes{0x55, 0xAA, 0x0E, 0x00, 0x00, 0x00, 0x5B, 0xAA}));
    const uint16_t x = 0xAA55 ^ 0x0033 ^ 0x0002 ^ 0x0005;
    EXPECT_EQ(sim::wire::hostFrame(51, {5, 0}),
              (Bytes{0x55, 0xAA, 0x33, 0x00, 0x02, 0x00, 0x05, 0x00, uint8_t(x & 0xFF), uint8_t(x >> 8)}));
    // Target speed 50.00 goes as 5000 = 88 13.
    const Bytes speed = sim::wire::hostFrame(38, {0x88, 0x13});
    EXPECT_EQ(speed.size(), 10u);
    EXPECT_EQ(speed[6], 0x88);
}

TEST(WireFormat, DeviceFramesCarryStatusLengthAndChecksum) {
    const Bytes f = sim::wire::deviceFrame(72, 0, {3, 0, 16, 0});
    ASSERT_EQ(f.size(), 14u);  // 10 + payload
    EXPECT_EQ(Bytes(f.begin(), f.begin() + 8), (Bytes{0xAA, 0x55, 72, 0, 0, 0, 4, 0}));
    EXPECT_EQ(sim::wire::xorWords(f.data(), 6), sim::wire::readU16(&f[12]));
    // The checksum covers the status word too.
    const Bytes bad = sim::wire::deviceFrame(72, 1, {3, 0, 16, 0});
    EXPECT_NE(sim::wire::readU16(&bad[12]), sim::wire::readU16(&f[12]));
    // An odd length is announced but only whole words travel.
    const Bytes odd = sim::wire::deviceFrame(11, 0, {'A', 'B', 'C'});
    EXPECT_EQ(odd.size(), 12u);
    EXPECT_EQ(sim::wire::readU16(&odd[6]), 3);
}

TEST(WireFormat, DetectorHeaderPacksLevelAndSpeed) {
    EXPECT_EQ(sim::wire::detectorHeader(1, 0), 0x0000);
    EXPECT_EQ(sim::wire::detectorHeader(16, 500), (500 << 4) | 15);
    EXPECT_EQ(sim::wire::detectorHeader(3, 1900), (1900 << 4) | 2);
    EXPECT_EQ(sim::wire::detectorHeader(10, 99999) >> 4, 0xFFF);  // held to 12 bits
    EXPECT_EQ(sim::wire::kDetectorFrameBytes, 8204u);
}

TEST(WireFormat, ParserCutsFramesOutOfAnyPiecesOfTheStream) {
    Bytes stream = {0x00, 0x11};  // noise in front
    const Bytes a = sim::wire::deviceFrame(14, 0, {'V', '1', '.', '0'});
    const Bytes b = sim::wire::deviceFrame(50, 0, {7, 0});
    stream.insert(stream.end(), a.begin(), a.end());
    stream.insert(stream.end(), {0x00, 0xAA, 0x00});  // noise with a lone AA between frames
    stream.insert(stream.end(), b.begin(), b.end());
    for (size_t piece : {1u, 3u, 7u, 1000u}) {
        FrameParser parser(Direction::DeviceToHost, 8194);
        std::vector<sim::wire::Frame> frames;
        for (size_t i = 0; i < stream.size(); i += piece) {
            parser.feed(stream.data() + i, std::min(piece, stream.size() - i));
            while (auto f = parser.next()) frames.push_back(*f);
        }
        ASSERT_EQ(frames.size(), 2u) << piece;
        EXPECT_EQ(frames[0].command, 14);
        EXPECT_EQ(frames[0].payload, (Bytes{'V', '1', '.', '0'}));
        EXPECT_TRUE(frames[0].checksumOk);
        EXPECT_EQ(frames[1].command, 50);
        EXPECT_EQ(parser.skippedBytes(), 5u) << piece;
    }
}

TEST(WireFormat, ParserFlagsBadChecksumsAndSkipsImpossibleLengths) {
    FrameParser host(Direction::HostToDevice, 56);
    Bytes spoiled = sim::wire::hostFrame(51, {3, 0});
    spoiled.back() ^= 0x40;
    host.feed(spoiled.data(), spoiled.size());
    auto f = host.next();
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->checksumOk);
    EXPECT_EQ(f->command, 51);

    // A header announcing more than a host frame can carry is noise: the parser looks on.
    Bytes noise = {0x55, 0xAA, 0x01, 0x00, 0xFF, 0x7F};
    const Bytes good = sim::wire::hostFrame(40);
    noise.insert(noise.end(), good.begin(), good.end());
    host.feed(noise.data(), noise.size());
    f = host.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->command, 40);
    EXPECT_TRUE(f->checksumOk);
    EXPECT_FALSE(host.next());
}

}  // namespace
