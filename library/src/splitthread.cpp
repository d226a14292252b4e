/*
 * SplitThread's run() calls runPass() in a loop, sleeping 2 ms after each idle pass, while the USB
 * thread appends bytes with appendReceived() and the processing thread takes frames with
 * popFrame(). Each pass holds rxLock_ and either parses a header, cuts a finished frame into the
 * queue, or drops bytes up to the next sync. pendingFrameLen_ carries a parsed frame length across
 * passes until that many bytes have arrived.
 */
#include "splitthread.h"

#include "devicerecord.h"
#include "framecodec.h"
#include "librarylog.h"
#include "threadsync.h"

namespace zv {

SplitThread::SplitThread(DeviceRecord *record) : record_(record)
{
    setObjectName(QStringLiteral("SplitThread"));
}

SplitThread::~SplitThread()
{
    stop();
    quit();
    // stop() clears the flag that run() tests before every pass, so the join normally ends within
    // one pass or sleep.
    joinThread(*this, 300);
}

void SplitThread::appendReceived(const char *bytes, int size)
{
    MutexLocker lock(&rxLock_);
    rxBuffer_.append(bytes, size);
}

bool SplitThread::popFrame(QByteArray &frame)
{
    MutexLocker lock(&queueLock_);
    if (frameQueue_.isEmpty())
        return false;
    frame = frameQueue_.takeFirst();
    return true;
}

int SplitThread::queuedFrames() const
{
    MutexLocker lock(&queueLock_);
    return frameQueue_.size();
}

void SplitThread::run()
{
    while (running_.load()) {
        if (!runPass())
            QThread::msleep(2);
    }
    markRunEnded(this);
}

bool SplitThread::runPass()
{
    MutexLocker lock(&rxLock_);
    // Zero means no header is parsed yet; once a length is known, later passes only wait for
    // enough bytes and do not parse again.
    if (pendingFrameLen_ == 0) {
        if (rxBuffer_.isEmpty())
            return false;
        const int result = parseFrameHeader(rxBuffer_.constData(), rxBuffer_.size(), &pendingFrameLen_);
        if (result == HeaderComplete)
            return cutFrame();
        if (result == HeaderOutOfSync)
            skipToSync();
        // Incomplete or too short: wait for more bytes.
        return false;
    }
    if (rxBuffer_.size() >= pendingFrameLen_)
        return cutFrame();
    return false;
}

// Drops the bytes in front of the next AA 55; a final lone AA is kept, since its 55
// may come with the next piece.
void SplitThread::skipToSync()
{
    const int size = rxBuffer_.size();
    int skip = size;
    for (int i = 0; i < size; ++i) {
        if (static_cast<uint8_t>(rxBuffer_[i]) != 0xAA)
            continue;
        // Example: for 01 AA 02 AA 55 the skip is 3; for 01 02 AA it is 2; with no AA the whole
        // buffer is dropped.
        if (i + 1 == size || static_cast<uint8_t>(rxBuffer_[i + 1]) == 0x55) {
            skip = i;
            break;
        }
    }
    logInfo(QStringLiteral("recv data, remove head, num: %1").arg(skip), record_ ? record_->id : 0,
            "SplitData");
    rxBuffer_.remove(0, skip);
}

bool SplitThread::cutFrame()
{
    QByteArray frame = rxBuffer_.left(pendingFrameLen_);
    {
        MutexLocker lock(&queueLock_);
        if (frameQueue_.size() > kMaxQueuedFrames)
            logInfo("recv data overflow");
        else
            frameQueue_.append(std::move(frame));
    }
    // The frame's bytes leave the buffer even when the full queue dropped it, so the stream moves
    // on.
    if (pendingFrameLen_ >= rxBuffer_.size())
        rxBuffer_.clear();
    else
        rxBuffer_.remove(0, pendingFrameLen_);
    pendingFrameLen_ = 0;
    return true;
}

}  // namespace zv
