// The local-socket frame reader and the message records, as both programs use them.
#include "ipcmessages.h"
#include "ipcreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each int is narrowed to one char, so values such as 0xAA and 0xFF come out as those exact byte
// values on the wire.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// One frame as the reader handed it out; operator== lets EXPECT_EQ compare whole vectors of them
// in order.
struct Seen
{
    int type;
    QByteArray payload;
    bool operator==(const Seen &o) const { return type == o.type && payload == o.payload; }
};

// Found by googletest through argument-dependent lookup, so a failed comparison shows the type and
// the payload in hex instead of raw bytes.
void PrintTo(const Seen &s, std::ostream *os)
{
    *os << "{type " << s.type << ", payload " << s.payload.toHex().toStdString() << "}";
}

// Passes each delivery to consume separately on the same reader, so a frame split across
// deliveries is only emitted if the reader keeps the partial bytes in between.
std::vector<Seen> feed(IpcFrameReader &reader, const std::vector<QByteArray> &deliveries)
{
    std::vector<Seen> seen;
    for (const QByteArray &delivery : deliveries)
        reader.consume(delivery, [&](const IpcFrame &frame) { seen.push_back({frame.type, frame.payload}); });
    return seen;
}

// On the wire this is AA BB 00 04 04 03 02 01, so the frame the reader emits has type 0 and
// payload {4, 3, 2, 1}; kExpand is AA BB 01 01 01, giving type 1 with payload {1}.
const QByteArray kHello = ipcmsg::hello(0x01020304);
const QByteArray kExpand = ipcmsg::expand(true);

struct ReaderCase
{
    const char *name;
    std::vector<QByteArray> deliveries;
    std::vector<Seen> frames;
    // Bytes still held by the reader after the last delivery, such as the 5 bytes of the half
    // hello in FrameAndAHalf.
    int leftOver;
};

class ReaderTable : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(ReaderTable, CutsTheStreamIntoFrames)
{
    const ReaderCase &c = GetParam();
    IpcFrameReader reader;
    EXPECT_EQ(feed(reader, c.deliveries), c.frames);
    EXPECT_EQ(reader.buffered(), c.leftOver);
}

// The last argument turns each case's name into the test's name, so a failure points at the row.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, ReaderTable,
    ::testing::Values(
        ReaderCase{"WholeFrame", {kHello}, {{0, bytes({4, 3, 2, 1})}}, 0},
        ReaderCase{"SplitInHeader", {kHello.left(1), kHello.mid(1, 2), kHello.mid(3)},
                   {{0, bytes({4, 3, 2, 1})}}, 0},
        ReaderCase{"SplitInPayload", {kHello.left(6), kHello.mid(6)}, {{0, bytes({4, 3, 2, 1})}}, 0},
        ReaderCase{"SeveralInOneDelivery", {kHello + kExpand + kHello},
                   {{0, bytes({4, 3, 2, 1})}, {1, bytes({1})}, {0, bytes({4, 3, 2, 1})}}, 0},
        ReaderCase{"FrameAndAHalf", {kExpand + kHello.left(5)}, {{1, bytes({1})}}, 5},
        ReaderCase{"EmptyPayload", {bytes({0xAA, 0xBB, 9, 0})}, {{9, {}}}, 0},
        ReaderCase{"LongestPayload", {bytes({0xAA, 0xBB, 42, 255}) + QByteArray(255, 'x')},
                   {{42, QByteArray(255, 'x')}}, 0},
        // A bad head drops everything buffered, complete frames behind it included.
        ReaderCase{"BadFirstSyncByte", {bytes({0xAB, 0xBB, 1, 1, 1}) + kHello}, {}, 0},
        ReaderCase{"BadSecondSyncByte", {bytes({0xAA, 0xBC, 1, 1, 1}) + kHello}, {}, 0},
        ReaderCase{"GarbageAfterAFrame", {kExpand + bytes({1, 2, 3, 4}) + kHello},
                   {{1, bytes({1})}}, 0},
        ReaderCase{"GoodFrameAfterGarbageDelivery", {bytes({0, 0, 0, 0}), kHello},
                   {{0, bytes({4, 3, 2, 1})}}, 0},
        ReaderCase{"ShortOfAHeader", {bytes({0xAA, 0xBB, 0})}, {}, 3}),
    [](const ::testing::TestParamInfo<ReaderCase> &info) { return std::string(info.param.name); });

