// Arbitrary device bytes, cut into arbitrary pieces, through the frame splitter and
// the frame processor of one instrument, and the replies taken back as the exports
// take them.
//
// Input: a 10-byte header, then the body.
//   0     flags: 1 alignment mode; 2 calibrated from the start; 4 the body describes
//         frames (below) rather than raw bytes; 8 the processor stalls until all bytes
//         are split; 16 nobody takes the records until the end; bits 5-7 how many
//         times the stream repeats (1, 1, 1, 2, 8, 64, 410, 1010: enough to overflow the
//         400-frame queue and the 1000-record list)
//   1     piece size: 1 + value * 64 bytes, like a USB read of what has arrived
//   2     capacity of the caller's reply buffer, 0..255
//   3-6   a wavelength (float, little-endian; may be NaN or infinite), also the offset
//   7-8   the time of day starts this many ten-milliseconds before midnight
//   9     the clock moves by this many milliseconds per piece (signed)
// Described frames, one after another: command index (into kCommands; the last entry
// takes the command from the next byte), flags (1 bad status, 2 bad checksum, 4 the
// command's usual length, 8 length + 256, 16 garbage in front, its length in the next
// byte), a length byte unless flag 4, then the payload, taken from the rest of the body
// and repeated when the body runs out.

#include "../library/devicebytes.h"
#include "devicerecord.h"
#include "framecodec.h"
#include "procthread.h"
#include "splitthread.h"
#include "usbdev.h"

#include <QDir>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace zv;

