/*
 * Tests for SplitThread, which takes received bytes through appendReceived, cuts them into frames
 * that begin with the AA 55 sync bytes, and queues the frames for popFrame. Each runPass either
 * cuts one frame and returns true, or cuts nothing and returns false; a false pass may still drop
 * garbage ahead of the sync bytes. Most tests drive the passes by hand and check the queue in
 * between. The last test starts the thread and appends from the test thread while it polls
 * popFrame. DeviceRecord::create(1234) supplies the splitter, and its id 1234 shows up in the
 * expected log lines.
 */
#include "devicebytes.h"
#include "devicerecord.h"
#include "splitthread.h"
#include "usbdev.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <random>

using namespace zv;
using namespace testbytes;

namespace {

class SplitThreadTest : public ::testing::Test
{
protected:
    // Passes the raw pointer and length, the way the receiving side feeds the splitter.
    void append(const QByteArray &bytes) { split().appendReceived(bytes.constData(), bytes.size()); }
    SplitThread &split() { return *record->split; }

    // Runs passes until one is idle; returns how many cut a frame.
    int runUntilIdle()
    {
        int cut = 0;
        // The loop ends at the first idle pass, so a pass that only resynchronises ends it even
        // when a whole frame follows. The wrong-length test calls this twice for that reason.
        while (split().runPass())
            ++cut;
        return cut;
    }

    std::unique_ptr<DeviceRecord> record = DeviceRecord::create(1234);
    // A frame with a two-byte payload and 12 bytes in all. The wrong-length test depends on that
    // size: claiming 4 payload bytes makes the splitter cut 14.
    const QByteArray levelFrame = deviceFrame(50, u16(7));
};

}  // namespace

TEST_F(SplitThreadTest, SkipsGarbageUpToTheSyncBytes)
{
    // A lone AA that is not followed by 55 counts as garbage. In "aa00aa01aa02" all six bytes are
    // removed, and the log reports num: 6.
    const struct {
        QByteArray garbage;
        int skipped;
    } cases[] = {
        {QByteArray::fromHex("0011"), 2},
        {QByteArray::fromHex("00aa00"), 3},
        {QByteArray::fromHex("aa00aa01aa02"), 6},
    };
    for (const auto &c : cases) {
        LogCapture log;
        append(c.garbage + levelFrame);
        // The first pass only removes the garbage. The frame is cut on the second pass.
        EXPECT_FALSE(split().runPass()) << "a resynchronising pass is idle";
        EXPECT_TRUE(split().runPass());
        QByteArray frame;
        ASSERT_TRUE(split().popFrame(frame));
        EXPECT_EQ(frame, levelFrame);
        EXPECT_TRUE(log.text().contains(
            QStringLiteral("[info] <SplitData><1234>recv data, remove head, num: %1\r\n").arg(c.skipped).toUtf8()))
            << c.garbage.toHex().constData();
    }
}

TEST_F(SplitThreadTest, KeepsAFinalLoneSyncByte)
{
    LogCapture log;
    // Seven bytes are removed (num: 7), and the trailing AA is held as the possible start of a
    // frame. Two idle passes show that it survives a repeated pass.
    append(QByteArray::fromHex("01020304050607aa"));
    EXPECT_FALSE(split().runPass());
    EXPECT_FALSE(split().runPass());
    // The rest of levelFrame, starting after its AA, completes the frame that the kept byte began.
    append(levelFrame.mid(1));
    EXPECT_EQ(runUntilIdle(), 1);
    QByteArray frame;
    ASSERT_TRUE(split().popFrame(frame));
    EXPECT_EQ(frame, levelFrame);
    EXPECT_TRUE(log.text().contains("num: 7\r\n"));
}

TEST_F(SplitThreadTest, DetectorFrameInFourPiecesIsQueuedOnceAfterTheLast)
{
    const QByteArray frame = detectorFrame(5, 500, flatSamples(1000, 2000));
    // 8204 = 3 × 2048 + 2060, so the four pieces together are exactly the frame.
    ASSERT_EQ(frame.size(), 8204);
    int offset = 0;
    for (const int piece : {2048, 2048, 2048, 2060}) {
        EXPECT_EQ(split().queuedFrames(), 0);
        append(frame.mid(offset, piece));
        offset += piece;
        // Nothing is cut until the last piece arrives. A partial frame stays buffered and is never
        // queued early.
        EXPECT_EQ(runUntilIdle(), offset == frame.size() ? 1 : 0) << "after " << offset << " bytes";
    }
    EXPECT_EQ(split().queuedFrames(), 1);
    QByteArray out;
    ASSERT_TRUE(split().popFrame(out));
    EXPECT_EQ(out, frame);
    EXPECT_FALSE(split().popFrame(out));
}

TEST_F(SplitThreadTest, TwoFramesInOnePieceAreCutInConsecutivePasses)
{
    const QByteArray second = deviceFrame(40, u16(5000));
    append(levelFrame + second + QByteArray::fromHex("aa55"));
    EXPECT_TRUE(split().runPass());
    EXPECT_TRUE(split().runPass());
    // The two bytes stay buffered as the start of a frame and are not discarded.
    EXPECT_FALSE(split().runPass()) << "two bytes of a third frame are not enough";
    QByteArray frame;
    ASSERT_TRUE(split().popFrame(frame));
    EXPECT_EQ(frame, levelFrame);
    ASSERT_TRUE(split().popFrame(frame));
    EXPECT_EQ(frame, second);
}