// The stale partial frame of a viewer that went away: its 0xAA would be read as the
// length of the next viewer's hello unless the reader is cleared on a new peer.
TEST(Reader, StalePartialFrameSwallowsTheNextHelloUnlessCleared)
{
    const QByteArray stale = kHello.left(3);  // AA BB 00: length byte still missing

    IpcFrameReader kept;
    // The hello's AA becomes a length of 170, and only its 7 remaining bytes arrive, so no frame
    // is ever completed.
    EXPECT_TRUE(feed(kept, {stale, kHello}).empty());

    IpcFrameReader cleared;
    cleared.append(stale);
    cleared.clear();
    EXPECT_EQ(feed(cleared, {kHello}), (std::vector<Seen>{{0, bytes({4, 3, 2, 1})}}));
}

// Parses exactly one frame from a complete wire image; the EXPECT flags an image that the reader
// does not accept as a frame.
IpcFrame frameOf(const QByteArray &wire)
{
    IpcFrameReader reader;
    reader.append(wire);
    IpcFrame frame;
    EXPECT_TRUE(reader.next(frame));
    return frame;
}

TEST(Messages, WireImagesAreLittleEndianAndPacked)
{
    // Every multi-byte field is little-endian: 0x11223344 goes out as 44 33 22 11, and 400 in
    // spherePos as 90 01 00 00.
    EXPECT_EQ(ipcmsg::hello(0x11223344), bytes({0xAA, 0xBB, 0, 4, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(ipcmsg::expand(false), bytes({0xAA, 0xBB, 1, 1, 0}));
    EXPECT_EQ(ipcmsg::parentPid(0x0102030405060708LL),
              bytes({0xAA, 0xBB, 2, 8, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(ipcmsg::erMode(true), bytes({0xAA, 0xBB, 4, 1, 1}));
    EXPECT_EQ(ipcmsg::erMeasure(true), bytes({0xAA, 0xBB, 5, 1, 1}));
    EXPECT_EQ(ipcmsg::erMeasure(false), bytes({0xAA, 0xBB, 5, 1, 2}));  // stop is 2, not 0
    EXPECT_EQ(ipcmsg::stkData({1.0f, -2.0f, 0.5f, 100.0f}),
              bytes({0xAA, 0xBB, 6, 16, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0,
                     0xC8, 0x42}));
    EXPECT_EQ(ipcmsg::fitSettings({1.0f, 0.5f, 1, 0, 1}),
              bytes({0xAA, 0xBB, 7, 11, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 1, 0, 1}));
    EXPECT_EQ(ipcmsg::spherePos({1, -1, 256, 0, 400, 330}),
              bytes({0xAA, 0xBB, 3, 24, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0, 0, 0, 0, 0,
                     0x90, 1, 0, 0, 0x4A, 1, 0, 0}));
    // 25 bytes: the result as one byte, four floats, then the two 32-bit counts, with no padding
    // between them.
    EXPECT_EQ(ipcmsg::circleFitterResult({1, 1.0f, 0, 0, 2.0f, 7, -1}),
              bytes({0xAA, 0xBB, 8, 25, 1, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40,
                     7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(ipcmsg::clearData(), bytes({0xAA, 0xBB, 9, 0}));
}

TEST(Messages, RecordsSurviveTheRoundTrip)
{
    const SpherePos pos{-5, 7, 1919, -1200, 800, 1160};
    SpherePos posBack;
    ASSERT_TRUE(ipcmsg::readSpherePos(frameOf(ipcmsg::spherePos(pos)), posBack));
    EXPECT_EQ(posBack, pos);

    const CircleFitterResult fit{1, 0.25f, -0.5f, 0.75f, 12.5f, 1234, 1200};
    CircleFitterResult fitBack;
    ASSERT_TRUE(ipcmsg::readCircleFitterResult(frameOf(ipcmsg::circleFitterResult(fit)), fitBack));
    EXPECT_EQ(fitBack.result, 1);
    EXPECT_EQ(fitBack.cx, 0.25f);
    EXPECT_EQ(fitBack.cy, -0.5f);
    EXPECT_EQ(fitBack.cz, 0.75f);
    EXPECT_EQ(fitBack.r, 12.5f);
    EXPECT_EQ(fitBack.tolPoint, 1234);
    EXPECT_EQ(fitBack.usedPonit, 1200);

    StkData stk;
    // NaN is checked with isnan, since it never compares equal, not even to itself.
    ASSERT_TRUE(ipcmsg::readStkData(
        frameOf(ipcmsg::stkData({0.1f, -0.2f, std::numeric_limits<float>::quiet_NaN(), 99.5f})), stk));
    EXPECT_EQ(stk.xS, 0.1f);
    EXPECT_EQ(stk.yS, -0.2f);
    EXPECT_TRUE(std::isnan(stk.zS));
    EXPECT_EQ(stk.dop, 99.5f);

    FitSettings settings;
    ASSERT_TRUE(ipcmsg::readFitSettings(frameOf(ipcmsg::fitSettings({0.01f, 0.02f, 0, 1, 0})), settings));
    EXPECT_EQ(settings.tolR, 0.01f);
    EXPECT_EQ(settings.tolP, 0.02f);
    EXPECT_EQ(settings.stop, 0);
    EXPECT_EQ(settings.ellipse, 1);
    EXPECT_EQ(settings.dop, 0);

    qint64 pid = 0;
    ASSERT_TRUE(ipcmsg::readParentPid(frameOf(ipcmsg::parentPid(-2)), pid));
    EXPECT_EQ(pid, -2);
    qint32 winId = 0;
    ASSERT_TRUE(ipcmsg::readHello(frameOf(ipcmsg::hello(qint32(0xF0000001u))), winId));
    EXPECT_EQ(quint32(winId), 0xF0000001u);  // an X11 id with the top bit set crosses whole
}

TEST(Messages, ExpandByteIsReadAsSigned)
{
    const struct
    {
        int byte;
        bool expanded;
    } cases[] = {{0, false}, {1, true}, {0x7F, true}, {0x80, false}, {0xFF, false}};
    for (const auto &c : cases) {
        // Starting from the opposite value makes sure the read really wrote the flag rather than
        // leaving it as it was.
        bool expanded = !c.expanded;
        // The byte is taken as signed, so only 1 to 0x7F count as expanded; 0x80 is -128 and 0xFF
        // is -1, and both read as false.
        ASSERT_TRUE(ipcmsg::readExpand(frameOf(bytes({0xAA, 0xBB, 1, 1, c.byte})), expanded));
        EXPECT_EQ(expanded, c.expanded) << "byte " << c.byte;
    }
}

// A known type with another length than its own is consumed and has no effect; the
// clear message is honoured with any length.
TEST(Messages, WrongLengthsAreRefusedClearDataTakesAny)
{
    qint32 winId = 77;
    EXPECT_FALSE(ipcmsg::readHello(frameOf(bytes({0xAA, 0xBB, 0, 3, 1, 2, 3})), winId));
    EXPECT_FALSE(ipcmsg::readHello(frameOf(bytes({0xAA, 0xBB, 0, 5, 1, 2, 3, 4, 5})), winId));
    EXPECT_EQ(winId, 77);
    bool expanded = false;
    EXPECT_FALSE(ipcmsg::readExpand(frameOf(bytes({0xAA, 0xBB, 1, 2, 1, 1})), expanded));
    EXPECT_FALSE(ipcmsg::readExpand(frameOf(bytes({0xAA, 0xBB, 1, 0})), expanded));
    StkData stk;
    // A payload one byte short of the 16 bytes of four floats is refused.
    EXPECT_FALSE(ipcmsg::readStkData(frameOf(bytes({0xAA, 0xBB, 6, 15}) + QByteArray(15, 0)), stk));
    qint64 pid = 0;
    EXPECT_FALSE(ipcmsg::readParentPid(frameOf(bytes({0xAA, 0xBB, 2, 4, 1, 0, 0, 0})), pid));
    quint8 byte = 0;
    EXPECT_FALSE(ipcmsg::readErMode(frameOf(bytes({0xAA, 0xBB, 4, 2, 1, 1})), byte));
    EXPECT_FALSE(ipcmsg::readErMeasure(frameOf(ipcmsg::erMode(true)), byte));  // other type
    EXPECT_TRUE(ipcmsg::isClearData(frameOf(bytes({0xAA, 0xBB, 9, 3, 1, 2, 3}))));
    EXPECT_TRUE(ipcmsg::isClearData(frameOf(ipcmsg::clearData())));
    // Type 10 is not the clear message even though it has the same empty payload.
    EXPECT_FALSE(ipcmsg::isClearData(frameOf(bytes({0xAA, 0xBB, 10, 0}))));
}

}  // namespace