namespace {

struct CommandInfo {
    uint16_t command;
    int usualLength;
};

constexpr CommandInfo kCommands[] = {
    {11, 10},  {14, 6},   {38, 0},   {39, 2},  {40, 2},  {46, kDetectorPayloadSize},
    {47, 0},   {50, 2},   {51, 0},   {52, 32}, {54, 256}, {56, 384},
    {58, 32},  {60, 8},   {68, 60},  {70, 4},  {72, 4},  {0, 0},  // last: command from the input
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];
constexpr int kRepeats[] = {1, 1, 1, 2, 8, 64, 410, 1010};
constexpr size_t kHeaderSize = 10;
// Bounds on the work of one input: every detector frame costs a transform, and a
// few bytes can describe many of them. Enough for 1010 detector frames when repeated.
constexpr int kDescribedStreamLimit = 64 * 1024;
constexpr int64_t kFeedLimit = 1010 * int64_t(kDetectorFrameSize + 16);
constexpr int64_t kPieceLimit = 20000;

enum Flags : uint8_t {
    AlignMode = 1,
    StartCalibrated = 2,
    DescribedFrames = 4,
    ProcessorStalls = 8,
    RecordsPileUp = 16,
};

// Reads the body front to back; past its end it starts again, and an empty body reads 0.
class BodyReader
{
public:
    BodyReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return pos_ >= size_; }
    uint8_t next()
    {
        if (size_ == 0)
            return 0;
        const uint8_t value = data_[pos_ % size_];
        ++pos_;
        return value;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

QByteArray describedFrames(const uint8_t *data, size_t size)
{
    BodyReader body(data, size);
    QByteArray stream;
    while (!body.atEnd() && stream.size() < kDescribedStreamLimit) {
        const CommandInfo &info = kCommands[body.next() % kCommandCount];
        const uint16_t command = info.command != 0 ? info.command : body.next();
        const uint8_t flags = body.next();
        if (flags & 16) {
            const int garbage = body.next() % 32;
            for (int i = 0; i < garbage; ++i)
                stream.append(char(body.next()));
        }
        int length = info.usualLength;
        if (!(flags & 4))
            length = body.next() + ((flags & 8) ? 256 : 0);
        QByteArray payload(length, 0);
        for (int i = 0; i < length; ++i)
            payload[i] = char(body.next());
        QByteArray frame = testbytes::deviceFrame(command, payload, (flags & 1) ? 1 : 0);
        if (flags & 2)
            frame[frame.size() - 1] = char(frame[frame.size() - 1] ^ 0x01);
        stream.append(frame);
    }
    return stream;
}

float floatAt(const uint8_t *p)
{
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Checks that hold whatever the bytes were.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

class Pipeline
{
public:
    explicit Pipeline(const uint8_t *header) : device_(DeviceRecord::create(4242)), flags_(header[0])
    {
        nowMs_ = ProcThread::kMsPerDay - 1 - 10 * (header[7] | (header[8] << 8));
        stepMs_ = int8_t(header[9]);
        device_->proc->setClock([this] { return nowMs_; });
        if (flags_ & StartCalibrated) {
            for (const QByteArray &frame : testbytes::simpleCalibrationFrames())
                device_->proc->processFrame(frame);
        }
        device_->proc->setAlignMode(flags_ & AlignMode);
        device_->proc->expectCalibration(0);
    }

    // One piece as the USB thread hands it over; the clock moves on.
    void receive(const char *bytes, int size)
    {
        device_->split->appendReceived(bytes, size);
        split();
        if (!(flags_ & ProcessorStalls))
            process();
        if (!(flags_ & RecordsPileUp))
            drainRecords();
        nowMs_ = ((nowMs_ + stepMs_) % ProcThread::kMsPerDay + ProcThread::kMsPerDay) % ProcThread::kMsPerDay;
        elapsedMs_ += 100;
        device_->proc->recoverCalibration(elapsedMs_);
    }

    void finish()
    {
        process();
        drainRecords();
        require(recordsTaken_ <= ProcThread::kMaxRecords || !(flags_ & RecordsPileUp));
        device_->proc->takeAlignSamples();
        require(std::isfinite(device_->proc->calculator().delta()));
    }

    // The replies, as the waiting exports take them, into a buffer of exactly capacity.
    void takeReplies(int capacity)
    {
        std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
        for (uint16_t command = 0; command < 256; ++command) {
            const std::optional<int> result = device_->proc->takeReply(command, buffer.data(), capacity);
            require(!result || *result <= capacity);
        }
        require(device_->proc->waitForReply(72, buffer.data(), capacity, 0) == -1);
    }

    // A wavelength and offset as a caller might pass them; the retardance stays finite.
    void setWavelength(float nanometres)
    {
        device_->proc->setWaveLength(nanometres);
        device_->proc->setOffset(nanometres);
        require(std::isfinite(device_->proc->calculator().delta()));
    }

private:
    // Cuts what is complete. A resynchronising pass is idle but may leave a frame start
    // behind, so only two idle passes in a row end it.
    void split()
    {
        for (int idle = 0; idle < 2;) {
            idle = device_->split->runPass() ? 0 : idle + 1;
            require(device_->split->queuedFrames() <= SplitThread::kMaxQueuedFrames + 1);
        }
    }

    void process()
    {
        QByteArray frame;
        while (device_->split->popFrame(frame))
            device_->proc->processFrame(frame);
    }

    void drainRecords()
    {
        StokesRecord records[8];
        int taken;
        while ((taken = device_->proc->takeStokesRecords(records, 8)) > 0)
            recordsTaken_ += taken;
    }

    std::unique_ptr<DeviceRecord> device_;
    const uint8_t flags_;
    int nowMs_ = 0;
    int stepMs_ = 0;
    int64_t elapsedMs_ = 0;
    int recordsTaken_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // Log lines are part of what runs per frame; write them somewhere harmless.
    const QString dir = QDir::temp().filePath(QStringLiteral("fuzz_framepipeline_log"));
    setupLog(dir.toUtf8().constData());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHeaderSize)
        return 0;
    const uint8_t *header = data;
    data += kHeaderSize;
    size -= kHeaderSize;
    const QByteArray stream = (header[0] & DescribedFrames)
                                  ? describedFrames(data, size)
                                  : QByteArray(reinterpret_cast<const char *>(data), int(size));
    // Many repeats only matter while frames or records pile up.
    const int wanted = (header[0] & (ProcessorStalls | RecordsPileUp)) ? kRepeats[header[0] >> 5] : 1;
    const int repeats = int(std::min<int64_t>(wanted, kFeedLimit / std::max(stream.size(), 1)));
    const int64_t fed = int64_t(repeats) * stream.size();
    const int piece = int(std::max<int64_t>(1 + header[1] * 64, (fed + kPieceLimit - 1) / kPieceLimit));

    Pipeline pipeline(header);
    pipeline.setWavelength(floatAt(header + 3));
    for (int r = 0; r < repeats; ++r) {
        for (int offset = 0; offset < stream.size(); offset += piece)
            pipeline.receive(stream.constData() + offset, std::min(piece, stream.size() - offset));
    }
    pipeline.finish();
    pipeline.takeReplies(header[2]);
    pipeline.setWavelength(floatAt(header + 3));
    return 0;
}