TEST_F(SplitThreadTest, WholeUsbTransfersOfFramesAreCutInOrder)
{
    // The USB thread hands over up to a full transfer at once: a chunk may hold a frame
    // and the start of the next, several frames, or the end of one and a whole other.
    const QByteArray detector = detectorFrame(5, 1900, flatSamples(1000, 2000));
    const QByteArray reply = deviceFrame(40, u16(19000));
    // One detector frame, then 300 replies, then two detector frames: 303 frames.
    std::vector<QByteArray> manyReplies(300, reply);
    manyReplies.insert(manyReplies.begin(), detector);
    manyReplies.insert(manyReplies.end(), 2, detector);
    const struct {
        const char *name;
        std::vector<QByteArray> frames;
    } cases[] = {
        {"detector frames", std::vector<QByteArray>(6, detector)},
        {"detector frames and replies", {detector, reply, detector, detector, reply, reply, detector}},
        {"hundreds of replies between detector frames", manyReplies},
    };
    for (const auto &c : cases) {
        QByteArray stream;
        for (const QByteArray &frame : c.frames)
            stream += frame;
        std::vector<QByteArray> received;
        // Chunks have the USB transfer size, so frames straddle chunk borders at arbitrary
        // offsets.
        for (int offset = 0; offset < stream.size(); offset += UsbDev::kInTransferBytes) {
            append(stream.mid(offset, UsbDev::kInTransferBytes));
            // The stream holds no garbage, so an idle pass here just means waiting for the next
            // chunk.
            runUntilIdle();
            for (QByteArray frame; split().popFrame(frame);)
                received.push_back(frame);
        }
        EXPECT_TRUE(received == c.frames) << c.name << ": " << received.size() << " frames";
    }
}

TEST_F(SplitThreadTest, AWrongLengthIsCutAsToldAndTheStreamGoesOn)
{
    // The header claims 4 payload bytes but the frame behind it has 2: the splitter
    // cuts 14 bytes, which takes two bytes of the next frame's start with it.
    QByteArray lying = levelFrame;
    // Byte 6 holds the payload length that the splitter trusts.
    lying[6] = 4;
    append(lying + levelFrame + levelFrame);
    // The lying frame is queued, and 2 bytes of the second frame go with it. The idle pass then
    // skips the other 10 bytes up to the third frame.
    EXPECT_EQ(runUntilIdle(), 1);  // its idle pass resynchronises on the next AA 55
    EXPECT_EQ(runUntilIdle(), 1);
    EXPECT_EQ(split().queuedFrames(), 2);
}

TEST_F(SplitThreadTest, FullQueueDropsTheNewestFrameAndItsBytes)
{
    LogCapture log;
    // Appends kMaxQueuedFrames + 1 frames. Since 401 end up queued, the queue takes one more frame
    // than kMaxQueuedFrames before it drops any.
    for (int i = 0; i <= SplitThread::kMaxQueuedFrames; ++i)
        append(deviceFrame(50, u16(uint16_t(i))));
    EXPECT_EQ(runUntilIdle(), SplitThread::kMaxQueuedFrames + 1);
    ASSERT_EQ(split().queuedFrames(), 401);

    append(deviceFrame(50, u16(999)) + levelFrame);
    // The pass still reports a cut, although the frame is discarded; its bytes leave the buffer,
    // so the next frame is reachable.
    EXPECT_TRUE(split().runPass());
    EXPECT_EQ(split().queuedFrames(), 401) << "dropped, its bytes removed all the same";
    QByteArray frame;
    // Popping frees a slot, so the pass at 165 queues levelFrame and brings the count back to 401.
    ASSERT_TRUE(split().popFrame(frame));
    EXPECT_EQ(frame, deviceFrame(50, u16(0))) << "the oldest frames are kept";
    EXPECT_TRUE(split().runPass());
    EXPECT_EQ(split().queuedFrames(), 401);
    const QByteArray text = log.text();
    EXPECT_TRUE(text.contains("[info] recv data overflow\r\n"));
    // The overflow message is logged only once, even across several drops.
    EXPECT_EQ(text.count("recv data overflow"), 1);
}

TEST_F(SplitThreadTest, RunningThreadDeliversEveryFrameInOrder)
{
    // A fixed seed keeps the random piece sizes, from 1 to 3000 bytes, the same on every run.
    std::mt19937 rng(42);
    QByteArray stream;
    std::vector<QByteArray> sent;
    for (int i = 0; i < 60; ++i) {
        // Every third frame (i divisible by 3) is a detector frame, with a first argument that
        // cycles from 1 to 16.
        sent.push_back(i % 3 ? deviceFrame(50, u16(uint16_t(i)))
                             : detectorFrame(1 + i % 16, 500, flatSamples(uint16_t(i), 60000)));
        stream += sent.back();
    }
    // From here the thread runs passes on its own while this thread appends and polls
    // concurrently.
    split().start();
    for (int offset = 0; offset < stream.size();) {
        const int piece = std::min(int(rng() % 3000) + 1, int(stream.size()) - offset);
        append(stream.mid(offset, piece));
        offset += piece;
    }
    std::vector<QByteArray> received;
    QElapsedTimer timer;
    timer.start();
    QByteArray frame;
    // The 20-second cap turns a lost frame into a failure instead of a hang.
    while (received.size() < sent.size() && timer.elapsed() < 20000) {
        if (split().popFrame(frame))
            received.push_back(frame);
        else
            QThread::msleep(1);
    }
    // Stops and joins the thread before the fixture destroys the record.
    split().stop();
    split().wait();
    EXPECT_EQ(received, sent);
}
