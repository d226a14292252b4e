#pragma once
// Cuts the received byte stream into device frames at the sync bytes and queues them
// for the processing thread. Checks neither status nor checksum.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <atomic>

namespace zv {

struct DeviceRecord;

class SplitThread : public QThread
{
public:
    // The queue keeps at most this many frames; a frame that finds it holding more
    // is dropped, so the older frames are kept.
    static constexpr int kMaxQueuedFrames = 400;

    explicit SplitThread(DeviceRecord *record);
    ~SplitThread() override;

    // USB thread: received bytes.
    void appendReceived(const char *bytes, int size);
    // Processing thread: the oldest complete frame, false when there is none.
    bool popFrame(QByteArray &frame);
    void stop() { running_.store(false); }

    // One pass over the receive buffer; true when it cut a frame (the next pass then
    // follows at once), false for an idle pass.
    bool runPass();
    int queuedFrames() const;

protected:
    void run() override;

private:
    bool cutFrame();
    void skipToSync();

    DeviceRecord *const record_;
    QList<QByteArray> frameQueue_;
    mutable QMutex queueLock_;
    QByteArray rxBuffer_;
    QMutex rxLock_;  // guards rxBuffer_ and pendingFrameLen_
    int pendingFrameLen_ = 0;
    std::atomic<bool> running_{true};
};

}  // namespace zv
